#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Effect 5: the mouse lights up when clicked and fades out once; a click replays the fade
// while the ring is on.
class MouseTriggerComponent : public PreviewMouseComponent, public PreviewAnimation
{
public:
    MouseTriggerComponent();
    ~MouseTriggerComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent&) override;

    static constexpr int kIntervalMs = 33;

protected:
    void Painted() override { ResumeWhenSeen(); }
    void StartFade();

    float level = 1.0f;
    float step = 0.0f;
    int speedValue = 0;
};
} // namespace zov::sarvik
