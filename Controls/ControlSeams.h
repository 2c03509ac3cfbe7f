#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// What the controls need from the rest of the program: the interface font and the layout numbers.
// They come from the core (the installed interface face, the language's layout file); a test or a
// program may install its own layout numbers.
namespace ControlSeams
{
using LayoutNumberProvider = std::function<int (const juce::String& section, const juce::String& key, int fallback)>;

void SetLayoutNumberProvider (LayoutNumberProvider provider);

// A copy of the interface font at the given height.
juce::Font GetInterfaceFont (float height);
int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback);
} // namespace ControlSeams
} // namespace zov
