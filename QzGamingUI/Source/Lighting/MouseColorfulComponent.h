#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

#include <vector>

namespace zov::sarvik
{
// Effect 2: each breath shows a colour picked at random from the effect's palette.
class MouseColorfulComponent : public PreviewMouseComponent, public PreviewAnimation
{
public:
    // The palette of default_mouse.json.
    MouseColorfulComponent();
    explicit MouseColorfulComponent (std::vector<juce::Colour> palette);
    ~MouseColorfulComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    // A palette colour at the current brightness; the unlit colour for an empty palette.
    juce::Colour PickRandomColour() const;

protected:
    void Painted() override { ResumeWhenSeen(); }
    void ShowColour (const juce::Colour& colour);

    float level = 1.0f;
    float step = 0.0f;
    std::vector<juce::Colour> colours;
};
} // namespace zov::sarvik
