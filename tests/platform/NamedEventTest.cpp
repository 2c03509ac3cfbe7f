// Named events, the named mutex and the user lock across real processes.
#include "ChildProcess.h"
#include "ProcFigures.h"
#include "TestEnv.h"
#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/NamedMutex.h>
#include <Common/Platform/UserLock.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zov::platform;

namespace
{
const std::string kEvent = "Local\\A63ABAD7-2A01-4AF9-917E-5B7ACC3832F9";

// Adds to the platform fixture a pipe on which forked children report their progress as single
// bytes.
class NamedEventTest : public qztest::PlatformTest
{
protected:
    // Children report on this pipe: 'r' when they hold the event, 'w' when their wait ended signalled.
    int pipeFds[2] = {-1, -1};

    void SetUp() override
    {
        PlatformTest::SetUp();
        // A new pipe for each test, so no report from an earlier test can be read by a later one.
        ASSERT_EQ (::pipe (pipeFds), 0);
    }
    void TearDown() override
    {
        ::close (pipeFds[0]);
        // A test may close the write end, so it is only closed here while still open.
        if (pipeFds[1] >= 0)
            ::close (pipeFds[1]);
        PlatformTest::TearDown();
    }

    // Forks a child that opens the existing event, reports 'r', waits up to 20 s and reports 'w'
    // only when signalled; exit code 2 means the open failed and 3 means the wait did not end
    // signalled.
    pid_t StartWaiter (const std::string& name)
    {
        // The write descriptor is copied into the lambda by value for the child to use.
        const int out = pipeFds[1];
        return qztest::ForkChild (
            [out, name]
            {
                auto e = NamedEvent::Open (name);
                if (!e)
                    return 2;
                (void) !::write (out, "r", 1);
                if (e->Wait (20000) != WaitResult::Signalled)
                    return 3;
                (void) !::write (out, "w", 1);
                return 0;
            });
    }

    // The next report; 0 when none comes (a child failed) within a generous bound.
    char ReadReport()
    {
        char c = 0;
        // Waits up to 20 s; a timeout or a failed read gives 0, which no child ever sends.
        return ReportArrivesWithin (20000) && ::read (pipeFds[0], &c, 1) == 1 ? c : 0;
    }

    // True when a report arrives within the window (used only to show that none comes).
    bool ReportArrivesWithin (int ms)
    {
        pollfd p{pipeFds[0], POLLIN, 0};
        // poll with a timeout in ms; any returned event, including hangup, counts as an arrival.
        return ::poll (&p, 1, ms) > 0;
    }
};
} // namespace

TEST_F (NamedEventTest, AutoResetWakesOneWaiterPerSetAndKeepsAtMostOnePendingSignal)
{
    NamedEvent::CreateInfo info;
    // existed is false, so this call created the event rather than opening one that was already
    // there.
    auto event = NamedEvent::Create (kEvent, EventReset::Auto, &info);
    ASSERT_TRUE (event);
    EXPECT_FALSE (info.existed);

    pid_t a = StartWaiter (kEvent);
    pid_t b = StartWaiter (kEvent);
    ASSERT_EQ (ReadReport(), 'r');
    // 'r' is written just before Wait, so a child may not be waiting yet when Set is called; an
    // auto-reset event keeps the signal pending, so one of them still wakes.
    ASSERT_EQ (ReadReport(), 'r');

    ASSERT_TRUE (event->Set());
    EXPECT_EQ (ReadReport(), 'w');
    // 300 ms of silence shows that the single Set released only one waiter.
    EXPECT_FALSE (ReportArrivesWithin (300)) << "one set woke both waiters";
    ASSERT_TRUE (event->Set());
    EXPECT_EQ (ReadReport(), 'w');
    EXPECT_EQ (qztest::WaitForExit (a), 0);
    EXPECT_EQ (qztest::WaitForExit (b), 0);

    // Five Sets with nobody waiting leave a single pending signal: the third child's Wait(0) takes
    // it and its Wait(50) must then time out, and exit code 4 means more than one was pending.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (event->Set());
    // Another process sees exactly one pending signal.
    pid_t third = qztest::ForkChild (
        []
        {
            auto e = NamedEvent::Open (kEvent);
            if (!e)
                return 2;
            if (e->Wait (0) != WaitResult::Signalled)
                return 3;
            return e->Wait (50) == WaitResult::TimedOut ? 0 : 4;
        });
    EXPECT_EQ (qztest::WaitForExit (third), 0);
}

