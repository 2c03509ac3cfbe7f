#include "MouseBreathingComponent.h"

#include <cstdlib>
#include <iterator>

namespace zov::sarvik
{
MouseBreathingComponent::MouseBreathingComponent()
    : PreviewAnimation (static_cast<juce::Component&> (*this))
{
}

MouseBreathingComponent::~MouseBreathingComponent()
{
    StopAnimation();
}

void MouseBreathingComponent::SetEffect (bool on, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                                         int newBrightness, int speedValue)
{
    StopAnimation();
    ringOn = on;
    brightness = newBrightness;
    SetStandardColours (ringColour, wheelColour);
    shown = -1;
    rising = true;
    RenderMouse (ringOn ? 0.0f : 1.0f, 0.0f);
    repaint();
    // One rise and fall is 40 steps of 0.05; the first tick goes one step, from 0 to the darkest.
    stepMs = FrameInterval (UsableSpeedValue (speedValue) / (2.0 / kLevelStep));
    StartAnimation (stepMs);
}

void MouseBreathingComponent::timerCallback()
{
    if (PauseWhenUnseen())
        return;
    constexpr int last = (int) std::size (kShownLevels) - 1;
    shown += rising ? 1 : -1;
    if (shown >= last)
        rising = false;
    int wait = 0;
    if (shown <= 0 && !rising)
    {
        // The darkest frame stays its own step and the pause; the rise comes then.
        rising = true;
        wait = stepMs + kDarkPauseMs;
    }
    else
    {
        const int next = shown + (rising ? 1 : -1);
        wait = stepMs * std::abs (kShownLevels[next] - kShownLevels[shown]);
    }
    RenderMouse (ringOn ? Opacity() : 1.0f, Opacity());
    RepaintParts();
    startTimer (wait);
}
} // namespace zov::sarvik
