#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// What the controls need from the rest of the program, reachable without it: the interface
// font and the layout numbers. The program installs the asset manager's answers at start-up;
// until then the defaults below serve (and tests run on them).
namespace ControlSeams
{
using FontProvider = std::function<juce::Font()>;
using LayoutNumberProvider = std::function<int (const juce::String& section, const juce::String& key, int fallback)>;

// The face the controls fall back to when no provider is installed.
inline constexpr const char* defaultInterfaceFace = "WenQuanYi Micro Hei";

void SetFontProvider (FontProvider provider); // empty restores the default
void SetLayoutNumberProvider (LayoutNumberProvider provider);

// A copy of the interface font at the given height.
juce::Font GetInterfaceFont (float height);
int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback);
} // namespace ControlSeams
} // namespace zov
