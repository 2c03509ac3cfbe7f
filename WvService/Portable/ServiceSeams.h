#pragma once

#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/ServiceWire.h>
#include <Common/Platform/Types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// What the service object reaches the system through; the hosts give the real ones, tests fakes.
namespace zov::service
{
using State = platform::servicewire::State;
using platform::SessionId;

// Where status reports go: SetServiceStatus on Windows, sd_notify and the socket on Linux.
class StatusSink
{
public:
    virtual ~StatusSink() = default;
    virtual void Report (State state, std::uint32_t checkpoint) = 0;
};

// Set once the service is stopping; long waits sleep on it so a stop always gets through.
class StopFlag
{
public:
    void Raise()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            raised = true;
        }
        wake.notify_all();
    }
    bool IsRaised() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return raised;
    }
    // Sleeps for `ms`; true when the stop came first.
    bool SleepFor (int ms) const
    {
        std::unique_lock<std::mutex> lock (mutex);
        return wake.wait_for (lock, std::chrono::milliseconds (ms), [this] { return raised; });
    }

private:
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    bool raised = false;
};

// Starts the background program in a session (once the session's desktop is ready). The
// session is asked again on every poll, so a console switch during the wait is followed.
class BgLauncher
{
public:
    virtual ~BgLauncher() = default;
    // waitLimitMs: how long to wait for the desktop, or platform::kWaitForever.
    virtual bool Launch (const std::string& arguments, const std::function<SessionId()>& session, int waitLimitMs,
                         const StopFlag& stop) = 0;
};

// Opens a session's close event (null when nobody holds it).
class CloseSignaller
{
public:
    virtual ~CloseSignaller() = default;
    virtual std::unique_ptr<platform::NamedEvent> Open (const std::string& name) = 0;
};

// The per-account clean-up.
class Cleanup
{
public:
    virtual ~Cleanup() = default;
    virtual void RemoveGuidTempFolders() = 0;
    virtual void DeleteUserDataFolders() = 0;
    virtual void UnpinTaskbarShortcuts() = 0;
};
} // namespace zov::service
