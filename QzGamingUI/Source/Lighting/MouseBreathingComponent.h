#pragma once

#include "PreviewAnimation.h"
#include "PreviewMouseComponent.h"

namespace zov::sarvik
{
// Effect 1: the colours fade in and out; one rise and fall lasts about the speed value in ms,
// with a short pause at the dark end. The opacity runs linearly in time between 0.05 and 0.95 in
// steps of 0.05, but only the levels of kShownLevels are drawn: the eye sees lightness roughly as
// the cube root of luminance, so near the bright end a large opacity step looks as small as a
// small one near the dark end. Each drawn level stays until the time of the next, and the darkest
// stays kDarkPauseMs longer (by its timer; the message thread never sleeps).
class MouseBreathingComponent : public PreviewMouseComponent, public PreviewAnimation
{
public:
    MouseBreathingComponent();
    ~MouseBreathingComponent() override;

    void SetEffect (bool ringOn, const juce::Colour& ringColour, const juce::Colour& wheelColour, int brightness,
                    int speedValue) override;
    void timerCallback() override;

    static constexpr int kDarkPauseMs = 200;
    // The drawn levels, in steps of 0.05 opacity from dark to bright: about equal steps of
    // perceived lightness (14 to 16 in CIE L*, the first step from the darkest one 11).
    static constexpr int kShownLevels[] = {1, 2, 4, 7, 12, 19};
    static constexpr float kLevelStep = 0.05f;

protected:
    void Painted() override { ResumeWhenSeen(); }

    float Opacity() const { return shown < 0 ? 0.0f : (float) kShownLevels[shown] * kLevelStep; }

    int stepMs = 0; // the time of one 0.05 step of opacity
    int shown = -1; // index into kShownLevels; -1 before the first rise, from 0
    bool rising = true;
};
} // namespace zov::sarvik
