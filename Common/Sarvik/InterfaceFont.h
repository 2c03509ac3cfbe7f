#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zov::sarvik
{
// The typeface of the interface font: one face that covers Latin, Cyrillic and CJK, since the
// toolkit draws each text with a single face.
juce::String GetInterfaceTypefaceName();

// The interface font ("Regular") at the given height, resolved to the installed face when the
// system has it, else the toolkit's own choice for that name.
juce::Font MakeInterfaceFont (float height);
} // namespace zov::sarvik
