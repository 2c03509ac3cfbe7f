#include "TrayExitWatcher.h"

#include "Common/logging/Logging.h"

namespace zov
{
TrayExitWatcher::TrayExitWatcher (std::function<void()> callback, EventOpener open)
    : onTrayExit (std::move (callback))
    , opener (open ? std::move (open) : EventOpener ([] { return platform::NamedEvent::Open (kTrayExitEventName); }))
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
        uiExit = true;
    }
    uiExitChanged.notify_all();
    if (thread.joinable())
        thread.join();
    trayExit.reset();
}

bool TrayExitWatcher::WaitUiExit (int ms)
{
    std::unique_lock<std::mutex> lock (mutex);
    return uiExitChanged.wait_for (lock, std::chrono::milliseconds (ms), [this] { return uiExit; });
}

void TrayExitWatcher::Run()
{
    SetThreadName ("TrayExitWatcher");
    while (trayExit == nullptr)
    {
        trayExit = opener();
        if (WaitUiExit (200))
            return;
    }
    for (;;)
    {
        const auto result = trayExit->Wait (250);
        if (result == platform::WaitResult::Signalled)
            break;
        if (result == platform::WaitResult::Failed && WaitUiExit (250))
            return;
        if (WaitUiExit (0))
            return;
    }
    QZ_LOG_WARNING ("The tray exit or ui exit event was triggered, close this process");
    onTrayExit();
}
} // namespace zov
