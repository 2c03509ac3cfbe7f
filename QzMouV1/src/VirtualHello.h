#pragma once

// The first message a virtual-mouse socket sends on every connection: what the interface is.
// After it, every message is one report in Windows framing (byte 0 the report id).

#include "HidBackend.h"

#include <string>

namespace tqHid
{
// Environment variable naming the folder of the virtual mouse's sockets.
constexpr const char* kVirtualMouseDirVar = "QZ_VIRTUAL_MOUSE_DIR";
constexpr const char* kVirtualSocketSuffix = ".sock";

std::string EncodeVirtualHello (const HidInfo& info);
bool DecodeVirtualHello (const std::string& text, HidInfo& info);
} // namespace tqHid