TEST_F (NamedEventTest, QuickSetsReleaseEveryWaiterEvenAfterAWaiterWasKilled)
{
    // The service sets a session's close event five times in a row for the tray and the
    // background program waiting on it; a third waiter killed while it waited must not matter.
    auto event = NamedEvent::Create (kEvent, EventReset::Auto);
    ASSERT_TRUE (event);
    // The waiter to be killed reports before the other two are started.
    pid_t killed = StartWaiter (kEvent);
    ASSERT_EQ (ReadReport(), 'r');
    pid_t a = StartWaiter (kEvent);
    pid_t b = StartWaiter (kEvent);
    ASSERT_EQ (ReadReport(), 'r');
    ASSERT_EQ (ReadReport(), 'r');
    // All three inside their wait (asleep on its futex) before one is killed.
    for (pid_t waiter : {killed, a, b})
        ASSERT_TRUE (qztest::WaitUntil (
            [waiter] { return qztest::ThreadSyscall (qztest::ProcFolder (waiter)) == SYS_futex; }, 10000));
    ::kill (killed, SIGKILL);
    // The killed waiter is reaped so that it is gone before any Set.
    qztest::WaitForExit (killed);

    // Two live waiters must both be released by five quick Sets; a set must not be lost to the
    // dead waiter.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (event->Set());
    EXPECT_EQ (ReadReport(), 'w');
    EXPECT_EQ (ReadReport(), 'w');
    EXPECT_EQ (qztest::WaitForExit (a), 0);
    EXPECT_EQ (qztest::WaitForExit (b), 0);
}

TEST_F (NamedEventTest, ManualResetWakesAllWaitersAndStaysSetUntilReset)
{
    // A manual-reset event stays signalled after a Set until Reset is called.
    auto event = NamedEvent::Create (kEvent, EventReset::Manual);
    ASSERT_TRUE (event);
    pid_t a = StartWaiter (kEvent);
    pid_t b = StartWaiter (kEvent);
    ASSERT_EQ (ReadReport(), 'r');
    ASSERT_EQ (ReadReport(), 'r');

    ASSERT_TRUE (event->Set());
    EXPECT_EQ (ReadReport(), 'w');
    EXPECT_EQ (ReadReport(), 'w');
    EXPECT_EQ (qztest::WaitForExit (a), 0);
    EXPECT_EQ (qztest::WaitForExit (b), 0);

    // Waiting on a manual-reset event does not consume its signal, so two Wait(0) calls both
    // succeed.
    EXPECT_EQ (event->Wait (0), WaitResult::Signalled);
    EXPECT_EQ (event->Wait (0), WaitResult::Signalled);
    ASSERT_TRUE (event->Reset());
    EXPECT_EQ (event->Wait (0), WaitResult::TimedOut);
}

TEST_F (NamedEventTest, PulseWakesTheWaitersAndLeavesTheEventUnsignalled)
{
    auto event = NamedEvent::Create (kEvent, EventReset::Manual);
    ASSERT_TRUE (event);
    pid_t a = StartWaiter (kEvent);
    pid_t b = StartWaiter (kEvent);
    ASSERT_EQ (ReadReport(), 'r');
    ASSERT_EQ (ReadReport(), 'r');

    // A pulse reaches only processes already waiting; repeat until both have seen one.
    int woken = 0;
    // A pulse sent before a child has entered its wait is lost, so pulses are repeated, listening
    // 50 ms after each, up to 400 times until both 'w' reports have come.
    for (int pulses = 0; woken < 2 && pulses < 400; ++pulses)
    {
        ASSERT_TRUE (event->Pulse());
        while (woken < 2 && ReportArrivesWithin (50))
            woken += ReadReport() == 'w' ? 1 : 0;
    }
    EXPECT_EQ (woken, 2);
    EXPECT_EQ (qztest::WaitForExit (a), 0);
    EXPECT_EQ (qztest::WaitForExit (b), 0);
    // After pulses the event is left unsignalled.
    EXPECT_EQ (event->Wait (0), WaitResult::TimedOut);
}

