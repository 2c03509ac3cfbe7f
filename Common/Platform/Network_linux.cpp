/*
 * Linux reachability check: each getifaddrs entry becomes one InterfaceState, and the shared
 * AnyUsableInterface rule decides.
 */
#include "Network.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace zov::platform
{
bool IsNetworkAlive()
{
    ifaddrs* list = nullptr;
    // When the list cannot be read, the network counts as not alive.
    if (::getifaddrs (&list) != 0)
        return false;
    std::vector<InterfaceState> interfaces;
    // getifaddrs gives one entry per address, so an interface appears several times. It counts as
    // usable as soon as one of its entries passes, for example an AF_INET entry next to one
    // without an IP address.
    for (auto* a = list; a != nullptr; a = a->ifa_next)
    {
        InterfaceState s;
        s.name = a->ifa_name ? a->ifa_name : "";
        s.up = (a->ifa_flags & IFF_UP) != 0;
        s.running = (a->ifa_flags & IFF_RUNNING) != 0;
        s.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        s.hasAddress =
            a->ifa_addr != nullptr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
        interfaces.push_back (s);
    }
    ::freeifaddrs (list);
    return AnyUsableInterface (interfaces);
}
} // namespace zov::platform
