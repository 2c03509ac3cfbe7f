// The rule the code asserts: a call that waits on the mouse or the network, made on the message
// thread, ends the suite (QZ_THREAD_RULE=abort, set by the test main) with a line naming it; the
// same call on the device worker or another thread goes through.
#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/HttpDownload.h>
#include <Common/Platform/WaitRule.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <thread>

namespace
{
struct WaitingCall
{
    const char* name;
    std::function<void()> call;
};

// An empty path and a closed loopback port: each call returns at once after the check.
std::vector<WaitingCall> WaitingCalls()
{
    const zov::SarvikMouseInfo noMouse;
    return {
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
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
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
