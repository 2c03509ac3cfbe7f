/*
 * Stores ring state and brightness, applies the record's colours and renders once at full level;
 * speed is ignored.
 */
#include "MouseStaticComponent.h"

namespace zov::sarvik
{
void MouseStaticComponent::SetEffect (bool on, const juce::Colour& ringColour, const juce::Colour& wheelColour,
                                      int newBrightness, int)
{
    ringOn = on;
    brightness = newBrightness;
    SetStandardColours (ringColour, wheelColour);
    RenderMouse (1.0f, 1.0f);
    repaint();
}
} // namespace zov::sarvik
