/*
 * Windows backend of named events. Create and Open wrap a kernel event handle in a WinNamedEvent,
 * which owns it and closes it on destruction. Each wrapper also owns an unnamed manual-reset
 * event, so that Cancel from another thread can end a Wait that blocks on both handles.
 * OpenWhenMade polls Open until the event exists. WaitAny waits on the named handles of several
 * wrappers and reports which one fired.
 */
#include "NamedEvent.h"

#include "WinUtil.h"

#include <windows.h>

namespace zov::platform
{
namespace
{
class WinNamedEvent final : public NamedEvent
{
public:
    // The cancel event is manual-reset and is never reset, so one Cancel also ends every later
    // Wait. When its creation fails it stays null, and Wait then always reports Failed.
    explicit WinNamedEvent (HANDLE h)
        : handle (h)
        , cancelled (::CreateEventW (nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~WinNamedEvent() override
    {
        ::CloseHandle (handle);
        if (cancelled != nullptr)
            ::CloseHandle (cancelled);
    }

    bool Set() override { return ::SetEvent (handle) != 0; }
    bool Reset() override { return ::ResetEvent (handle) != 0; }
    bool Pulse() override { return ::PulseEvent (handle) != 0; }

    WaitResult Wait (int timeoutMs) override
    {
        if (cancelled == nullptr)
            return WaitResult::Failed;
        // The cancel event comes second: a signalled event wins over a cancel at the same moment.
        const HANDLE handles[] = {handle, cancelled};
        // A negative timeout waits forever. WAIT_OBJECT_0 + 1, the cancel, falls to the default
        // branch, so a cancelled wait reports Failed, as do abandoned and error results.
        switch (::WaitForMultipleObjects (2, handles, FALSE, timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs))
        {
            case WAIT_OBJECT_0:
                return WaitResult::Signalled;
            case WAIT_TIMEOUT:
                return WaitResult::TimedOut;
            default:
                return WaitResult::Failed;
        }
    }

    void Cancel() override
    {
        if (cancelled != nullptr)
            ::SetEvent (cancelled);
    }

    HANDLE handle;
    HANDLE cancelled;
};
} // namespace

std::unique_ptr<NamedEvent> NamedEvent::Create (const std::string& name, EventReset reset, CreateInfo* info)
{
    // The event always starts unsignalled. When the name is taken, CreateEventW returns the
    // existing event, and GetLastError must be read right away to tell that case apart.
    HANDLE h = ::CreateEventW (nullptr, reset == EventReset::Manual, FALSE, win::Widen (name).c_str());
    const DWORD error = ::GetLastError();
    if (info)
    {
        info->existed = h != nullptr && error == ERROR_ALREADY_EXISTS;
        info->error = h == nullptr ? (int) error : 0;
    }
    return h ? std::make_unique<WinNamedEvent> (h) : nullptr;
}

std::unique_ptr<NamedEvent> NamedEvent::Open (const std::string& name, int* error)
{
    HANDLE h = ::OpenEventW (SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, win::Widen (name).c_str());
    if (error)
        *error = h ? 0 : (int) ::GetLastError();
    return h ? std::make_unique<WinNamedEvent> (h) : nullptr;
}

std::unique_ptr<NamedEvent> NamedEvent::OpenWhenMade (const std::string& name)
{
    // The system tells no creation of an event: look once a second.
    for (;;)
    {
        if (auto event = Open (name))
            return event;
        ::Sleep (1000);
    }
}

int NamedEvent::WaitAny (const std::vector<NamedEvent*>& events, int timeoutMs)
{
    // WaitForMultipleObjects takes at most MAXIMUM_WAIT_OBJECTS handles. -2 covers any failure,
    // including an event that is not a WinNamedEvent.
    if (events.empty() || events.size() > MAXIMUM_WAIT_OBJECTS)
        return -2;
    std::vector<HANDLE> handles;
    for (auto* e : events)
    {
        auto* w = dynamic_cast<WinNamedEvent*> (e);
        if (w == nullptr)
            return -2;
        handles.push_back (w->handle);
    }
    DWORD r = ::WaitForMultipleObjects ((DWORD) handles.size(), handles.data(), FALSE,
                                        timeoutMs < 0 ? INFINITE : (DWORD) timeoutMs);
    // Below WAIT_OBJECT_0 + count, r is the index of the first signalled handle. For example,
    // three events with only the second set give 1.
    if (r < WAIT_OBJECT_0 + handles.size())
        return (int) (r - WAIT_OBJECT_0);
    return r == WAIT_TIMEOUT ? -1 : -2;
}
} // namespace zov::platform
