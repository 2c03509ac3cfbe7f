/*
 * Paints every part of the mouse unlit and ignores every value it is passed.
 */
#include "MouseOffComponent.h"

namespace zov::sarvik
{
void MouseOffComponent::SetEffect (bool, const juce::Colour&, const juce::Colour&, int, int)
{
    SetSideColours (juce::Colour (kUnlitColour));
    wheel.colour = juce::Colour (kUnlitColour);
    RenderMouse (1.0f, 1.0f);
    repaint();
}
} // namespace zov::sarvik
