#pragma once

#include <Common/Platform/NamedEvent.h>

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zov
{
// Ends the settings program with the tray: a thread holds the tray's exit event (made here
// when the tray has not made it yet; the tray's own create then opens the same event) and
// waits on it without a time limit. On the tray's signal it calls onTrayExit once (from its
// thread; the owner posts to the message thread). Stop cancels the wait, joins, then closes.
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

    std::function<void()> onTrayExit;
    EventOpener opener;
    std::mutex mutex;
    bool stopping = false;
    std::unique_ptr<platform::NamedEvent> trayExit; // set under the mutex, once
    std::thread thread;
};
} // namespace zov
