#pragma once

#include <cstdint>

namespace zov::tray
{
// Tells a system resume from the time the machine spent asleep since boot, sampled when the wall
// clock jumped (or once a second where the system tells no jump); the toolkit reports no resume
// on Linux. More than 2 s of new sleep between two samples is a resume; the first sample only sets
// the base.
class SleepDetector
{
public:
    static constexpr std::uint64_t kThresholdMs = 2000;

    bool Sample (std::uint64_t msAsleepSinceBoot);

private:
    bool started = false;
    std::uint64_t last = 0;
};
} // namespace zov::tray
