// The registration list: identity, head insertion, first match, and what the records carry.
#include "DeviceFixture.h"
#include "QzMouse.h"

namespace qzmou::testing
{
namespace
{
// Adds nothing to DeviceTest: every test here starts from the registrations the fixture already
// made, which the first test counts as four.
class Registration : public DeviceTest
{
};

TEST_F (Registration, DuplicatesCollapseIncludingTheEmptyRows)
{
    auto lib = CQzMouse::Get();
    EXPECT_EQ (4u, lib->RegistrationCount()); // three interfaces and one all-zero row
    auto rows = ProgramRows();
    // The five program rows are all registered already, so registering them again adds nothing and
    // the duplicates collapse into the existing entries.
    QzMouV1_RegisterSupportedDevices (rows.data(), 5, OnArrival, OnRemoval, OnNotification);
    EXPECT_EQ (4u, lib->RegistrationCount());
    // A null row pointer and a zero count are both answered with 1 and change nothing, as the next
    // count shows.
    EXPECT_EQ (1, QzMouV1_RegisterSupportedDevices (nullptr, 3, OnArrival, nullptr, nullptr));
    EXPECT_EQ (1, QzMouV1_RegisterSupportedDevices (rows.data(), 0, OnArrival, OnRemoval, OnNotification));
    EXPECT_EQ (4u, lib->RegistrationCount());

    QzMouV1_UnregisterSupportedDevices (rows.data() + 1, 1); // the receiver
    EXPECT_EQ (3u, lib->RegistrationCount());
    tagQzMouseInfoStruct found;
    // Unregistering one row removes only its entry: product 0x0A02 no longer matches, while 0x0A01
    // with the same usage and page still does.
    EXPECT_FALSE (lib->FindRegistration (0x2E8B, 0x0A02, 1, 0xFF00, found));
    EXPECT_TRUE (lib->FindRegistration (0x2E8B, 0x0A01, 1, 0xFF00, found));
    // A negative count removes nothing.
    QzMouV1_UnregisterSupportedDevices (rows.data(), -1);
    EXPECT_EQ (3u, lib->RegistrationCount());
    QzMouV1_UnregisterAllSupportedDevices();
    EXPECT_EQ (0u, lib->RegistrationCount());
    EXPECT_EQ (&OnArrival, lib->GetCallbacks().arrival); // callbacks stay
}

TEST_F (Registration, RecordsCarryTheRegistrationNotTheTable)
{
    // The caller's row decides the connection type handed back; path and notices are the library's.
    QzMouV1_UnregisterAllSupportedDevices();
    tagQzMouseInfoStruct row;
    // Filling the whole row with 0x5A means any field the library copied from the caller's row,
    // rather than set itself, shows up in the record checked below.
    std::memset (&row, 0x5A, sizeof (row));
    row.vendorId = 0x2E8B;
    row.productId = 0x0A01;
    row.usage = 1;
    row.usagePage = 0xFF00;
    row.connectionType = 2;
    QzMouV1_RegisterSupportedDevices (&row, 1, OnArrival, nullptr, nullptr);
    Plug (SimKind::Cable);
    // Monitoring started after the plug reports the cable at once, through the arrival callback
    // registered above.
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    const auto calls = Recorder::Get().Calls();
    ASSERT_EQ (1u, calls.size());
    const auto& r = calls[0].record;
    EXPECT_EQ (2, r.connectionType);
    EXPECT_EQ (u"/dev/hidraw1", ToU16 (r.devicePath));
    // The path is 12 units long, so index 12 is the first unit past it; the 0x5A fill of the
    // caller's row never reaches it.
    EXPECT_EQ (0, r.devicePath[12]); // cleared beyond the path
    EXPECT_EQ (0, r.resetNotice + r.lightingNotice + r.buttonNotice + r.buttonIndex);
}

TEST_F (Registration, LongPathIsCutAndTerminated)
{
    std::u16string path (400, u'x');
    // The path is 5 + 400 = 405 units.
    path.insert (0, u"/dev/");
    auto mouse = bus->Plug (SimKind::Cable, path);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    const auto calls = Recorder::Get().Calls();
    ASSERT_EQ (1u, calls.size());
    // The record keeps only the first 259 units, so ToU16 stops at the terminator written after
    // them.
    EXPECT_EQ (259u, ToU16 (calls[0].record.devicePath).size());
    EXPECT_EQ (1, QzMouV1_SetReportRate (P (path), nullptr, 1)); // the full path still works
}
} // namespace
} // namespace qzmou::testing
