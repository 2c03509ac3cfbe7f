#include "PeerCommon.h"

#include "Common/Platform/Folders.h"
#include "Common/Platform/ProcessTable.h"
#include "Common/Platform/Spawn.h"

#include <csignal>
#include <filesystem>
#include <ctime>

namespace peer
{
namespace
{
sigset_t Set()
{
    sigset_t set;
    sigemptyset (&set);
    for (int s : {SIGTERM, SIGHUP, SIGINT, SIGUSR1})
        sigaddset (&set, s);
    return set;
}
} // namespace

void BlockSignals()
{
    const sigset_t set = Set();
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
}

int WaitSignal (int timeoutMs)
{
    const sigset_t set = Set();
    if (timeoutMs < 0)
    {
        int signal = 0;
        return sigwait (&set, &signal) == 0 ? signal : 0;
    }
    // The milliseconds are split into seconds and nanoseconds. For example, 2500 becomes {2,
    // 500000000}, and 0 only checks for a signal that is already pending.
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int signal = sigtimedwait (&set, nullptr, &limit);
    // sigtimedwait returns -1 on time-out or error, so both of those come back as 0.
    return signal > 0 ? signal : 0;
}

void StartIfMissing (const std::string& name)
{
    // Only a program of this very folder counts: other installations (and other test sessions
    // of the same user) keep their own.
    const auto path = zov::platform::JoinPath (zov::platform::ProgramFolder(), name);
    for (const auto& entry : zov::platform::GetProcessTable().List())
    {
        if (!zov::platform::ProcessNamesMatch (entry.name, name))
            continue;
        std::error_code ec;
        // With the error_code overload, an unreadable or vanished /proc entry yields an empty
        // path. That matches nothing, so such a process counts as not running.
        if (std::filesystem::read_symlink ("/proc/" + std::to_string (entry.pid) + "/exe", ec) == path)
            return;
    }
    zov::platform::SpawnDetached ({path});
}
} // namespace peer
