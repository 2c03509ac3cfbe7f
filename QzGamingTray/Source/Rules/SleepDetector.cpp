/*
 * Remembers the highest sleep total; a sample over 2 s above it means a resume, and a lower one is
 * ignored.
 */
#include "SleepDetector.h"

namespace zov::tray
{
bool SleepDetector::Sample (std::uint64_t msAsleepSinceBoot)
{
    const bool resumed = started && msAsleepSinceBoot > last && msAsleepSinceBoot - last > kThresholdMs;
    if (!started || msAsleepSinceBoot >= last)
        last = msAsleepSinceBoot;
    started = true;
    return resumed;
}
} // namespace zov::tray
