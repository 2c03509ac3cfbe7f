#pragma once

#include "CirculatingRingPreview.h"

namespace zov::sarvik
{
// Effect 4: the palette travels around the ring one place per tick; the wheel shows the colour
// at the top.
class MouseColorCycleFlowComponent : public CirculatingRingPreview
{
public:
    MouseColorCycleFlowComponent();
    explicit MouseColorCycleFlowComponent (std::vector<juce::Colour> palette);

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

private:
    void ShowIndex();
};
} // namespace zov::sarvik
