// The device-work thread: jobs in order on one named thread, results on the message thread only
// for a client that still exists, a page's busy mark, a stalled job that leaves the message
// thread free, a stop that waits for the running job without killing it, and the gate that lets
// a firmware update own the mouse.
#include "MessagePump.h"
#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseWork.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using zov::MouseWork;
using zov::MouseWorkClient;

// A gate a job waits at until the test opens it: the stand-in for a mouse that does not answer.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard (lock);
        open = true;
        changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> guard (lock);
        waiting = true;
        changed.notify_all();
        changed.wait (guard, [this] { return open; });
    }
    bool WaitUntilWaiting (int timeoutMs)
    {
        std::unique_lock<std::mutex> guard (lock);
        return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return waiting; });
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    bool waiting = false;
};

class MouseWorkTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    static void TearDownTestSuite() { juce.reset(); }

    // How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
    static constexpr int kWaitMs = 5000;

    static std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
std::unique_ptr<juce::ScopedJuceInitialiser_GUI> MouseWorkTest::juce;

TEST_F (MouseWorkTest, JobsOfSeveralPagesRunInOrderOnOneNamedThreadAndResultsComeBackInOrder)
{
    MouseWork work;
    MouseWorkClient dpiPage (work), ratePage (work);
    std::mutex lock;
    std::vector<std::string> ran;
    std::vector<std::string> threadNames;
    std::vector<std::string> handed;
    std::vector<bool> handedOnMessageThread;

    auto job = [&] (std::string name)
    {
        return std::function<std::string()> (
            [&, name]
            {
                std::lock_guard<std::mutex> guard (lock);
                ran.push_back (name);
                threadNames.push_back (zov::GetThreadName().toStdString());
                return name + " done";
            });
    };
    auto done = [&] (std::string result)
    {
        handed.push_back (result);
        handedOnMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    };
    ASSERT_TRUE (dpiPage.Run<std::string> (job ("dpi 1600"), done));
    ASSERT_TRUE (ratePage.Run<std::string> (job ("rate 250"), done));
    ASSERT_TRUE (dpiPage.Run<std::string> (job ("dpi 800"), done));

    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return handed.size() == 3; }, kWaitMs));
    EXPECT_EQ (ran, (std::vector<std::string>{"dpi 1600", "rate 250", "dpi 800"}));
    EXPECT_EQ (threadNames, (std::vector<std::string>{"MouseWork", "MouseWork", "MouseWork"}));
    EXPECT_EQ (handed, (std::vector<std::string>{"dpi 1600 done", "rate 250 done", "dpi 800 done"}));
    EXPECT_EQ (handedOnMessageThread, (std::vector<bool>{true, true, true}));
    EXPECT_FALSE (dpiPage.IsBusy());
    EXPECT_FALSE (ratePage.IsBusy());
}

TEST_F (MouseWorkTest, APageIsBusyUntilItsLastResultIsHandedBackAndAClosedPageGetsNothing)
{
    MouseWork work;
    Gate gate;
    std::vector<bool> busyChanges;
    int handedToClosedPage = 0;
    bool jobOfClosedPageRan = false;

    auto page = std::make_unique<MouseWorkClient> (work);
    page->onBusyChanged = [&] (bool busy) { busyChanges.push_back (busy); };
    ASSERT_TRUE (page->Run ([&] { gate.Wait(); }, [] {}));
    ASSERT_TRUE (page->Run ([] {}, [] {}));
    EXPECT_TRUE (page->IsBusy());
    ASSERT_TRUE (gate.WaitUntilWaiting (5000));
    gate.Open();
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return !page->IsBusy(); }, kWaitMs));
    EXPECT_EQ (busyChanges, (std::vector<bool>{true, false})) << "one mark for the whole run of jobs";

    // Closed while its job runs: the job still runs (the mouse gets what was sent), the page
    // hears nothing.
    Gate second;
    ASSERT_TRUE (page->Run (
        [&]
        {
            second.Wait();
            jobOfClosedPageRan = true;
        },
        [&] { ++handedToClosedPage; }));
    ASSERT_TRUE (second.WaitUntilWaiting (5000));
    page.reset();
    second.Open();
    ASSERT_TRUE (work.WaitUntilIdle (5000));
    MouseWorkClient other (work);
    bool otherHanded = false;
    ASSERT_TRUE (other.Run ([] {}, [&] { otherHanded = true; }));
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return otherHanded; },
                                                kWaitMs)); // results are in order: the closed page's came first
    EXPECT_TRUE (jobOfClosedPageRan);
    EXPECT_EQ (handedToClosedPage, 0);
}

