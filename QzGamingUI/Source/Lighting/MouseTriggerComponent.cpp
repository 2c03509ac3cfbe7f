/*
 * Previews a one-shot fade. SetEffect stores the record and calls StartFade, which resets the
 * level to 1 and starts the animation timer. Each tick adds step; at a bound the step flips back
 * one notch and the timer stops. A click on a lit ring replays the fade.
 */
#include "MouseTriggerComponent.h"

namespace zov::sarvik
{
MouseTriggerComponent::MouseTriggerComponent()
    : PreviewAnimation (static_cast<juce::Component&> (*this))
{
}

MouseTriggerComponent::~MouseTriggerComponent()
{
    StopAnimation();
}

void MouseTriggerComponent::SetEffect (bool on, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                                       int newBrightness, int newSpeedValue)
{
    StopAnimation();
    ringOn = on;
    brightness = newBrightness;
    SetStandardColours (ringColour, wheelColour);
    speedValue = UsableSpeedValue (newSpeedValue);
    StartFade();
}

void MouseTriggerComponent::StartFade()
{
    level = 1.0f;
    // Example: a speed value of 1000 gives a step of −0.1, so the level reaches its floor in about
    // ten ticks.
    step = (float) (-100.0 / speedValue);
    RenderMouse (1.0f, 1.0f);
    repaint();
    StartAnimation (kIntervalMs);
}

void MouseTriggerComponent::mouseDown (const juce::MouseEvent&)
{
    // Requiring a positive speed value keeps StartFade from dividing by zero.
    if (ringOn && speedValue > 0)
        StartFade();
}

void MouseTriggerComponent::timerCallback()
{
    if (PauseWhenUnseen())
        return;
    level += step;
    if (level <= 0.0f || level >= 1.0f)
    {
        // The fade rests at its last level above 0 until the next click.
        step = -step;
        level += step;
        StopAnimation();
    }
    // The first level follows the fade only when the ring is on.
    RenderMouse (ringOn ? level : 1.0f, level);
    RepaintParts();
}
} // namespace zov::sarvik
