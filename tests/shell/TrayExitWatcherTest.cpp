// The settings program follows the tray's exit: with the tray's event made before or after the
// watcher starts, one pulse of it ends the program once; meanwhile the watcher's thread sleeps
// (no wake-up at all), and Stop ends it at once.
#include "ChildProcess.h"
#include "ProcFigures.h"
#include "TempDir.h"
#include <App/TrayExitWatcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using zov::TrayExitWatcher;
using zov::platform::EventReset;
using zov::platform::NamedEvent;

namespace
{
class TrayExitWatcherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv ("XDG_RUNTIME_DIR"))
            saved = old;
        ::setenv ("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        // The thread sanitizer starts a thread of its own beside the first one a process makes:
        // it is made now, so that the watcher's thread is the one new thread the checks find.
        std::thread ([] {}).join();
    }
    void TearDown() override
    {
        if (saved.empty())
            ::unsetenv ("XDG_RUNTIME_DIR");
        else
            ::setenv ("XDG_RUNTIME_DIR", saved.c_str(), 1);
    }

    // What the tray does: its event is made manual reset, set for a moment and reset.
    static std::unique_ptr<NamedEvent> TrayEvent (bool* existed = nullptr)
    {
        NamedEvent::CreateInfo info;
        auto event = NamedEvent::Create (TrayExitWatcher::kTrayExitEventName, EventReset::Manual, &info);
        if (existed != nullptr)
            *existed = info.existed;
        return event;
    }
    // The pulse's length is the tray's: set for a moment, then reset.
    static void Pulse (NamedEvent& event)
    {
        event.Set();
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        event.Reset();
    }

    // The threads of this process that are not in `before` (the watcher's), and their runs.
    static std::vector<qztest::ThreadFigures> NewThreads (const std::vector<qztest::ThreadFigures>& before)
    {
        std::vector<qztest::ThreadFigures> added;
        for (const auto& thread : qztest::Threads (::getpid()))
            if (std::none_of (before.begin(), before.end(), [&] (const auto& b) { return b.id == thread.id; }))
                added.push_back (thread);
        return added;
    }

    // The watcher's thread (the one new thread) asleep in its wait on the event, a futex; true
    // once it is (bounded). A pulse before it waits would find nobody to wake.
    static bool WatcherWaits (const std::vector<qztest::ThreadFigures>& others)
    {
        return qztest::WaitUntil (
            [&]
            {
                const auto added = NewThreads (others);
                if (added.size() != 1)
                    return false;
                return qztest::ThreadSyscall ("/proc/self/task/" + added[0].id) == SYS_futex;
            },
            5000);
    }

    // A joined thread can stay listed under /proc for a moment after it ended: bounded wait.
    static bool ThreadsEnd (const std::vector<qztest::ThreadFigures>& others)
    {
        return qztest::WaitUntil ([&] { return NewThreads (others).empty(); }, 5000);
    }

    static bool WaitFor (const std::atomic<int>& value, int expected)
    {
        for (int i = 0; i < 500 && value.load() != expected; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        return value.load() == expected;
    }

    qztest::TempDir runtime;
    std::string saved;
};

TEST_F (TrayExitWatcherTest, OnePulseOfTheTraysEventEndsTheProgramOnceWhicheverStartedFirst)
{
    for (const bool trayFirst : {true, false})
    {
        SCOPED_TRACE (trayFirst ? "the tray made the event first" : "the watcher made the event first");
        std::unique_ptr<NamedEvent> tray;
        if (trayFirst)
            tray = TrayEvent();
        std::atomic<int> exits{0};
        const auto others = qztest::Threads (::getpid());
        TrayExitWatcher watcher ([&] { ++exits; });
        watcher.Start();
        if (!trayFirst)
        {
            ASSERT_TRUE (qztest::WaitUntil (
                [] { return NamedEvent::Open (TrayExitWatcher::kTrayExitEventName) != nullptr; }, 5000))
                << "the watcher made the event";
            bool existed = false;
            tray = TrayEvent (&existed);
            EXPECT_TRUE (existed) << "the tray opens the event the watcher holds";
        }
        ASSERT_TRUE (tray);
        ASSERT_TRUE (WatcherWaits (others));
        Pulse (*tray);
        EXPECT_TRUE (WaitFor (exits, 1));
        watcher.Stop();
        EXPECT_EQ (exits.load(), 1);
    }
}

TEST_F (TrayExitWatcherTest, SleepsWithoutWakingUntilStopped)
{
    std::atomic<int> exits{0};
    const auto others = qztest::Threads (::getpid());
    TrayExitWatcher watcher ([&] { ++exits; });
    watcher.Start();
    ASSERT_TRUE (WatcherWaits (others)) << "one watcher thread, asleep";
    const auto before = NewThreads (others);
    // The point: a second passes, and the thread wakes not once.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    const auto after = NewThreads (others);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_EQ (after[0].runs - before[0].runs, 0) << "it used to wake four times a second";
    watcher.Stop();
    EXPECT_EQ (exits.load(), 0);
    EXPECT_TRUE (ThreadsEnd (others)) << "the thread ended";
}

TEST_F (TrayExitWatcherTest, StopRightAfterStartEndsTheThread)
{
    std::atomic<int> exits{0};
    const auto others = qztest::Threads (::getpid());
    TrayExitWatcher watcher ([&] { ++exits; });
    watcher.Start();
    watcher.Stop();
    EXPECT_EQ (exits.load(), 0);
    EXPECT_TRUE (ThreadsEnd (others));
}
} // namespace