// The user waits on the actions they started, from the job until its result has been handed
// over (the box that tells of it opens in the result), over a chain of them as one wait, and not
// on reads or quiet retries; a page that goes takes its waits with it.
TEST_F (MouseWorkTest, TheUserWaitsOnTheirActionsUntilTheResultIsHandedOverOrThePageGoes)
{
    MouseWork work;
    int changes = 0;
    const auto key = work.AddUserWaitListener ([&] { ++changes; });
    MouseWorkClient page (work);

    Gate read, retry;
    ASSERT_TRUE (page.Read<int> (
        [&]
        {
            read.Wait();
            return 1;
        },
        [] (int) {}));
    ASSERT_TRUE (page.Run ([&] { retry.Wait(); }, [] {}));
    EXPECT_EQ (work.UserWaits(), 0) << "reads and quiet retries";
    read.Open();
    retry.Open();

    Gate first, second;
    int waitsInResult = -1;
    bool chainDone = false;
    ASSERT_TRUE (page.RunForUser<int> (
        [&]
        {
            first.Wait();
            return 1;
        },
        [&] (int)
        {
            // The next step of the same action, queued by the first one's result.
            page.RunForUser<int> (
                [&]
                {
                    second.Wait();
                    return 2;
                },
                [&] (int)
                {
                    waitsInResult = work.UserWaits();
                    chainDone = true;
                });
        }));
    EXPECT_EQ (work.UserWaits(), 1);
    EXPECT_EQ (changes, 1);
    first.Open();
    // The first result queues the second step, which then waits at the silent mouse.
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return second.WaitUntilWaiting (0); }, kWaitMs));
    EXPECT_EQ (work.UserWaits(), 1);
    EXPECT_EQ (changes, 1);
    second.Open();
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return chainDone; }, kWaitMs));
    EXPECT_EQ (waitsInResult, 1) << "still waiting while the result is told";
    EXPECT_EQ (work.UserWaits(), 0);
    EXPECT_EQ (changes, 2) << "one wait for the whole chain";

    // The page goes while its action waits on a silent mouse: nobody waits any more, and the
    // job's end later changes nothing.
    auto closing = std::make_unique<MouseWorkClient> (work);
    Gate silent;
    ASSERT_TRUE (closing->RunForUser<int> (
        [&]
        {
            silent.Wait();
            return 0;
        },
        [] (int) {}));
    ASSERT_TRUE (closing->RunForUser<int> ([] { return 0; }, [] (int) {}));
    EXPECT_EQ (work.UserWaits(), 2);
    closing.reset();
    EXPECT_EQ (work.UserWaits(), 0);
    EXPECT_EQ (changes, 4);
    silent.Open();
    ASSERT_TRUE (work.WaitUntilIdle (5000));
    bool after = false; // handed over behind what the closed page's jobs handed back
    ASSERT_TRUE (work.PostResult ([&] { after = true; }));
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return after; }, kWaitMs));
    EXPECT_EQ (work.UserWaits(), 0);
    EXPECT_EQ (changes, 4);
    work.RemoveUserWaitListener (key);
}

TEST_F (MouseWorkTest, AStalledJobLeavesTheMessageThreadAnswering)
{
    MouseWork work;
    MouseWorkClient page (work);
    Gate mouse;
    bool handed = false;
    ASSERT_TRUE (page.Run ([&] { mouse.Wait(); }, [&] { handed = true; }));
    ASSERT_TRUE (mouse.WaitUntilWaiting (5000));

    bool answered = false;
    juce::MessageManager::callAsync ([&] { answered = true; });
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return answered; }, kWaitMs));
    EXPECT_TRUE (page.IsBusy());
    EXPECT_FALSE (handed);

    mouse.Open();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return handed; }, kWaitMs));
    EXPECT_FALSE (page.IsBusy());
}

