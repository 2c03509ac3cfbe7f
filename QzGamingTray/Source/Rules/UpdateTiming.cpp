/*
 * Computes the update timer's delays in milliseconds, widening to 64-bit before multiplying, so a
 * large minute count falls back to one day instead of wrapping.
 */
#include "UpdateTiming.h"

#include <algorithm>
#include <limits>

namespace zov::tray
{
namespace
{
constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kMaxTimerMs = std::numeric_limits<int>::max();
} // namespace

int UpdateCheckIntervalMs (int checkIntervalMinutes)
{
    const auto product = std::int64_t (checkIntervalMinutes) * kMinuteMs;
    // E.g. 40000 minutes is 2.4e9 ms, above INT_MAX, so one day is used.
    if (product <= 0 || product > kMaxTimerMs)
        return int (kDefaultCheckIntervalMinutes * kMinuteMs);
    return int (product);
}

int FirstUpdateDelayMs (int startupDelayMinutes, int checkIntervalMinutes)
{
    const auto delay = std::int64_t (std::min (startupDelayMinutes, 5)) * kMinuteMs;
    return delay > 0 ? int (delay) : UpdateCheckIntervalMs (checkIntervalMinutes);
}

int ResumeUpdateDelayMs (std::int64_t nowMs, std::int64_t lastCheckMs, int checkIntervalMinutes)
{
    const std::int64_t interval = UpdateCheckIntervalMs (checkIntervalMinutes);
    const auto elapsed = nowMs - lastCheckMs;
    // A clock set back, which gives a negative elapsed time, also waits only 5 s.
    if (lastCheckMs <= 0 || elapsed >= interval || elapsed < 0)
        return kResumeDelayMs;
    return int (std::max<std::int64_t> (lastCheckMs + interval - nowMs, kResumeDelayMs));
}
} // namespace zov::tray
