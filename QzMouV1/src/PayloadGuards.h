// Fixed guard values that the mouse firmware requires in the payload of the device-information
// command and of the two reset commands. One copy, shared by the library and SimMouse; put the
// firmware's values here for a real mouse.
#pragma once

#include <cstdint>

namespace qzmou
{
inline constexpr uint8_t kDeviceInfoGuard[4] = {0x51, 0x5A, 0x4D, 0x49};
inline constexpr uint8_t kResetGuard[8] = {0x51, 0x5A, 0x4D, 0x52, 0x53, 0x45, 0x54, 0x21};
} // namespace qzmou