TEST_F (MouseWorkTest, AFailingJobHandsBackADefaultResultAndFreesThePage)
{
    MouseWork work;
    MouseWorkClient page (work);
    int result = -1;
    bool handed = false;
    ASSERT_TRUE (page.Run<int> ([]() -> int { throw std::runtime_error ("device gone"); },
                                [&] (int value)
                                {
                                    result = value;
                                    handed = true;
                                }));
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return handed; }, kWaitMs));
    EXPECT_EQ (result, 0);
    EXPECT_FALSE (page.IsBusy());
}

TEST_F (MouseWorkTest, StopWaitsForTheRunningJobDropsTheQueuedOnesAndRefusesNewOnes)
{
    MouseWork work;
    MouseWorkClient page (work);
    Gate mouse;
    std::atomic<bool> runningJobFinished{false};
    std::atomic<bool> queuedJobRan{false};
    ASSERT_TRUE (page.Run (
        [&]
        {
            mouse.Wait();
            runningJobFinished = true;
        },
        [] {}));
    ASSERT_TRUE (page.Run ([&] { queuedJobRan = true; }, [] {}));
    ASSERT_TRUE (mouse.WaitUntilWaiting (5000));

    // The stop waits for the job; the job ends when the mouse answers.
    std::atomic<bool> finishedWhenStopReturned{false};
    std::thread stopper (
        [&]
        {
            work.Stop();
            finishedWhenStopReturned = runningJobFinished.load();
        });
    // Once the stop has begun the worker refuses jobs (a job taken before that is dropped).
    bool refused = false;
    for (int i = 0; i < 5000 && !refused; ++i)
    {
        refused = !work.Post ([&] { queuedJobRan = true; });
        if (!refused)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (refused);
    mouse.Open();
    stopper.join();
    EXPECT_TRUE (finishedWhenStopReturned.load());
    EXPECT_FALSE (queuedJobRan.load());

    bool refusedRan = false;
    EXPECT_FALSE (page.Run ([&] { refusedRan = true; }, [&] { refusedRan = true; }));
    work.Stop();                      // twice is harmless
    qztest::DispatchMessagesFor (50); // a period: a refused job's result would come in it
    EXPECT_FALSE (refusedRan);
}
} // namespace

namespace
{
TEST_F (MouseWorkTest, AClientThatGoesTakesItsQueuedReadsWithItButLeavesItsWritesToRun)
{
    MouseWork work;
    Gate gate;
    std::atomic<int> reads{0};
    std::atomic<bool> wrote{false};
    ASSERT_TRUE (work.Post ([&] { gate.Wait(); }));
    ASSERT_TRUE (gate.WaitUntilWaiting (5000));
    {
        MouseWorkClient closedPage (work);
        ASSERT_TRUE (closedPage.Read<int> ([&] { return ++reads; }, {}));
        ASSERT_TRUE (closedPage.Run ([&] { wrote = true; }, {}));
        ASSERT_TRUE (closedPage.Read<int> ([&] { return ++reads; }, {}));
    }
    MouseWorkClient openPage (work);
    std::optional<int> handed;
    ASSERT_TRUE (openPage.Read<int> ([&] { return ++reads; }, [&] (int n) { handed = n; }));
    gate.Open();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return handed.has_value(); }, kWaitMs));
    EXPECT_TRUE (wrote);
    EXPECT_EQ (handed, 1); // the open page's read alone ran
    EXPECT_EQ (reads.load(), 1);
}
} // namespace

