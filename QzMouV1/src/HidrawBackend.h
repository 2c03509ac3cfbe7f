// HID access on Linux: hidraw nodes found and followed through udev. Linux only.
#pragma once

#include "HidBackend.h"

#include <memory>

namespace tqHid
{
std::shared_ptr<IHidBackend> CreateHidrawBackend();
} // namespace tqHid
