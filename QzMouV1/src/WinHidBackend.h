// HID access on Windows: SetupAPI enumeration, hid.dll capabilities, overlapped reads and the
// hidden "CHidManager" window for device-change broadcasts. Windows only.
#pragma once

#include "HidBackend.h"

#include <memory>

namespace tqHid
{
std::shared_ptr<IHidBackend> CreateWinHidBackend();
} // namespace tqHid
