#include "FavoriteColorStore.h"

namespace zov
{
namespace
{
FavoriteColorStore*& currentStore()
{
    static FavoriteColorStore* store = nullptr;
    return store;
}
} // namespace

FavoriteColorStore& FavoriteColorStore::GetDefault()
{
    static InMemoryFavoriteColorStore memory;
    auto* store = currentStore();
    return store != nullptr ? *store : memory;
}

void FavoriteColorStore::SetDefault (FavoriteColorStore* store)
{
    currentStore() = store;
}
} // namespace zov
