/*
 * The network counts as alive when any non-loopback interface is up, running and addressed; an
 * empty list gives false.
 */
#include "Network.h"

namespace zov::platform
{
bool AnyUsableInterface (const std::vector<InterfaceState>& interfaces)
{
    for (const auto& i : interfaces)
        if (i.up && i.running && !i.loopback && i.hasAddress)
            return true;
    return false;
}
} // namespace zov::platform
