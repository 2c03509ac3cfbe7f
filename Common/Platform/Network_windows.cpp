/*
 * Windows reachability check through the Sensapi IsNetworkAlive call.
 */
#include "Network.h"

#include <windows.h>

#include <sensapi.h>

namespace zov::platform
{
bool IsNetworkAlive()
{
    DWORD flags = 0;
    // Alive only when the call succeeds and GetLastError reports no error.
    return ::IsNetworkAlive (&flags) != FALSE && ::GetLastError() == 0;
}
} // namespace zov::platform
