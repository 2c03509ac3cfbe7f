#include "SleepClock.h"

#include <ctime>

namespace zov::platform
{
namespace
{
std::int64_t ReadMs (clockid_t clock)
{
    timespec now{};
    if (::clock_gettime (clock, &now) != 0)
        return 0;
    return std::int64_t (now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
} // namespace

std::uint64_t MsAsleepSinceBoot()
{
    // Read the monotonic clock first: boot time read after it is never behind it.
    const auto awake = ReadMs (CLOCK_MONOTONIC);
    const auto total = ReadMs (CLOCK_BOOTTIME);
    return total > awake ? std::uint64_t (total - awake) : 0;
}
} // namespace zov::platform
