#pragma once

#include <cstdint>

namespace zov::platform
{
// Milliseconds the machine has spent suspended since boot; it grows across each suspend. Linux:
// CLOCK_BOOTTIME minus CLOCK_MONOTONIC. Windows reports resumes itself: always 0 there.
std::uint64_t MsAsleepSinceBoot();
} // namespace zov::platform
