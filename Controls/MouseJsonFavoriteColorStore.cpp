#include "MouseJsonFavoriteColorStore.h"

#include <Common/Logging/Logging.h>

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

bool MouseJsonFavoriteColorStore::SaveFavoriteColors (const std::vector<juce::uint32>& colours)
{
    auto* store = source();
    if (store == nullptr)
    {
        QZ_LOG_ERROR ("{}", "The favourite colours were not saved: mouse.json is not available");
        return false;
    }
    store->StartFreshIfNoDocument(); // a colour list alone must not become the whole file
    const std::vector<uint32_t> wanted (colours.begin(), colours.end());
    store->SetFavoriteColors (wanted);
    // A document without a "Mouse" object has no place for them: saving it would keep nothing.
    if (store->GetFavoriteColors() == wanted && store->Save())
        return true;
    QZ_LOG_ERROR ("{}", "The favourite colours were not saved to mouse.json");
    store->Reload(); // the document in memory is what the file holds again
    return false;
}
} // namespace zov
