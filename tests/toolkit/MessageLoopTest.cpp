// The toolkit's message loop (patched, cmake/juce-patches/09-message-loop-sleeps.patch): it sleeps
// until something happens, and a descriptor another thread registers meanwhile is still served.
#include "ProcFigures.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Wake-ups of this process's main thread, the message thread.
long long MessageThreadRuns()
{
    for (const auto& thread : qztest::Threads (::getpid()))
        if (thread.id == std::to_string (::getpid()))
            return thread.runs;
    return -1;
}
} // namespace

// One test: the loop runs until it is told to stop, and the toolkit has no way to run it again.
TEST (MessageLoop, SleepsWhileIdleAndServesADescriptorAnotherThreadRegisters)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    int fds[2] = {-1, -1};
    ASSERT_EQ (::pipe (fds), 0);
    std::atomic<bool> served{false};
    std::atomic<long long> idleRuns{-1};

    std::thread other (
        [&]
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (500)); // the loop settles
            const auto before = MessageThreadRuns();
            std::this_thread::sleep_for (std::chrono::milliseconds (4500)); // it used to look every 2 s
            idleRuns = MessageThreadRuns() - before;
            juce::LinuxEventLoop::registerFdCallback (fds[0],
                                                      [&] (int fd)
                                                      {
                                                          char byte = 0;
                                                          (void) !::read (fd, &byte, 1);
                                                          served = true;
                                                          juce::MessageManager::getInstance()->stopDispatchLoop();
                                                      });
            (void) !::write (fds[1], "x", 1);
            // A fault would leave the loop asleep for ever: it is stopped after a generous while.
            for (int waited = 0; waited < 10000 && !served; waited += 10)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            if (!served)
                juce::MessageManager::getInstance()->stopDispatchLoop();
        });
    juce::MessageManager::getInstance()->runDispatchLoop();
    other.join();
    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
    ::close (fds[0]);
    ::close (fds[1]);

    EXPECT_TRUE (served.load()) << "the descriptor registered while the loop slept was polled";
    EXPECT_GE (idleRuns.load(), 0);
    EXPECT_LE (idleRuns.load(), 1) << "the idle loop woke";
}
