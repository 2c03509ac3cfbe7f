// The uninstall's factory reset against a mouse that does not answer: the reset waits at the
// mouse on the device worker, the message thread goes on answering, and the uninstall goes on
// after its bound with the mouse still silent; a mouse that answers ends the wait at once.
#include "HeldMouse.h"
#include "MousePagesFixture.h"

#include <App/SystemStartupPlatform.h>
#include <Common/Mouse/MouseWork.h>

namespace mousepagestest
{
namespace
{

TEST_F (MousePagesTest, TheUninstallsFactoryResetNeverHoldsTheMessageThread)
{
    auto mouse = Connect();
    zov::SystemStartupPlatform platform;
    {
        mousecoretest::HeldMouse held (*mouse);
        bool finished = false;
        platform.ResetMouseToFactory (device.devicePath, [&finished] { finished = true; });
        ASSERT_TRUE (held.WaitForACommand()) << "the reset reached the mouse";
        EXPECT_TRUE (mousecoretest::MessageThreadAnswersWithin (100));
        EXPECT_FALSE (finished);
        // The bound (3 s) passes with the mouse still silent: the uninstall goes on.
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&finished] { return finished; }, 20000));
    }
    ASSERT_TRUE (zov::MouseWork::GetInstance().WaitUntilIdle (20000));

    // A mouse that answers: the wait ends with the reset, once.
    int finishedTimes = 0;
    platform.ResetMouseToFactory (device.devicePath, [&finishedTimes] { ++finishedTimes; });
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&finishedTimes] { return finishedTimes > 0; }, 2500))
        << "before the bound";
    // A period: the bound's own timer runs out in it and may not finish the uninstall again.
    qztest::DispatchMessagesFor (zov::SystemStartupPlatform::kResetWaitMs + 200);
    EXPECT_EQ (finishedTimes, 1);
}
} // namespace
} // namespace mousepagestest
