// The machine's HID bus as the fake backend sees it: which simulated interfaces are plugged in,
// and the arrival and removal broadcasts waiting for the monitoring thread.
#pragma once

#include "HidBackend.h"
#include "SimMouse.h"

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qzmou::sim
{
class SimBus : public std::enable_shared_from_this<SimBus>
{
public:
    static std::shared_ptr<SimBus> Create();
    ~SimBus();

    // Plugging in and out queue broadcasts while a backend monitors; Dispatch delivers them.
    std::shared_ptr<SimMouse> Plug (SimKind kind, std::u16string path);
    void Plug (const std::shared_ptr<SimMouse>& mouse);
    void Unplug (const std::u16string& path);
    void QueryRemove (const std::u16string& path);
    // A present interface that cannot be opened (missing access rights).
    void SetAccessDenied (const std::u16string& path, bool denied);

    std::shared_ptr<SimMouse> Find (const std::u16string& path) const;
    std::vector<std::shared_ptr<SimMouse>> Present() const;
    int OpenHandleCount() const;
    // Readable while broadcasts wait for Dispatch (Linux; -1 elsewhere), like the udev monitor.
    int EventFd() const { return eventFd; }

    // A backend on this bus (the library creates one per start of monitoring).
    std::shared_ptr<tqHid::IHidBackend> CreateBackend();

private:
    friend class FakeHidBackend;
    SimBus();
    enum class EventKind
    {
        Arrival,
        QueryRemove,
        Remove
    };
    struct Event
    {
        EventKind kind;
        std::u16string path;
    };

    void Queue (EventKind kind, const std::u16string& path);
    bool Attach (tqHid::IHotplugSink* sink);
    void Detach (tqHid::IHotplugSink* sink);
    void Deliver (tqHid::IHotplugSink* sink);
    void ClearPendingLocked();

    mutable std::mutex mutex;
    std::vector<std::shared_ptr<SimMouse>> present;
    std::set<std::u16string> denied;
    std::deque<Event> pending;
    tqHid::IHotplugSink* sink = nullptr;
    int eventFd = -1;
};
} // namespace qzmou::sim
