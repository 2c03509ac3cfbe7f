#include "PeerCommon.h"

#include "Common/Platform/Folders.h"
#include "Common/Platform/ProcessTable.h"
#include "Common/Platform/Spawn.h"

#include <csignal>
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
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int signal = sigtimedwait (&set, nullptr, &limit);
    return signal > 0 ? signal : 0;
}

void StartIfMissing (const std::string& name)
{
    for (const auto& entry : zov::platform::GetProcessTable().List())
        if (zov::platform::ProcessNamesMatch (entry.name, name))
            return;
    zov::platform::SpawnDetached ({zov::platform::JoinPath (zov::platform::ProgramFolder(), name)});
}
} // namespace peer
