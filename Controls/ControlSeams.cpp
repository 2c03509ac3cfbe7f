/*
 * Connects the controls to the core. The interface font comes from sarvik::MakeInterfaceFont. A
 * layout number comes from an installed provider when one is set, and otherwise from the asset
 * manager, whose float answer is rounded to the nearest int.
 */
#include "ControlSeams.h"

#include <Common/Interface/InterfaceFont.h>
#include <Common/Interface/SarvikAssetManager.h>

namespace zov::ControlSeams
{
namespace
{
LayoutNumberProvider& layoutProvider()
{
    static LayoutNumberProvider provider;
    return provider;
}
} // namespace

void SetLayoutNumberProvider (LayoutNumberProvider provider)
{
    layoutProvider() = std::move (provider);
}

juce::Font GetInterfaceFont (float height)
{
    return sarvik::MakeInterfaceFont (height);
}

int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback)
{
    if (layoutProvider())
        return layoutProvider() (section, key, fallback);
    const auto value = sarvik::SarvikAssetManager::GetInstance()->GetLayoutNumber (
        section.toRawUTF8(), key.toRawUTF8(), static_cast<float> (fallback));
    // The fallback goes in as a float and the answer comes back rounded, so 129.6 becomes 130.
    return juce::roundToInt (value);
}
} // namespace zov::ControlSeams
