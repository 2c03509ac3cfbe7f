#include "CloseEventWatcher.h"

#include "Common/Platform/NamedEvent.h"
#include "Common/Sarvik/CloseEventName.h"
#include "Common/logging/Logging.h"

#include <chrono>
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
            std::unique_ptr<platform::NamedEvent> event;
            while ((event = platform::NamedEvent::Open (name)) == nullptr)
                std::this_thread::sleep_for (std::chrono::seconds (1));
            if (event->Wait (platform::kWaitForever) == platform::WaitResult::Signalled)
                onClose();
        })
        .detach();
}
} // namespace zov::bg
