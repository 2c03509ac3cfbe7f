/*
 * Starts a detached, self-named thread that opens the session's own close event once it exists and
 * waits on it without end; onClose runs on that thread, and only on a Signalled result.
 */
#include "CloseEventWatcher.h"

#include <Common/Logging/Logging.h>
#include <Common/Platform/NamedEvent.h>
#include <Common/System/CloseEventName.h>

#include <thread>

namespace zov::bg
{
void watchCloseEvent (std::function<void()> onClose)
{
    std::thread (
        [onClose = std::move (onClose)]
        {
            SetThreadName ("close watcher");
            const auto name = sarvik::makeOwnCloseEventName();
            const auto event = platform::NamedEvent::OpenWhenMade (name);
            if (event->Wait (platform::kWaitForever) == platform::WaitResult::Signalled)
                onClose();
        })
        .detach();
}
} // namespace zov::bg
