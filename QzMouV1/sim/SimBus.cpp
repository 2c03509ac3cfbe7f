/*
 * Simulates the machine's HID bus for tests. SimBus keeps the plugged-in SimMouse objects, the set
 * of paths that refuse to open, and one queue of arrival and removal events, and FakeHidBackend is
 * the IHidBackend the library sees on top of it. Plug, Unplug and QueryRemove queue events only
 * while a backend has attached its sink through StartMonitor; on Linux each queued event also
 * bumps an eventfd that MonitorFd hands out. Dispatch then drains the queue and calls the sink on
 * the calling thread, with the bus lock released.
 */
#include "SimBus.h"

#include <algorithm>

#if defined(__linux__)
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace qzmou::sim
{
// The in-process backend: every handle is a SimMouse handle, hotplug comes from the bus.
class FakeHidBackend : public tqHid::IHidBackend
{
public:
    explicit FakeHidBackend (std::shared_ptr<SimBus> b)
        : bus (std::move (b))
    {
    }
    ~FakeHidBackend() override { StopMonitor(); }

    std::vector<tqHid::HidPath> EnumeratePresent() override
    {
        std::vector<tqHid::HidPath> paths;
        for (const auto& m : bus->Present())
            paths.push_back (m->Path());
        return paths;
    }

    // Fails for unknown or disconnected paths; a denied path still reports its ids, but with no
    // collections and AccessDenied, so the caller learns the device exists but gets nothing it
    // could open.
    tqHid::ProbeResult Probe (const tqHid::HidPath& path, tqHid::HidInfo& info) override
    {
        auto mouse = bus->Find (path);
        if (mouse == nullptr || !mouse->IsConnected())
            return tqHid::ProbeResult::Failed;
        info = mouse->Info();
        std::lock_guard<std::mutex> lock (bus->mutex);
        if (bus->denied.count (path) != 0)
        {
            info.collections.clear();
            return tqHid::ProbeResult::AccessDenied;
        }
        return tqHid::ProbeResult::Ok;
    }

    // Unlike Probe, this does not check the connection here; OpenHandle itself returns null for a
    // disconnected mouse.
    std::unique_ptr<tqHid::IHidHandle> Open (const tqHid::HidPath& path, const tqHid::OpenOptions& options) override
    {
        auto mouse = bus->Find (path);
        if (mouse == nullptr)
            return nullptr;
        {
            std::lock_guard<std::mutex> lock (bus->mutex);
            if (bus->denied.count (path) != 0)
                return nullptr;
        }
        return mouse->OpenHandle (options);
    }

    // Paths compare exactly, with no case folding or normalisation.
    bool PathMatches (const tqHid::HidPath& listed, std::u16string_view given) const override
    {
        return listed == given;
    }

    // Fails when another backend already monitors this bus, because the bus holds only one sink.
    bool StartMonitor (tqHid::IHotplugSink* s) override
    {
        if (!bus->Attach (s))
            return false;
        sink = s;
        return true;
    }

    void StopMonitor() override
    {
        if (sink != nullptr)
            bus->Detach (sink);
        sink = nullptr;
    }

    // The descriptor is -1 unless this backend is monitoring; off Linux the bus's eventFd stays -1
    // anyway.
    int MonitorFd() const override { return sink != nullptr ? bus->EventFd() : -1; }

    void Dispatch() override
    {
        if (sink != nullptr)
            bus->Deliver (sink);
    }

private:
    std::shared_ptr<SimBus> bus;
    tqHid::IHotplugSink* sink = nullptr;
};

// The constructor is private, so make_shared cannot reach it; the bus must live in a shared_ptr
// because Plug and CreateBackend call shared_from_this.
std::shared_ptr<SimBus> SimBus::Create()
{
    return std::shared_ptr<SimBus> (new SimBus());
}

SimBus::SimBus()
{
#if defined(__linux__)
    // Each Queue adds one to this counter, and a single read in ClearPendingLocked returns the
    // total and resets it to zero, so the descriptor is readable exactly while events wait;
    // non-blocking keeps that read from stalling when the count is already zero.
    eventFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
#endif
}

SimBus::~SimBus()
{
#if defined(__linux__)
    if (eventFd >= 0)
        close (eventFd);
#endif
}

std::shared_ptr<SimMouse> SimBus::Plug (SimKind kind, std::u16string path)
{
    auto mouse = SimMouse::Create (kind, std::move (path));
    Plug (mouse);
    return mouse;
}

void SimBus::Plug (const std::shared_ptr<SimMouse>& mouse)
{
    mouse->Reconnect();
    // The listener holds the bus only weakly, since bus, mouse, listener and bus would otherwise
    // form a cycle that frees neither.
    std::weak_ptr<SimBus> weak = shared_from_this();
    const auto path = mouse->Path();
    mouse->SetUnplugListener (
        [weak, path]
        {
            if (auto bus = weak.lock())
                bus->Unplug (path);
        });
    {
        std::lock_guard<std::mutex> lock (mutex);
        // A mouse already present under the same path is replaced, so each path appears at most
        // once and re-plugging queues a fresh Arrival.
        present.erase (
            std::remove_if (present.begin(), present.end(), [&] (const auto& m) { return m->Path() == path; }),
            present.end());
        present.push_back (mouse);
    }
    Queue (EventKind::Arrival, path);
}

void SimBus::Unplug (const std::u16string& path)
{
    std::shared_ptr<SimMouse> mouse;
    {
        std::lock_guard<std::mutex> lock (mutex);
        for (auto it = present.begin(); it != present.end(); ++it)
        {
            if ((*it)->Path() == path)
            {
                mouse = *it;
                present.erase (it);
                break;
            }
        }
    }
    // An unknown or already unplugged path queues nothing, so a second Unplug of one path has no
    // effect.
    if (mouse == nullptr)
        return;
    // Disconnect wakes readers blocked in Read so they return Error; clearing the listener keeps a
    // later command from unplugging the path again.
    mouse->Disconnect();
    mouse->SetUnplugListener (nullptr);
    Queue (EventKind::Remove, path);
}

void SimBus::QueryRemove (const std::u16string& path)
{
    // Only a broadcast: the mouse stays present and connected until Unplug.
    Queue (EventKind::QueryRemove, path);
}

void SimBus::SetAccessDenied (const std::u16string& path, bool isDenied)
{
    std::lock_guard<std::mutex> lock (mutex);
    if (isDenied)
        denied.insert (path);
    else
        denied.erase (path);
}

std::shared_ptr<SimMouse> SimBus::Find (const std::u16string& path) const
{
    std::lock_guard<std::mutex> lock (mutex);
    for (const auto& m : present)
        if (m->Path() == path)
            return m;
    return nullptr;
}

std::vector<std::shared_ptr<SimMouse>> SimBus::Present() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return present;
}

