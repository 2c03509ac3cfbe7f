/*
 * Holds the groups of predefined function ids, each in the order its page shows them, plus a
 * membership test. Each list is a function-local static. It is built on first use and stays at one
 * address, so pages can keep pointers to it.
 */
#include "PredefinedFunctionLists.h"

#include <algorithm>

namespace zov
{
const PredefinedFunctionList& MouseShortcutNames()
{
    static const PredefinedFunctionList list{0, 1, 30, 2, 3, 4, 5, 6};
    return list;
}

const PredefinedFunctionList& MediaShortcutNames()
{
    static const PredefinedFunctionList list{9, 10, 13, 14, 11, 12, 15};
    return list;
}

const PredefinedFunctionList& WindowsShortcutNames()
{
    static const PredefinedFunctionList list{16, 17, 18, 19, 20, 21};
    return list;
}

const PredefinedFunctionList& ScalingShortcutNames()
{
    static const PredefinedFunctionList list{22, 23, 24};
    return list;
}

const PredefinedFunctionList& CommonShortcutNames()
{
    static const PredefinedFunctionList list{25, 26, 27, 28, 29};
    return list;
}

// A linear search, which is enough for lists of a few ids.
bool ListContains (const PredefinedFunctionList& list, uint16_t id)
{
    return std::find (list.begin(), list.end(), id) != list.end();
}
} // namespace zov
