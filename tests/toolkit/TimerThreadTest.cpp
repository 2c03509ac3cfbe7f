// The toolkit's timer thread (patched, cmake/juce-patches/01-timer-thread-sleeps.patch): it sleeps
// until its first timer is due, and timers of any period still fire on time after it has slept
// long, also when they are added or restarted while it sleeps on a timer minutes away.
#include "MessagePump.h"
#include "ProcFigures.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace
{
class TimerThreadTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juce.reset(); }

    // Lets time pass with the loop running: the periods here are the point (an idle time the
    // thread sleeps through, a time measured, a timer's interval), each said where it is used.
    static void Pump (int ms) { qztest::DispatchMessagesFor (ms); }

    // Wake-ups of the toolkit's timer thread (0 before it exists).
    static long long TimerThreadRuns()
    {
        for (const auto& thread : qztest::Threads (::getpid()))
            if (thread.name == "JUCE Timer")
                return thread.runs;
        return 0;
    }

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> TimerThreadTest::juce;

// Counts its callbacks and keeps the time of the first.
class CountingTimer : public juce::Timer
{
public:
    ~CountingTimer() override { stopTimer(); }
    void Start (int periodMs)
    {
        started = juce::Time::getMillisecondCounterHiRes();
        startTimer (periodMs);
    }
    void timerCallback() override
    {
        if (calls++ == 0)
            firstAfterMs = juce::Time::getMillisecondCounterHiRes() - started;
    }
    double started = 0;
    double firstAfterMs = -1;
    int calls = 0;
};

constexpr int kMinutesMs = 10 * 60 * 1000;
constexpr int kIdleMs = 1200;
// A callback may come later than due on a loaded machine; never earlier.
constexpr double kLateSlackMs = 250;

TEST_F (TimerThreadTest, SleepsWhileThereIsNoTimerAtAll)
{
    {
        CountingTimer once;
        once.Start (1); // the thread runs, and then has no timer left
        ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return once.calls > 0; }, 5000)) << "never fired";
    }
    Pump (100); // the thread's going back to sleep shows only in its runs, measured next
    const auto before = TimerThreadRuns();
    Pump (1000); // the period measured
    EXPECT_LE (TimerThreadRuns() - before, 2);
}

TEST_F (TimerThreadTest, SleepsWhileNoTimerIsDue)
{
    CountingTimer far;
    far.Start (kMinutesMs);
    Pump (100); // the thread's taking in the new timer shows only in its runs, measured next
    const auto before = TimerThreadRuns();
    Pump (1000); // the period measured
    // It used to wake every 100 ms; now only for the stray wake-up of the pump's first message.
    EXPECT_LE (TimerThreadRuns() - before, 2);
    EXPECT_EQ (far.calls, 0);
}

TEST_F (TimerThreadTest, TimersStartedAfterALongIdleFireOnTime)
{
    // The thread sleeps on a timer minutes away while each timer of the table is started.
    CountingTimer far;
    far.Start (kMinutesMs);
    for (const int periodMs : {1, 10, 100, 1000})
    {
        SCOPED_TRACE ("period " + std::to_string (periodMs) + " ms");
        Pump (kIdleMs); // the idle time
        CountingTimer timer;
        timer.Start (periodMs);
        while (timer.calls == 0 && juce::Time::getMillisecondCounterHiRes() - timer.started < periodMs + 2000)
            Pump (1);
        ASSERT_GT (timer.calls, 0) << "never fired";
        EXPECT_GE (timer.firstAfterMs, periodMs - 1.0) << "fired early: counted from before the idle time";
        EXPECT_LE (timer.firstAfterMs, periodMs + kLateSlackMs);
    }
    EXPECT_EQ (far.calls, 0);
}

TEST_F (TimerThreadTest, ATimerRestartedAfterALongIdleCountsFromTheRestart)
{
    CountingTimer timer;
    timer.Start (60 * 1000);
    Pump (kIdleMs); // the idle time
    timer.Start (300);
    while (timer.calls == 0 && juce::Time::getMillisecondCounterHiRes() - timer.started < 3000)
        Pump (1);
    ASSERT_GT (timer.calls, 0);
    EXPECT_GE (timer.firstAfterMs, 299.0);
    EXPECT_LE (timer.firstAfterMs, 300 + kLateSlackMs);
}

TEST_F (TimerThreadTest, APeriodicTimerKeepsItsRateAfterALongIdle)
{
    Pump (kIdleMs); // the idle time
    CountingTimer timer;
    timer.Start (20);
    Pump (1000); // the period its callbacks are counted in
    timer.stopTimer();
    // 50 due; a loaded machine may drop some, none may come twice.
    EXPECT_GE (timer.calls, 25);
    EXPECT_LE (timer.calls, 51);
}

TEST_F (TimerThreadTest, TheApproximateMillisecondCounterIsCurrentAfterALongIdle)
{
    CountingTimer far;
    far.Start (kMinutesMs);
    Pump (kIdleMs); // the idle time
    const auto approximate = juce::Time::getApproximateMillisecondCounter();
    const auto exact = juce::Time::getMillisecondCounter();
    EXPECT_LE (exact - approximate, 2u);
}
} // namespace

// The image cache (cmake/juce-patches/08-image-cache-purge-stops.patch): its purge stops while
// every image it holds is in use elsewhere, and still drops an image that was let go.
TEST_F (TimerThreadTest, TheImageCacheSleepsWhileItsImagesAreHeldAndPurgesThoseLetGo)
{
    juce::ImageCache::setCacheTimeout (100);
    constexpr juce::int64 kHeldKey = 0x7E57'0001, kLetGoKey = 0x7E57'0002;
    auto held = juce::Image (juce::Image::ARGB, 4, 4, true);
    juce::ImageCache::addImageToCache (held, kHeldKey);
    juce::ImageCache::addImageToCache (juce::Image (juce::Image::ARGB, 4, 4, true), kLetGoKey);
    // The cache's timer intervals must pass: a look meanwhile would be a use, which moves its purge.
    Pump (2600); // the first purge, 2 s after the addition
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (kLetGoKey).isValid()) << "purged as before";
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (kHeldKey).isValid());

    Pump (2600); // the lookups' purge finds every image held and stops
    const auto before = TimerThreadRuns();
    Pump (4500); // the period measured: it used to look every 2 s
    EXPECT_LE (TimerThreadRuns() - before, 2) << "nothing to purge: the cache's timer sleeps";

    held = {}; // let go while the cache sits unused: purged after its next use
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (0x7E57'0003).isValid());
    Pump (2600); // the purge that use woke, 2 s on
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (kHeldKey).isValid());
    juce::ImageCache::setCacheTimeout (5000);
}
