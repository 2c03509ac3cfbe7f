#include "TrayExitWatcher.h"

#include <Common/Logging/Logging.h>

namespace zov
{
TrayExitWatcher::TrayExitWatcher (std::function<void()> callback, EventOpener open)
    : onTrayExit (std::move (callback))
    , opener (open ? std::move (open) : EventOpener ([] {
        // Manual reset, as the tray makes it: the tray sets it for a moment and resets it.
        return platform::NamedEvent::Create (kTrayExitEventName, platform::EventReset::Manual);
    }))
{
}

TrayExitWatcher::~TrayExitWatcher()
{
    Stop();
}

void TrayExitWatcher::Start()
{
    if (!thread.joinable())
        thread = std::thread ([this] { Run(); });
}

void TrayExitWatcher::Stop()
{
    {
        std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
        if (trayExit != nullptr)
            trayExit->Cancel();
    }
    if (thread.joinable())
        thread.join();
    trayExit.reset();
}

void TrayExitWatcher::Run()
{
    SetThreadName ("TrayExitWatcher");
    auto event = opener();
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (stopping)
            return;
        if (event == nullptr)
        {
            QZ_LOG_WARNING ("The tray exit event cannot be had: the settings program will not end with the tray");
            return;
        }
        trayExit = std::move (event);
    }
    // Failed: cancelled by Stop, or the event broke (nothing to wait for any more).
    if (trayExit->Wait (platform::kWaitForever) != platform::WaitResult::Signalled)
        return;
    QZ_LOG_WARNING ("The tray exit or ui exit event was triggered, close this process");
    onTrayExit();
}
} // namespace zov
