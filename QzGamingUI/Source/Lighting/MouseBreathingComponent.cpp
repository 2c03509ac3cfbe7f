#include "MouseBreathingComponent.h"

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
    level = 0.0f;
    step = 0.05f;
    pausedAtDarkEnd = false;
    RenderMouse (ringOn ? 0.0f : 1.0f, 0.0f);
    repaint();
    StartAnimation (FrameInterval (UsableSpeedValue (speedValue) / (2.0 / step)));
}

void MouseBreathingComponent::timerCallback()
{
    if (PauseWhenUnseen())
        return;
    if (pausedAtDarkEnd)
    {
        // The pause is over: the step it held back, then the usual interval again.
        pausedAtDarkEnd = false;
        RestartAnimationInterval();
    }
    else
    {
        level += step;
        if (level < 0.0f || level > 1.0f)
        {
            step = -step;
            level += 2.0f * step;
            if (level <= 0.1f)
            {
                // The darkest frame stays kDarkPauseMs; the step that turns back comes then.
                pausedAtDarkEnd = true;
                startTimer (kDarkPauseMs);
                return;
            }
        }
    }
    RenderMouse (ringOn ? level : 1.0f, level);
    RepaintParts();
}
} // namespace zov::sarvik
