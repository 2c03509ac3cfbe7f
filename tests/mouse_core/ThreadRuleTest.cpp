// The rule the code asserts: a call that waits on the mouse or the network, made on the message
// thread, ends the suite (QZ_THREAD_RULE=abort, set by the test main) with a line naming it; the
// same call on the device worker or another thread goes through.
#include <Common/Interface/InterfaceFont.h>
#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/HttpDownload.h>
#include <Common/Platform/UserLock.h>
#include <Common/Platform/WaitRule.h>
#include <Common/System/MessageThreadRule.h>
#include <Common/System/WorkAhead.h>

#include "MessagePump.h"
#include "SimBus.h"
#include "TestHooks.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace
{
struct WaitingCall
{
    const char* name;
    std::function<void()> call;
};

// Work ahead that is not done when it is taken: done once the gate opens, which happens at once
// off the message thread. On the message thread it opens only after 2 s (time passing is the
// point: a Take that does not stop there returns then, and the death test fails rather than
// hangs).
void TakeWorkNotDone()
{
    std::promise<void> gate;
    zov::WorkAhead<int> ahead;
    ahead.Start ("held work",
                 [opened = gate.get_future().share()]
                 {
                     opened.wait();
                     return 1;
                 });
    const auto openAfter = std::chrono::milliseconds (zov::platform::IsNoWaitThread() ? 2000 : 0);
    std::thread opener (
        [&gate, openAfter]
        {
            std::this_thread::sleep_for (openAfter);
            gate.set_value();
        });
    ahead.Take ([] { return 0; });
    opener.join();
}

// An empty path, a closed loopback port, the simulated bus with nothing plugged in, a font load
// never started and a settings lock nobody else holds: each call returns at once after the check.
std::vector<WaitingCall> WaitingCalls()
{
    const zov::SarvikMouseInfo noMouse;
    return {
        // The manager's start (its first enumeration) and its end.
        {"StartDeviceMonitoring",
         []
         {
             zov::SarvikMouseManager::GetInstance();
             zov::SarvikMouseManager::DeleteInstance();
         }},
        {"MouseWork::Call",
         []
         {
             zov::MouseWork work;
             work.Call<int> (0, [] { return 1; });
         }},
        {"WaitForInterfaceFont", [] { zov::sarvik::WaitForInterfaceFont(); }},
        {"WorkAhead::Take", TakeWorkNotDone},
        {"UserLock::Enter",
         []
         {
             zov::platform::UserLock lock ("thread rule");
             zov::platform::ScopedUserLock held (lock);
         }},
        {"ReadBatteryLevel", [] { zov::sarvik::ReadBatteryLevel ({}); }},
        {"SetDpi", [noMouse] { zov::sarvik::SetDpi (noMouse, 1, nullptr); }},
        {"GetButtonInfo", [] { zov::SarvikMouseManager::GetButtonInfo ({}); }},
        {"ResetToFactory", [] { zov::sarvik::ResetToFactory ({}); }},
        {"HttpGetToMemory",
         []
         {
             std::string body;
             zov::platform::HttpGetToMemory ("http://127.0.0.1:1/", body, zov::platform::HttpLimits::Manifest());
         }},
    };
}

class ThreadRuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET (death_test_style, "threadsafe");
        // The manager's start lists the simulated bus, never the machine's devices.
        qzmou::test::RecreateLibraryObject();
        qzmou::test::InstallBackend ([bus = bus] { return bus->CreateBackend(); });
    }

    void TearDown() override { qzmou::test::InstallBackend (nullptr); }

    std::shared_ptr<qzmou::sim::SimBus> bus = qzmou::sim::SimBus::Create();
};

TEST_F (ThreadRuleTest, TheSuitesAbortOnABrokenRule)
{
    EXPECT_TRUE (zov::platform::WaitRuleAborts());
}

TEST_F (ThreadRuleTest, ACallThatWaitsOnTheMessageThreadAbortsNamingIt)
{
    for (const auto& c : WaitingCalls())
    {
        SCOPED_TRACE (c.name);
        EXPECT_DEATH (
            {
                juce::ScopedJuceInitialiser_GUI toolkit;
                c.call();
            },
            std::string ("Thread rule broken: ") + c.name + " called on a message thread");
    }
}

// The manager made off the message thread ends only off it too.
TEST_F (ThreadRuleTest, TheManagersEndOnTheMessageThreadAbortsNamingIt)
{
    EXPECT_DEATH (
        {
            std::thread ([] { zov::SarvikMouseManager::GetInstance(); }).join();
            juce::ScopedJuceInitialiser_GUI toolkit;
            zov::SarvikMouseManager::DeleteInstance();
        },
        "Thread rule broken: ~SarvikMouseManager called on a message thread");
}

// A program's shutdown, once its loop has ended, ends its threads on its main thread.
TEST_F (ThreadRuleTest, AfterTheMessageLoopEndedTheMainThreadMayWait)
{
    EXPECT_EXIT (
        {
            juce::ScopedJuceInitialiser_GUI toolkit;
            zov::MessageLoopEnded();
            for (const auto& c : WaitingCalls())
                c.call();
            std::exit (0);
        },
        testing::ExitedWithCode (0), "");
}

// What the message thread may do with them: take work ahead once it is done (told by message),
// and try the settings lock without waiting (held elsewhere, it is not had).
TEST_F (ThreadRuleTest, TheMessageThreadTakesWorkDoneAndTriesALock)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    zov::WorkAhead<int> ahead;
    ASSERT_TRUE (ahead.Start ("work ahead", [] { return 7; }));
    bool told = false;
    ahead.WhenDone ([&told] { told = true; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&told] { return told; }, 20000));
    EXPECT_EQ (ahead.Take ([] { return 0; }), 7);

    zov::platform::UserLock lock ("thread rule");
    EXPECT_EQ (zov::platform::LockWaitHere(), 0);
    {
        zov::platform::ScopedUserLock held (lock, zov::platform::LockWaitHere());
        EXPECT_TRUE (held.IsLocked());
    }
    std::promise<void> release;
    std::promise<void> taken;
    std::thread holder (
        [&]
        {
            zov::platform::UserLock other ("thread rule");
            zov::platform::ScopedUserLock held (other);
            taken.set_value();
            release.get_future().wait();
        });
    taken.get_future().wait();
    EXPECT_FALSE (zov::platform::ScopedUserLock (lock, zov::platform::LockWaitHere()).IsLocked());
    release.set_value();
    holder.join();
}

TEST_F (ThreadRuleTest, TheSameCallsOnTheWorkerOrAnotherThreadGoThrough)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    zov::MouseWork work;
    for (const auto& c : WaitingCalls())
        ASSERT_TRUE (work.Post (c.call));
    EXPECT_TRUE (work.WaitUntilIdle (20000));
    std::thread other (
        []
        {
            for (const auto& c : WaitingCalls())
                c.call();
        });
    other.join();
}
} // namespace
