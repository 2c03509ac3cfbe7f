/*
 * Stores the ring switch and brightness, then lets the base scale and show both colours. The speed
 * is ignored.
 */
#include "MouseBreathingComponent.h"

namespace zov::sarvik
{
void MouseBreathingComponent::SetEffect (bool ring, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                                         int level, int)
{
    ringOn = ring;
    brightness = level;
    SetStandardColours (ringColour, wheelColour);
}
} // namespace zov::sarvik
