#pragma once

#include <functional>

namespace zov
{
// The retry rule of the lighting, button and macro reads: up to 6 attempts, with a 50 ms sleep
// after every failed one (the last included), stopping at the first success.
constexpr int kDeviceAttempts = 6;
constexpr int kDeviceRetrySleepMs = 50;

// Replaces the sleep between attempts (tests count the sleeps instead of waiting); an empty
// function restores the real sleep.
void SetDeviceRetrySleep (std::function<void (int milliseconds)> sleep);
void DeviceRetrySleep (int milliseconds);

// Runs attempt until it returns true, at most kDeviceAttempts times.
template <typename Attempt>
bool RetryDeviceCall (Attempt&& attempt)
{
    for (int i = 0; i < kDeviceAttempts; ++i)
    {
        if (attempt())
            return true;
        DeviceRetrySleep (kDeviceRetrySleepMs);
    }
    return false;
}
} // namespace zov
