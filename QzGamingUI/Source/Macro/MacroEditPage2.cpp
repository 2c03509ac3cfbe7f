/*
 * Builds the System tab by giving PredefinedFunctionPage two titled shortcut-name groups, mouse
 * and media, and a column count of 3.
 */
#include "MacroEditPage2.h"

namespace zov
{
MacroEditPage2::MacroEditPage2 (uint16_t preselectedId)
    : PredefinedFunctionPage (
          preselectedId,
          {{TRANS ("Mouse shortcuts"), &MouseShortcutNames()}, {TRANS ("Media shortcuts"), &MediaShortcutNames()}}, 3)
{
}
} // namespace zov
