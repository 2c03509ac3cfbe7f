// Stand-in background program: starts the tray (when none runs) and stays until told to end.
#include "PeerCommon.h"

int main()
{
    peer::BlockSignals();
    peer::StartIfMissing ("WvGamingTray");
    peer::WaitSignal (-1);
    return 0;
}
