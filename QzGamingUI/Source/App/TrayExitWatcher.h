#pragma once

#include "Common/Platform/NamedEvent.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zov
{
// Ends the settings program with the tray: a thread opens the tray's exit event by name every
// 200 ms until the tray has made it, then waits on it in slices of at most 250 ms, checking the
// program's own ui-exit between them. On the tray's signal it calls onTrayExit once (from its
// thread; the owner posts to the message thread). Stop sets ui-exit, joins, then closes.
class TrayExitWatcher
{
public:
    using EventOpener = std::function<std::unique_ptr<platform::NamedEvent>()>;
    static constexpr const char* kTrayExitEventName = "Local\\A63ABAD7-2A01-4AF9-917E-5B7ACC3832F9";

    explicit TrayExitWatcher (std::function<void()> onTrayExit, EventOpener opener = {});
    ~TrayExitWatcher();

    void Start();
    void Stop();

private:
    void Run();
    // Sleeps up to ms unless ui-exit is set; true when it is set.
    bool WaitUiExit (int ms);

    std::function<void()> onTrayExit;
    EventOpener opener;
    std::mutex mutex;
    std::condition_variable uiExitChanged;
    bool uiExit = false;
    std::unique_ptr<platform::NamedEvent> trayExit;
    std::thread thread;
};
} // namespace zov
