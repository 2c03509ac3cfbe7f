/*
 * Thin wrappers that pass kServiceName to the platform's service control; each result is that
 * call's own success value.
 */
#include "ServiceControl.h"

#include <Common/Platform/ServiceControl.h>

#include <chrono>
#include <thread>

namespace zov::sarvik
{
namespace
{
bool Running()
{
    return platform::GetServiceControl().QueryState (kServiceName) == platform::servicewire::State::Running;
}
} // namespace

bool IsServiceInstalled()
{
    return platform::GetServiceControl().IsInstalled (kServiceName);
}

bool IsServiceRunning()
{
    return Running();
}

bool IsServiceRunningAfterWait()
{
    if (Running())
        return true;
    // One 1 ms pause, then a single second query; there is no loop.
    std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return Running();
}

bool StartProgramService()
{
    return platform::GetServiceControl().Start (kServiceName);
}

bool SetServiceAutoStart (bool autoStart)
{
    // False selects Disabled, not a manual start.
    return platform::GetServiceControl().SetStartType (kServiceName, autoStart ? platform::ServiceStartType::Automatic
                                                                               : platform::ServiceStartType::Disabled);
}

bool RequestBgServiceLaunch()
{
    return platform::GetServiceControl().SendControl (kServiceName, platform::servicewire::kLaunchBackground);
}
} // namespace zov::sarvik
