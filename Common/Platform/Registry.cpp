// The replaceable service objects of the layer: the system's, unless a test installed its own.
#include "ProcessTable.h"
#include "ServiceControl.h"
#include "Sessions.h"

#include <mutex>

namespace zov::platform
{
namespace
{
// One mutex guards all three slots, so a first-use creation in Current and a test's replacement
// through a Set...ForTesting function never interleave.
std::mutex registryMutex;

template <typename T, typename Make>
T& Current (std::shared_ptr<T>& slot, Make make)
{
    std::lock_guard<std::mutex> lock (registryMutex);
    // An empty slot, at start or after a test installed nullptr, is filled with the system's
    // object; make returns a unique_ptr, which the shared_ptr takes over.
    if (!slot)
        slot = std::shared_ptr<T> (make());
    // The reference points at the object the slot held when the lock was released.
    return *slot;
}

std::shared_ptr<Sessions> sessions;
std::shared_ptr<ProcessTable> processTable;
std::shared_ptr<ServiceControl> serviceControl;
} // namespace

Sessions& GetSessions()
{
    return Current (sessions, [] { return MakeSystemSessions(); });
}

// Installing nullptr makes the next GetSessions create the system's source again; the other two
// setters work the same way for their slots.
void SetSessionsForTesting (std::shared_ptr<Sessions> s)
{
    std::lock_guard<std::mutex> lock (registryMutex);
    sessions = std::move (s);
}

ProcessTable& GetProcessTable()
{
    return Current (processTable, [] { return MakeSystemProcessTable(); });
}

void SetProcessTableForTesting (std::shared_ptr<ProcessTable> t)
{
    std::lock_guard<std::mutex> lock (registryMutex);
    processTable = std::move (t);
}

ServiceControl& GetServiceControl()
{
    return Current (serviceControl, [] { return MakeSystemServiceControl(); });
}

void SetServiceControlForTesting (std::shared_ptr<ServiceControl> c)
{
    std::lock_guard<std::mutex> lock (registryMutex);
    serviceControl = std::move (c);
}
} // namespace zov::platform
