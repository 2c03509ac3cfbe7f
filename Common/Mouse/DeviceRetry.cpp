/*
 * Holds the sleep used between device attempts: the override is copied under the mutex and run
 * after it is released, so a blocking test override never holds the lock.
 */
#include "DeviceRetry.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace zov
{
namespace
{
std::mutex sleepMutex;
std::function<void (int)> sleepOverride;
} // namespace

void SetDeviceRetrySleep (std::function<void (int)> sleep)
{
    std::lock_guard<std::mutex> lock (sleepMutex);
    sleepOverride = std::move (sleep);
}

void DeviceRetrySleep (int milliseconds)
{
    std::function<void (int)> fn;
    {
        std::lock_guard<std::mutex> lock (sleepMutex);
        fn = sleepOverride;
    }
    if (fn)
        fn (milliseconds);
    else
        std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}
} // namespace zov
