// The device worker at shutdown, with a job stuck at a mouse that stopped answering: it stops
// within its bound, says what it abandoned, drops the queued jobs, and the stuck call returns
// later into nothing freed.
#include "CoreDeviceFixture.h"
#include "HeldMouse.h"

#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseWork.h>

#include <juce_events/juce_events.h>

namespace mousecoretest
{
namespace
{
class WorkerShutdownTest : public CoreDeviceTest
{
};

TEST_F (WorkerShutdownTest, AJobStuckAtASilentMouseIsAbandonedWithinTheBoundAndReturnsIntoNothingFreed)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    LogCapture log;
    auto mouse = StartWith (SimKind::Cable);
    HeldMouse held (*mouse);
    auto work = std::make_unique<zov::MouseWork>();
    auto stuckReturned = std::make_shared<std::atomic<bool>> (false);
    auto queuedRan = std::make_shared<std::atomic<bool>> (false);
    const auto stuckDevice = device;
    ASSERT_TRUE (work->Post (
        [stuckDevice, stuckReturned]
        {
            zov::sarvik::ReadDeviceLighting (stuckDevice);
            *stuckReturned = true;
        }));
    ASSERT_TRUE (held.WaitForACommand());
    bool handedBack = false;
    {
        zov::MouseWorkClient page (*work);
        ASSERT_TRUE (page.Run<bool> (
            [queuedRan]
            {
                *queuedRan = true;
                return true;
            },
            [&handedBack] (bool) { handedBack = true; }));
    }

    EXPECT_FALSE (work->StopWithin (200));
    EXPECT_TRUE (log.Contains ("did not end within 200 ms: abandoned")) << log.All();
    EXPECT_TRUE (log.Contains ("1 queued device job(s) dropped")) << log.All();
    EXPECT_FALSE (*stuckReturned);
    EXPECT_FALSE (work->Post ([] {}));

    // The mouse answers again (or the library gives up): the call returns, and the worker ends
    // before what it uses goes.
    held.Release();
    work.reset();
    EXPECT_TRUE (*stuckReturned);
    EXPECT_FALSE (*queuedRan);
    EXPECT_TRUE (MessageThreadAnswersWithin (2000));
    EXPECT_FALSE (handedBack);
}

TEST_F (WorkerShutdownTest, AnIdleOrQuickWorkerStopsAndJoins)
{
    zov::MouseWork never;
    EXPECT_TRUE (never.StopWithin (0));

    auto mouse = StartWith (SimKind::Cable);
    zov::MouseWork work;
    const auto d = device;
    ASSERT_TRUE (work.Post ([d] { zov::sarvik::ReadDeviceLighting (d); }));
    EXPECT_TRUE (work.WaitUntilIdle (20000));
    EXPECT_TRUE (work.StopWithin (20000));
    EXPECT_FALSE (work.Post ([] {}));
}
} // namespace
} // namespace mousecoretest
