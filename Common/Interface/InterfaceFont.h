#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace zov::sarvik
{
// The typeface of the interface font: one face that covers Latin, Cyrillic and CJK, since the
// toolkit draws each text with a single face.
juce::String GetInterfaceTypefaceName();

// The interface font ("Regular") at the given height, resolved to the installed face when the
// system has it, else the toolkit's own choice for that name.
juce::Font MakeInterfaceFont (float height);

// Starts loading the installed face on another thread, so that the first MakeInterfaceFont
// finds it ready. The toolkit builds its list of faces for whichever thread asks first: until
// WaitForInterfaceFont or MakeInterfaceFont has returned, nothing else may use its fonts.
// `loaded`, when given, is called on that thread once the face is loaded (the program may post
// itself a message to go on then, without waiting). False when this call started no load (one
// was started or taken before, or no thread could be started): `loaded` is never called then.
bool LoadInterfaceFontAhead (std::function<void()> loaded = {});
// Waits for a load started ahead (before anything is shown, and before the toolkit shuts down).
void WaitForInterfaceFont();
} // namespace zov::sarvik