TEST_F (NamedEventTest, OpenFailsWhileNobodyHoldsTheEvent)
{
    int error = 0;
    // Opening a name that nobody created fails and sets error to a nonzero value.
    EXPECT_FALSE (NamedEvent::Open (kEvent, &error));
    EXPECT_NE (error, 0);

    {
        auto event = NamedEvent::Create (kEvent, EventReset::Auto);
        ASSERT_TRUE (event);
        NamedEvent::CreateInfo info;
        // Creating a name that already exists succeeds and reports existed as true.
        auto second = NamedEvent::Create (kEvent, EventReset::Auto, &info);
        ASSERT_TRUE (second);
        EXPECT_TRUE (info.existed);
        EXPECT_TRUE (NamedEvent::Open (kEvent));
    }
    // Both handles closed at the end of the scope, so the event no longer exists.
    EXPECT_FALSE (NamedEvent::Open (kEvent)) << "the last handle closed, the event must be gone";

    // A holder killed outright holds nothing: open fails, and a new event starts unsignalled.
    const int out = pipeFds[1];
    // The holder creates and sets the event, reports, then pauses until it is killed.
    pid_t holder = qztest::ForkChild (
        [out]
        {
            auto e = NamedEvent::Create (kEvent, EventReset::Manual);
            if (!e || !e->Set())
                return 2;
            (void) !::write (out, "r", 1);
            ::pause();
            return 0;
        });
    ASSERT_EQ (ReadReport(), 'r');
    EXPECT_TRUE (NamedEvent::Open (kEvent));
    ::kill (holder, SIGKILL);
    qztest::WaitForExit (holder);
    // After the holder is killed the name cannot be opened, and a new event with it starts
    // unsignalled with existed false, so nothing of the old set state carries over.
    EXPECT_FALSE (NamedEvent::Open (kEvent));
    NamedEvent::CreateInfo info;
    auto fresh = NamedEvent::Create (kEvent, EventReset::Manual, &info);
    ASSERT_TRUE (fresh);
    EXPECT_FALSE (info.existed);
    EXPECT_EQ (fresh->Wait (0), WaitResult::TimedOut);
}

// Holders that leave at the same moment still leave no file: one of them is the last.
TEST_F (NamedEventTest, HoldersLeavingTogetherRemoveTheEventFile)
{
    // Lists the files under the runtime sarvik folder whose names begin with "ev-".
    const auto eventFiles = [this]
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator (runtime + "/sarvik"))
            if (entry.path().filename().string().rfind ("ev-", 0) == 0)
                names.push_back (entry.path().filename().string());
        return names;
    };
    constexpr int kHolders = 6;
    // Many rounds are run to give the race between holders closing at once a chance to show.
    for (int round = 0; round < 100; ++round)
    {
        auto made = NamedEvent::Create (kEvent, EventReset::Manual);
        ASSERT_TRUE (made);
        std::vector<std::unique_ptr<NamedEvent>> holders (kHolders);
        for (auto& h : holders)
        {
            h = NamedEvent::Open (kEvent);
            ASSERT_TRUE (h);
        }
        // The creator's handle is dropped first, so the six opened handles are the last ones left.
        made.reset();
        std::atomic<int> ready{0};
        std::vector<std::thread> leavers;
        for (auto& h : holders)
            leavers.emplace_back (
                [&ready, &h]
                {
                    // Each thread counts itself and spins until all six are ready, so the resets
                    // happen as close together as the threads allow.
                    ready++;
                    while (ready.load() < kHolders)
                        std::this_thread::yield();
                    h.reset();
                });
        for (auto& t : leavers)
            t.join();
        ASSERT_EQ (eventFiles(), std::vector<std::string>()) << "round " << round;
    }
}

