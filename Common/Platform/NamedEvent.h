#pragma once

#include "Types.h"

#include <memory>
#include <string>
#include <vector>

// Named events shared between processes of one user. Names keep the Windows form:
// "Global\X" and "Local\X" (no prefix = "Local\"). On Linux both live in the caller's private
// runtime folder; "Local\" names are also scoped to the caller's session. An event exists while
// any process holds a handle to it; a crashed holder's handle goes with it.
namespace zov::platform
{
enum class EventReset
{
    Auto,  // a set wakes one waiter and is consumed by it; sets do not count up
    Manual // a set wakes every waiter and stays until Reset
};

enum class WaitResult
{
    Signalled,
    TimedOut,
    Failed
};

class NamedEvent
{
public:
    virtual ~NamedEvent() = default;

    struct CreateInfo
    {
        bool existed = false; // the event was already held by someone: it was opened, not made
        int error = 0;        // system error code when the result is null
    };

    // Creates the event unsignalled, or opens it when someone holds it (its reset kind then
    // stays as it was made). Null on failure.
    static std::unique_ptr<NamedEvent> Create (const std::string& name, EventReset reset, CreateInfo* info = nullptr);
    // Opens an event someone holds. Null (error set) when nobody holds it.
    static std::unique_ptr<NamedEvent> Open (const std::string& name, int* error = nullptr);
    // Opens the event as soon as someone makes it, waiting for ever. Linux: the runtime folder's
    // changes wake the wait; Windows tells no creation of an event: it looks once a second.
    static std::unique_ptr<NamedEvent> OpenWhenMade (const std::string& name);

    virtual bool Set() = 0;
    virtual bool Reset() = 0;
    // Wakes the processes waiting right now (auto reset: one of them) and leaves the event
    // unsignalled, like a set immediately followed by a reset that the waiters still see.
    virtual bool Pulse() = 0;
    // Waits until signalled (consuming the signal of an auto-reset event) or the time is up.
    virtual WaitResult Wait (int timeoutMs) = 0;
    // Ends the waits on this handle, the current one and every later one, with Failed; other
    // handles of the event and its state are untouched. Lets a thread that waits for ever be
    // stopped: the owner cancels, then joins.
    virtual void Cancel() = 0;

    // Waits until one of the events is signalled. Returns its index, -1 on time-out, -2 on
    // failure. Only the event returned has its auto-reset signal consumed.
    static int WaitAny (const std::vector<NamedEvent*>& events, int timeoutMs);
};
} // namespace zov::platform
