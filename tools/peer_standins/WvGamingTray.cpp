// Stand-in tray: holds the manual-reset exit event while it runs; sets it on SIGTERM (then
// ends), pulses it on SIGUSR1.
#include "PeerCommon.h"

#include "Common/Platform/NamedEvent.h"

#include <csignal>
#include <unistd.h>

int main()
{
    peer::BlockSignals();
    auto exitEvent = zov::platform::NamedEvent::Create ("Local\\A63ABAD7-2A01-4AF9-917E-5B7ACC3832F9",
                                                        zov::platform::EventReset::Manual);
    if (exitEvent == nullptr)
        return 1;
    exitEvent->Reset();
    for (;;)
    {
        const int signal = peer::WaitSignal (-1);
        if (signal == SIGUSR1)
        {
            exitEvent->Set();
            usleep (1000 * 1000);
            exitEvent->Reset();
            continue;
        }
        exitEvent->Set();
        // Held a moment longer, so every watcher sees it set before it goes away.
        usleep (500 * 1000);
        return 0;
    }
}
