#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// What the controls need from the rest of the program: the interface font and the layout numbers.
// The font is the core's installed interface face; the layout numbers come from the language's
// layout file unless a test or a program installs its own provider.
namespace ControlSeams
{
using LayoutNumberProvider = std::function<int (const juce::String& section, const juce::String& key, int fallback)>;

void SetLayoutNumberProvider (LayoutNumberProvider provider); // empty restores the default

// A copy of the interface font at the given height.
juce::Font GetInterfaceFont (float height);
int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback);
} // namespace ControlSeams
} // namespace zov
