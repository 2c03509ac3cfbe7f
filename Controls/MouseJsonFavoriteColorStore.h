#pragma once

#include "FavoriteColorStore.h"

#include <Common/Settings/MouseJson.h>

#include <functional>

namespace zov
{
// Favourite colours kept in mouse.json ("FavoriteColors"): every load re-reads the file, every
// save writes the whole document back, so the tray and the settings program agree.
class MouseJsonFavoriteColorStore : public FavoriteColorStore
{
public:
    using StoreSource = std::function<sarvik::MouseJson*()>;

    explicit MouseJsonFavoriteColorStore (StoreSource source = [] { return sarvik::GetMouseJson(); });

    std::vector<juce::uint32> LoadFavoriteColors() override;
    bool SaveFavoriteColors (const std::vector<juce::uint32>& colours) override;

private:
    StoreSource source;
};
} // namespace zov
