/*
 * Builds the Command tab by giving PredefinedFunctionPage three titled groups, Windows, scaling
 * and common shortcuts, with a column count of 2; the preselected id is passed on unchanged.
 */
#include "MacroEditPage3.h"

namespace zov
{
MacroEditPage3::MacroEditPage3 (uint16_t preselectedId)
    : PredefinedFunctionPage (preselectedId,
                              {{TRANS ("Windows shortcuts"), &WindowsShortcutNames()},
                               {TRANS ("Scaling shortcuts"), &ScalingShortcutNames()},
                               {TRANS ("Commonly used shortcuts"), &CommonShortcutNames()}},
                              2)
{
}
} // namespace zov
