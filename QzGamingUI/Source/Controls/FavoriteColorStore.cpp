/*
 * Chooses the favourite-colour store the program uses. A store installed with SetDefault wins;
 * otherwise a MouseJsonFavoriteColorStore, created on the first GetDefault, is used. SetDefault
 * keeps only the pointer, and passing null returns to the built-in store.
 */
#include "FavoriteColorStore.h"
#include "MouseJsonFavoriteColorStore.h"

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
    static MouseJsonFavoriteColorStore mouseJson;
    auto* store = currentStore();
    return store != nullptr ? *store : mouseJson;
}

void FavoriteColorStore::SetDefault (FavoriteColorStore* store)
{
    currentStore() = store;
}
} // namespace zov
