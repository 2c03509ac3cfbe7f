#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

#include <functional>

namespace zov::sarvik
{
// Effect 1: the colours fade in and out; one rise and fall lasts about the speed value in ms,
// with a short pause at the dark end.
class MouseBreathingComponent : public MouseComponent, public PreviewAnimation
{
public:
    using Sleeper = std::function<void (int milliseconds)>;

    // The sleeper makes the pause at the dark end; by default the message thread sleeps.
    explicit MouseBreathingComponent (Sleeper sleeper = {});
    ~MouseBreathingComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    static constexpr int kDarkPauseMs = 200;

protected:
    void Painted() override { ResumeWhenSeen(); }

    float level = 1.0f;
    float step = 0.0f;
    Sleeper sleep;
};
} // namespace zov::sarvik
