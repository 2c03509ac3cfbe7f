/*
 * Hands every caller the same mouse.json store, created on first use.
 */
#include "FavoriteColorStore.h"
#include "MouseJsonFavoriteColorStore.h"

namespace zov
{
FavoriteColorStore& FavoriteColorStore::GetDefault()
{
    static MouseJsonFavoriteColorStore mouseJson;
    return mouseJson;
}
} // namespace zov
