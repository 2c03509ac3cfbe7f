#pragma once

#include <string>
#include <vector>

// Network reachability: an interface other than loopback is up, running and has an address.
// Windows: IsNetworkAlive.
namespace zov::platform
{
struct InterfaceState
{
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasAddress = false; // IPv4 or IPv6 address assigned
};

bool IsNetworkAlive();
// The decision itself, for the interfaces given (the Linux backend lists them with getifaddrs).
bool AnyUsableInterface (const std::vector<InterfaceState>& interfaces);
} // namespace zov::platform
