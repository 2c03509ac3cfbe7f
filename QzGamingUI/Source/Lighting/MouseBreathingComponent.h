#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Effect 1: the colours fade in and out; one rise and fall lasts about the speed value in ms,
// with a short pause at the dark end: the darkest frame stays while the timer waits
// kDarkPauseMs for the step that turns back (the message thread never sleeps).
class MouseBreathingComponent : public PreviewMouseComponent, public PreviewAnimation
{
public:
    MouseBreathingComponent();
    ~MouseBreathingComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    static constexpr int kDarkPauseMs = 200;

protected:
    void Painted() override { ResumeWhenSeen(); }

    float level = 1.0f;
    float step = 0.0f;
    bool pausedAtDarkEnd = false; // the step that turns back waits for the pause's tick
};
} // namespace zov::sarvik
