#include "ControlSeams.h"

#include "Common/Sarvik/InterfaceFont.h"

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
    if (fontProvider())
        return fontProvider()().withHeight (height);
    return sarvik::MakeInterfaceFont (height);
}

int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback)
{
    return layoutProvider() ? layoutProvider() (section, key, fallback) : fallback;
}
} // namespace zov::ControlSeams
