#pragma once

#include <functional>

// Waits for the session's close event (made by the tray of the session, set by the service):
// opens it as soon as the tray makes it (on Linux the runtime folder's events wake the watcher,
// nothing polls), then waits on it; when it is set, `onClose` runs (from the watcher's thread).
// The thread is detached: it waits until the process ends.
namespace zov::bg
{
void watchCloseEvent (std::function<void()> onClose);
} // namespace zov::bg
