// Waits of the library. Tests lower them to milliseconds; nothing in the library sleeps.
#pragma once

#include <atomic>

namespace qzmou
{
struct TimingSettings
{
    std::atomic<int> replyTimeoutMs{1000}; // wait for one reply report
    std::atomic<int> readerSliceMs{1000};  // reader thread re-checks its stop flag this often
    std::atomic<int> closeWaitMs{1000};    // how long a close waits for the reader thread
};

TimingSettings& Timing();
} // namespace qzmou
