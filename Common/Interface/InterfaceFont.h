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
void LoadInterfaceFontAhead();
// Runs `then` in a message of its own once the load started ahead has ended (what shows text
// would otherwise wait for it on the message thread); at once by message when none is running.
void AfterInterfaceFont (std::function<void()> then);
// Waits for a load started ahead, off the message thread (or in a program's shutdown, before the
// toolkit ends); what shows text goes through AfterInterfaceFont instead.
void WaitForInterfaceFont();
} // namespace zov::sarvik
