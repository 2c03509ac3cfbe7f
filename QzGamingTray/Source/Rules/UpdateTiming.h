#pragma once

#include <cstdint>

// When the tray checks for software updates: the delays of its update timer, from ver.json's
// minutes. Pure arithmetic, so every case is tested without waiting.
namespace zov::tray
{
// Used when "CheckIntervalMinutes" is missing, 0, negative or too large for the timer: one day.
constexpr int kDefaultCheckIntervalMinutes = 1440;
// The earliest check after a resume.
constexpr int kResumeDelayMs = 5000;

// The check interval in milliseconds: the minutes as given, or one day when their product is 0 or
// less or does not fit a signed 32-bit timer period.
int UpdateCheckIntervalMs (int checkIntervalMinutes);

// The first check: min(startup minutes, 5) minutes when that is positive, else one interval.
int FirstUpdateDelayMs (int startupDelayMinutes, int checkIntervalMinutes);

// After a resume: 5 s when a whole interval has passed since the last check (or none ran), else
// the rest of the interval, at least 5 s. Times are milliseconds since 1970.
int ResumeUpdateDelayMs (std::int64_t nowMs, std::int64_t lastCheckMs, int checkIntervalMinutes);
} // namespace zov::tray
