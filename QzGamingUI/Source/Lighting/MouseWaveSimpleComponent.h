#pragma once

#include "CirculatingRingPreview.h"

namespace zov::sarvik
{
// Effect 7: a block of the ring colour travels around the dark ring; the wheel flashes at half,
// full and half strength while the block passes the top.
class MouseWaveSimpleComponent : public CirculatingRingPreview
{
public:
    MouseWaveSimpleComponent();

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    static constexpr int kLitEntries = 4;
    static constexpr int kUnlitEntries = 5;

protected:
    float level = 1.0f;
    float step = 0.0f;
};
} // namespace zov::sarvik
