#include "MouseJsonFavoriteColorStore.h"

#include "Common/Logging/Logging.h"

namespace zov
{
MouseJsonFavoriteColorStore::MouseJsonFavoriteColorStore (StoreSource s) : source (std::move (s))
{
}

std::vector<juce::uint32> MouseJsonFavoriteColorStore::LoadFavoriteColors()
{
    auto* store = source();
    if (store == nullptr)
        return {};
    const auto colours = store->GetFavoriteColors();
    return { colours.begin(), colours.end() };
}

void MouseJsonFavoriteColorStore::SaveFavoriteColors (const std::vector<juce::uint32>& colours)
{
    auto* store = source();
    if (store == nullptr)
        return;
    store->SetFavoriteColors ({ colours.begin(), colours.end() });
    if (!store->Save())
        QZ_LOG_WARNING ("{}", "Saving the favourite colours to mouse.json failed");
}
} // namespace zov
