/*
 * Ignores its arguments and passes the unlit colour for both parts, which the base still scales by
 * the stored brightness.
 */
#include "MouseOffComponent.h"

namespace zov::sarvik
{
void MouseOffComponent::SetEffect (bool, const juce::Colour&, const juce::Colour&, int, int)
{
    SetStandardColours (juce::Colour (kUnlitColour), juce::Colour (kUnlitColour));
}
} // namespace zov::sarvik
