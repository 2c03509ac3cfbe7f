#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zov
{
// One 6-byte macro event in the core's form: key bytes hold Windows virtual keys.
//   type 1 (key):          modifier bits, key, second key, wait low, wait high
//   type 2 (media):        usage low, usage high, 0, 0, 0
//   type 0 (mouse button): button byte, 0, 0, 0, 0
using MacroKeyEntry = std::array<uint8_t, 6>;
using MacroKeyData = std::vector<MacroKeyEntry>;
} // namespace zov
