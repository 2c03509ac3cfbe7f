#include "ControlSeams.h"

namespace zov::ControlSeams
{
namespace
{
FontProvider& fontProvider()
{
    static FontProvider provider;
    return provider;
}

LayoutNumberProvider& layoutProvider()
{
    static LayoutNumberProvider provider;
    return provider;
}
} // namespace

void SetFontProvider (FontProvider provider)
{
    fontProvider() = std::move (provider);
}

void SetLayoutNumberProvider (LayoutNumberProvider provider)
{
    layoutProvider() = std::move (provider);
}

juce::Font GetInterfaceFont (float height)
{
    juce::Font font = fontProvider() ? fontProvider()() : juce::Font (defaultInterfaceFace, 14.0f, juce::Font::plain);
    return font.withHeight (height);
}

int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback)
{
    return layoutProvider() ? layoutProvider() (section, key, fallback) : fallback;
}
} // namespace zov::ControlSeams