int SimBus::OpenHandleCount() const
{
    int n = 0;
    // Iterates a copy so the bus lock is not held while each mouse takes its own lock.
    for (const auto& m : Present())
        n += m->OpenHandleCount();
    return n;
}

std::shared_ptr<tqHid::IHidBackend> SimBus::CreateBackend()
{
    return std::make_shared<FakeHidBackend> (shared_from_this());
}

void SimBus::Queue (EventKind kind, const std::u16string& path)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Broadcasts reach only a window that exists.
    if (sink == nullptr)
        return;
    pending.push_back ({kind, path});
#if defined(__linux__)
    // Adds one to the eventfd counter, keeping the descriptor readable until the next drain.
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write (eventFd, &one, sizeof (one));
#endif
}

void SimBus::ClearPendingLocked()
{
    pending.clear();
#if defined(__linux__)
    // The count is discarded; the read only resets the counter to zero.
    uint64_t count = 0;
    [[maybe_unused]] const auto n = read (eventFd, &count, sizeof (count));
#endif
}

bool SimBus::Attach (tqHid::IHotplugSink* s)
{
    std::lock_guard<std::mutex> lock (mutex);
    // One sink at a time; attaching starts from an empty queue and a zeroed counter.
    if (sink != nullptr)
        return false;
    sink = s;
    ClearPendingLocked();
    return true;
}

void SimBus::Detach (tqHid::IHotplugSink* s)
{
    std::lock_guard<std::mutex> lock (mutex);
    // A stale backend detaching after another has attached leaves the newer sink in place.
    if (sink == s)
    {
        sink = nullptr;
        ClearPendingLocked();
    }
}

void SimBus::Deliver (tqHid::IHotplugSink* s)
{
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // A backend whose sink is no longer attached delivers nothing.
        if (sink != s)
            return;
        // The whole batch is taken under the lock and the callbacks below run unlocked, so a sink
        // may call Probe, Open or Find, which lock this mutex; events queued meanwhile wait for
        // the next Dispatch.
        events.swap (pending);
        ClearPendingLocked();
    }
    // Events reach the sink in the order they were queued.
    for (const auto& e : events)
    {
        switch (e.kind)
        {
            case EventKind::Arrival:
                s->OnArrival (e.path);
                break;
            case EventKind::QueryRemove:
                s->OnQueryRemove (e.path);
                break;
            case EventKind::Remove:
                s->OnRemove (e.path);
                break;
        }
    }
}
} // namespace qzmou::sim
