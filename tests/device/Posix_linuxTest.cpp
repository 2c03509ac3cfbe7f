// The Linux additions: the monitor descriptor pumped by the caller, and unopenable interfaces.
#include "DeviceFixture.h"
#include "QzMouV1_posix.h"

#include <poll.h>

namespace qzmou::testing
{
namespace
{
// Adds nothing to DeviceTest.
class PosixMonitor : public DeviceTest
{
};

TEST_F (PosixMonitor, DescriptorSignalsPendingChangesUntilProcessed)
{
    // Before start there is no descriptor, so the call returns -1.
    EXPECT_EQ (-1, QzMouV1_GetDeviceChangeFd());
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    const int fd = QzMouV1_GetDeviceChangeFd();
    ASSERT_GE (fd, 0);
    pollfd p{fd, POLLIN, 0};
    // A zero timeout polls without waiting: nothing is pending yet.
    EXPECT_EQ (0, poll (&p, 1, 0));

    Plug (SimKind::Cable);
    // The plug makes the descriptor readable, but no callback runs until the caller processes the
    // changes.
    ASSERT_EQ (1, poll (&p, 1, 0));
    EXPECT_TRUE (Recorder::Get().Calls().empty());
    QzMouV1_ProcessDeviceChanges();
    ASSERT_EQ (1u, Recorder::Get().Calls().size());
    // Processing runs the arrival on the calling thread and clears the readable state.
    EXPECT_EQ (std::this_thread::get_id(), Recorder::Get().Calls()[0].thread);
    EXPECT_EQ (0, poll (&p, 1, 0));

    QzMouV1_StopMonitoringDeviceChange();
    EXPECT_EQ (-1, QzMouV1_GetDeviceChangeFd());
    QzMouV1_ProcessDeviceChanges(); // harmless while stopped
}

TEST_F (PosixMonitor, UnopenableInterfacesAreCountedWithTheirPath)
{
    auto mouse = Plug (SimKind::Bluetooth);
    bus->SetAccessDenied (mouse->Path(), true);
    // Before start, nothing is counted.
    EXPECT_EQ (0, QzMouV1_GetInaccessibleDevices (nullptr, 0));
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    QzChar16 path[8];
    // The call returns the count and writes the path; with room for 8 characters it keeps 7 plus
    // the terminator.
    EXPECT_EQ (1, QzMouV1_GetInaccessibleDevices (path, 8));
    EXPECT_EQ (u"/dev/hi", ToU16 (path)); // cut to the room given, terminated
    QzChar16 full[64];
    EXPECT_EQ (1, QzMouV1_GetInaccessibleDevices (full, 64));
    EXPECT_EQ (mouse->Path(), ToU16 (full));

    bus->Unplug (mouse->Path());
    QzMouV1_ProcessDeviceChanges();
    // Once the unplug is processed, the path leaves the list.
    EXPECT_EQ (0, QzMouV1_GetInaccessibleDevices (full, 64));
}
} // namespace
} // namespace qzmou::testing