// The gate: a firmware update owns the mouse. Its jobs wait for the page job already running and
// then run alone; the page jobs posted meanwhile wait and run after it in their order; the page
// reports busy for the whole update, and a factory reset cannot start until the update ended
// (nor the other way round).
TEST_F (MouseWorkTest, AFlashRunsAloneAndThePagesJobsRunAfterItInOrder)
{
    using zov::MouseTask;
    MouseWork work;
    MouseWorkClient page (work);
    std::vector<bool> busyChanges;
    page.onBusyChanged = [&] (bool busy) { busyChanges.push_back (busy); };
    std::mutex lock;
    std::vector<std::string> ran;
    auto note = [&] (const std::string& what)
    {
        std::lock_guard<std::mutex> guard (lock);
        ran.push_back (what);
    };
    auto ranSoFar = [&]
    {
        std::lock_guard<std::mutex> guard (lock);
        return ran;
    };

    Gate stalled;
    ASSERT_TRUE (page.Run (
        [&]
        {
            stalled.Wait();
            note ("page write under way");
        },
        [] {}));
    ASSERT_TRUE (stalled.WaitUntilWaiting (5000));

    auto flash = work.Gate().Take (MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    EXPECT_TRUE (work.Gate().RefusesPages());
    EXPECT_EQ (work.Gate().Take (MouseTask::FactoryReset), nullptr) << "a reset during the update";
    EXPECT_EQ (work.Gate().Take (MouseTask::CableCheck), nullptr);
    ASSERT_TRUE (page.Run ([&] { note ("page read 1"); }, [] {}));
    ASSERT_TRUE (flash->Post ([&] { note ("flash start"); }));
    ASSERT_TRUE (page.Run ([&] { note ("page read 2"); }, [] {}));
    std::optional<int> version;
    std::thread verify (
        [&]
        {
            version = flash->Call<int> (
                [&]
                {
                    note ("flash verify");
                    return 106;
                });
        });
    stalled.Open();
    verify.join();
    EXPECT_EQ (version, 106);
    EXPECT_FALSE (work.WaitUntilIdle (300)) << "page jobs ran during the update";
    EXPECT_EQ (ranSoFar(), (std::vector<std::string>{"page write under way", "flash start", "flash verify"}));
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return busyChanges.size() == 1; }, kWaitMs));
    EXPECT_TRUE (page.IsBusy()) << "the page's controls wait for the whole update";

    flash.reset();
    ASSERT_TRUE (work.WaitUntilIdle (5000));
    EXPECT_EQ (ranSoFar(), (std::vector<std::string>{"page write under way", "flash start", "flash verify",
                                                     "page read 1", "page read 2"}));
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return !page.IsBusy(); }, kWaitMs));
    EXPECT_EQ (busyChanges, (std::vector<bool>{true, false}));

    // A reset owns the mouse without holding the pages: their jobs run in order with it.
    auto reset = work.Gate().Take (MouseTask::FactoryReset);
    ASSERT_NE (reset, nullptr);
    EXPECT_FALSE (work.Gate().RefusesPages());
    EXPECT_FALSE (page.IsBusy());
    EXPECT_EQ (work.Gate().Take (MouseTask::Flash), nullptr) << "an update during the reset";
    reset.reset();
    EXPECT_TRUE (work.Gate().IsFree());
}

// A call of the update's thread whose job is dropped at shutdown returns none instead of
// waiting for ever, and so does one the update gives up on while the worker is busy.
TEST_F (MouseWorkTest, AFlashCallDroppedOrGivenUpReturnsNone)
{
    MouseWork work;
    auto flash = work.Gate().Take (zov::MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    Gate stalled;
    ASSERT_TRUE (flash->Post ([&] { stalled.Wait(); }));
    ASSERT_TRUE (stalled.WaitUntilWaiting (5000));

    std::atomic<bool> giveUp{false};
    std::optional<int> givenUp = 1;
    std::thread waiting ([&] { givenUp = flash->Call<int> ([] { return 2; }, [&] { return giveUp.load(); }); });
    giveUp = true;
    waiting.join();
    EXPECT_FALSE (givenUp.has_value());

    std::optional<int> dropped = 1;
    std::thread queued ([&] { dropped = flash->Call<int> ([] { return 3; }); });
    std::thread stopper ([&] { work.Stop(); });
    // Stop drops the queued call (or refuses it, had it not been posted yet) and waits for the
    // running job.
    queued.join();
    EXPECT_FALSE (dropped.has_value());
    stalled.Open();
    stopper.join();
    std::optional<int> refused = 1;
    std::thread ([&] { refused = flash->Call<int> ([] { return 4; }); }).join(); // a call waits: never here
    EXPECT_EQ (refused, std::nullopt) << "refused after Stop";
}
