// Waits of the library. Tests lower them to milliseconds; nothing in the library sleeps.
#pragma once

#include <atomic>

namespace qzmou
{
struct TimingSettings
{
    std::atomic<int> replyTimeoutMs{1000}; // wait for one reply report
    // The reader thread's wait for one input report: -1 without a limit (a close cancels it, so
    // an idle interface costs no wake-up); tests may set slices.
    std::atomic<int> readerSliceMs{-1};
    std::atomic<int> closeWaitMs{1000}; // how long a close waits for the reader thread
    // The virtual mouse's first exchange: its hello, and taking the connection at all.
    std::atomic<int> helloWaitMs{2000};
    // How often an interface that did not answer is asked again when no connection to it waits.
    std::atomic<int> silentLookMs{500};
};

TimingSettings& Timing();
} // namespace qzmou
