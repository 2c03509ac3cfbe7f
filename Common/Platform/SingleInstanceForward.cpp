/*
 * Calls SingleInstance::Forward again and again until the first instance takes the line or the
 * total time runs out. Each try is limited by tryMs and by the time left, with pauses of 100 ms
 * between tries.
 */
#include "SingleInstance.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zov::platform
{
bool ForwardPersistently (SingleInstance& instance, const std::string& commandLine, int totalMs, int tryMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds (totalMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
        // Example: with totalMs 10000 and tryMs 2000 the first try gets 2000 ms; with 300 ms left
        // it gets 300; at or past the deadline it still gets 1 ms.
        if (instance.Forward (commandLine, (int) std::clamp<long long> (left, 1, tryMs)))
            return true;
        if (Clock::now() + std::chrono::milliseconds (100) >= deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
}
} // namespace zov::platform
