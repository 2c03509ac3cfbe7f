#include "MouseBreathingComponent.h"

namespace zov::sarvik
{
MouseBreathingComponent::MouseBreathingComponent (Sleeper sleeper)
    : PreviewAnimation (static_cast<juce::Component&> (*this))
    , sleep (sleeper ? std::move (sleeper) : Sleeper ([] (int ms) { juce::Thread::sleep (ms); }))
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
    RenderMouse (ringOn ? 0.0f : 1.0f, 0.0f);
    repaint();
    StartAnimation (FrameInterval (UsableSpeedValue (speedValue) / (2.0 / step)));
}

void MouseBreathingComponent::timerCallback()
{
    if (PauseWhenUnseen())
        return;
    level += step;
    if (level < 0.0f || level > 1.0f)
    {
        step = -step;
        level += 2.0f * step;
        if (level <= 0.1f)
            sleep (kDarkPauseMs);
    }
    RenderMouse (ringOn ? level : 1.0f, level);
    RepaintParts();
}
} // namespace zov::sarvik
