#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

#include <vector>

namespace zov::sarvik
{
// Effect 3: the light swings between dim and full, and at every dim point the palette moves
// one place backwards over wheel, left strip and right strip.
class MouseWaveFlowComponent : public PreviewMouseComponent, public PreviewAnimation
{
public:
    MouseWaveFlowComponent();
    explicit MouseWaveFlowComponent (std::vector<juce::Colour> palette);
    ~MouseWaveFlowComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    static constexpr int kIntervalMs = 66;
    static constexpr float kDimLevel = 0.3f;

protected:
    void Painted() override { ResumeWhenSeen(); }
    void ShowColoursFrom (int first);

    float level = 1.0f;
    float step = 0.0f;
    std::vector<juce::Colour> colours;
    int colourIndex = 0;
};
} // namespace zov::sarvik
