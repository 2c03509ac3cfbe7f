#pragma once

// HID interfaces served by the virtual mouse daemon: one SOCK_SEQPACKET socket per interface in
// one folder, one connection per open handle, arrival and removal followed with inotify.
// Linux only.

#include "HidBackend.h"

#include <memory>
#include <string>

namespace tqHid
{
std::shared_ptr<IHidBackend> CreateVirtualBackend (const std::string& folder);
} // namespace tqHid