// A waiter for an event nobody made yet is woken by its making (it does not look again and again),
// and one for an event that exists opens it at once.
TEST_F (NamedEventTest, OpenWhenMadeOpensTheEventOnceItIsMade)
{
    // The detached thread shares this state through a shared_ptr, which keeps it alive even if the
    // test ends first.
    struct Waiter
    {
        std::atomic<pid_t> thread{0};
        std::atomic<bool> opened{false};
        std::unique_ptr<NamedEvent> event;
    };
    auto waiter = std::make_shared<Waiter>();
    std::thread (
        [waiter]
        {
            // The thread records its own id so that its current system call can be read from
            // /proc/self/task/<tid>.
            waiter->thread = static_cast<pid_t> (::syscall (SYS_gettid));
            waiter->event = NamedEvent::OpenWhenMade (kEvent);
            waiter->opened = true;
        })
        .detach(); // a fault would leave it waiting: the process ends with the suite
    // Asleep in its wait for the making (a poll), not looking again and again.
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            const auto call = qztest::ThreadSyscall ("/proc/self/task/" + std::to_string (waiter->thread.load()));
            // A nonzero id and a poll or ppoll call show the thread is blocked in its wait rather
            // than spinning.
            return waiter->thread.load() != 0 && (call == SYS_poll || call == SYS_ppoll);
        },
        10000));
    EXPECT_FALSE (waiter->opened.load()) << "nobody made it yet";

    auto made = NamedEvent::Create (kEvent, EventReset::Manual);
    ASSERT_NE (made, nullptr);
    // Polls every 10 ms for up to 5 s until the waiter has opened the event.
    for (int waited = 0; waited < 5000 && !waiter->opened.load(); waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    ASSERT_TRUE (waiter->opened.load());
    ASSERT_NE (waiter->event, nullptr);
    ASSERT_TRUE (made->Set());
    // A Set through the creator's handle is seen by the waiter's handle, showing that both refer
    // to one event.
    EXPECT_EQ (waiter->event->Wait (0), WaitResult::Signalled) << "the same event";

    auto again = NamedEvent::OpenWhenMade (kEvent);
    ASSERT_NE (again, nullptr);
    // The event already exists and is a manual-reset event still signalled from the Set above, so
    // the new handle sees the signal at once.
    EXPECT_EQ (again->Wait (0), WaitResult::Signalled);
}

TEST_F (NamedEventTest, GlobalAndLocalNamesAreDifferentEvents)
{
    auto local = NamedEvent::Create ("Local\\X", EventReset::Manual);
    ASSERT_TRUE (local);
    EXPECT_FALSE (NamedEvent::Open ("Global\\X"));
    EXPECT_TRUE (NamedEvent::Open ("X")) << "no prefix means Local";
}

TEST_F (NamedEventTest, MutexIsFreeAgainAfterItsHolderIsKilled)
{
    const std::string name = "Local\\85975A48-0127-4064-96DA-CDA15EB0128C";
    const int out = pipeFds[1];
    // The child creates and owns the mutex, reports, then pauses until it is killed.
    pid_t holder = qztest::ForkChild (
        [out, name]
        {
            NamedMutex m;
            if (m.CreateOwned (name) != NamedMutex::Result::Created)
                return 2;
            (void) !::write (out, "r", 1);
            ::pause();
            return 0;
        });
    ASSERT_EQ (ReadReport(), 'r');
    NamedMutex mine;
    // While the holder lives, the name already exists and this process does not own the mutex.
    EXPECT_EQ (mine.CreateOwned (name), NamedMutex::Result::AlreadyExists);
    EXPECT_FALSE (mine.IsOwned());
    ::kill (holder, SIGKILL);
    qztest::WaitForExit (holder);
    // Once the holder is killed, its ownership is gone and a new CreateOwned creates and owns the
    // mutex.
    EXPECT_EQ (mine.CreateOwned (name), NamedMutex::Result::Created);
    EXPECT_TRUE (mine.IsOwned());
}

TEST_F (NamedEventTest, UserLockExcludesOtherProcessesAndIsRecursiveForItsHolder)
{
    UserLock lock ("945F78F1-523C-4C3F-BB99-9A920E791221");
    ASSERT_TRUE (lock.Enter());
    // The holder enters a second time without waiting, which raises its hold count to two.
    ASSERT_TRUE (lock.Enter (0)) << "the holder may enter again";

    // A child tries to enter with a 100 ms timeout and exits 0 if it got in and 1 if it did not.
    auto tryFromChild = []
    {
        return qztest::WaitForExit (qztest::ForkChild (
            []
            {
                UserLock other ("945F78F1-523C-4C3F-BB99-9A920E791221");
                return other.Enter (100) ? 0 : 1;
            }));
    };
    EXPECT_EQ (tryFromChild(), 1);
    lock.Exit();
    // The lock was entered twice, so after one Exit it is still held against other processes.
    EXPECT_EQ (tryFromChild(), 1) << "still held once";
    lock.Exit();
    EXPECT_EQ (tryFromChild(), 0);
}
