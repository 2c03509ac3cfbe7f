// Internal hooks for tests and tools; not part of the library's interface and not exported.
#pragma once

#include "HidBackend.h"

#include <functional>
#include <memory>

namespace qzmou::test
{
// Backend used by the next start of monitoring; null restores the platform's own.
void InstallBackend (std::function<std::shared_ptr<tqHid::IHidBackend>()> factory);
// Makes the library object go away (as after detach), and brings a fresh one back.
void DestroyLibraryObject();
void RecreateLibraryObject();
void SetReplyTimeout (int milliseconds);
void SetReaderSlice (int milliseconds);
void SetCloseWait (int milliseconds);
void SetHelloWait (int milliseconds);
void SetSilentLook (int milliseconds);
// Delivers pending hotplug events on the calling thread, as the message loop does.
void ProcessDeviceChanges();
} // namespace qzmou::test
