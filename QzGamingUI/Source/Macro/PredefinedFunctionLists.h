#pragma once

#include <cstdint>
#include <vector>

namespace zov
{
// The predefined functions the editor offers, by group, in the order the pages show them
// (names from GetPredefinedFunctionName). Scroll up and down (7, 8) are offered nowhere.
using PredefinedFunctionList = std::vector<uint16_t>;

const PredefinedFunctionList& MouseShortcutNames();   // "Mouse shortcuts"
const PredefinedFunctionList& MediaShortcutNames();   // "Media shortcuts"
const PredefinedFunctionList& WindowsShortcutNames(); // "Windows shortcuts"
const PredefinedFunctionList& ScalingShortcutNames(); // "Scaling shortcuts"
const PredefinedFunctionList& CommonShortcutNames();  // "Commonly used shortcuts"

bool ListContains (const PredefinedFunctionList& list, uint16_t id);
} // namespace zov
