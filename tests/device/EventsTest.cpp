// Input reports from the mouse reaching the callbacks through the reader thread.
#include "DeviceFixture.h"

namespace qzmou::testing
{
namespace
{
// Every test starts from Started, whose first recorded call comes before any report is injected,
// which is why the tests skip one call with After(1).
class Events : public DeviceTest
{
protected:
    // Reports are handled in order on one reader thread: a recognised report after the ones under
    // test shows that those were handled, without waiting on the clock.
    void Barrier (SimMouse& mouse, size_t expectedCalls)
    {
        // This report yields the reset notice seen in ForeignReportsNeverReachACallback, so
        // expectedCalls must count it too.
        mouse.Inject ({0, 0xC0, 0x07, 0, 0, 0, 0, 0, 'E', 'E'});
        ASSERT_TRUE (Recorder::Get().WaitFor (expectedCalls));
    }

    std::vector<Call> After (size_t skip)
    {
        const auto calls = Recorder::Get().Calls();
        // Clamping skip keeps begin() plus skip inside the vector when fewer calls arrived than
        // were skipped.
        return std::vector<Call> (calls.begin() + long (std::min (skip, calls.size())), calls.end());
    }
};

TEST_F (Events, DpiButtonGivesTwoNotificationsOnTheReaderThread)
{
    auto mouse = Started (SimKind::Bluetooth);
    mouse->Inject ({4, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 'B'});
    // The start call plus the two notifications raised by the one report.
    ASSERT_TRUE (Recorder::Get().WaitFor (3));
    const auto calls = After (1);
    ASSERT_EQ (2u, calls.size());
    EXPECT_EQ (Call::Notification, calls[0].kind);
    EXPECT_EQ (1, calls[0].record.buttonNotice);
    EXPECT_EQ (0, calls[0].record.buttonIndex);
    EXPECT_EQ (0, calls[1].record.buttonNotice);
    EXPECT_EQ (5, calls[1].record.buttonIndex);
    for (const auto& c : calls)
    {
        // Callbacks run on the reader thread, never on the test's own thread.
        EXPECT_NE (std::this_thread::get_id(), c.thread);
        EXPECT_EQ (ConnectionBluetooth, c.record.connectionType);
        // Usage page 0xFF05 matches the third row of the programs' table.
        EXPECT_EQ (0xFF05, c.record.usagePage);
        EXPECT_EQ (mouse->Path(), ToU16 (c.record.devicePath));
    }
}

TEST_F (Events, LightingLatchAcrossReports)
{
    auto mouse = Started (SimKind::Cable);
    mouse->Inject ({0, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 'D', 'D'});
    mouse->Inject ({0, 0xC0, 0x07});
    mouse->Inject ({0, 0xC0, 0x07});
    // Three calls in all: the start call, then whatever the three reports and the barrier yield,
    // which must be just a lighting notice followed by a reset notice.
    Barrier (*mouse, 3);
    const auto calls = After (1);
    ASSERT_EQ (2u, calls.size());
    EXPECT_EQ (1, calls[0].record.lightingNotice);
    EXPECT_EQ (1, calls[1].record.resetNotice);
}

TEST_F (Events, ForeignReportsNeverReachACallback)
{
    auto mouse = Started (SimKind::Cable);
    mouse->Inject ({1, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 'B'}); // report id 1
    mouse->Inject ({0, 0x40, 0x07, 0, 0, 0, 0, 0, 0, 0, 'B'}); // not C0
    mouse->Inject ({0, 0xC0, 0x01, 0, 0, 0, 0, 0, 0, 0, 'B'}); // a reply to another command
    mouse->Inject ({0, 0xC0, 0x09, 1, 0, 0x12});               // link report with no meaning
    // Two calls means each foreign report was dropped and only the barrier produced one.
    Barrier (*mouse, 2);
    const auto calls = After (1);
    ASSERT_EQ (1u, calls.size());
    EXPECT_EQ (1, calls[0].record.resetNotice); // only the barrier
}

TEST_F (Events, LinkAndUnlinkOfTheReceiver)
{
    auto receiver = Started (SimKind::Receiver);
    receiver->Inject ({0, 0xC0, 0x09, 1, 0, 0xDD});
    receiver->Inject ({0, 0xC0, 0x09, 1, 0, 0xCC});
    ASSERT_TRUE (Recorder::Get().WaitFor (3));
    const auto calls = After (1);
    ASSERT_EQ (2u, calls.size());
    // The first link report raises a removal and the second an arrival, typed as the receiver's
    // connection.
    EXPECT_EQ (Call::Removal, calls[0].kind);
    EXPECT_EQ (Call::Arrival, calls[1].kind);
    EXPECT_EQ (ConnectionRfDongle, calls[1].record.connectionType);
}

TEST_F (Events, StatusQueryAnswerArrivesAsALinkReport)
{
    auto receiver = Started (SimKind::Receiver);
    int err = 0;
    // The export succeeds, and its answer then reaches the reader like any link report and raises
    // an arrival.
    ASSERT_EQ (1, QzMouV1_GetWirelessMouseConnectionStatus (P (receiver->Path()), &err));
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    EXPECT_EQ (Call::Arrival, After (1)[0].kind);
}

TEST_F (Events, LateReplyFailsTheCommandButReachesTheReader)
{
    auto receiver = Started (SimKind::Receiver);
    receiver->SetReplyDelay (std::chrono::milliseconds (200)); // longer than the 50 ms reply wait
    int err = 0;
    // The 200 ms delay outlasts the 50 ms reply wait set in SetUp, so the export gives up with
    // ErrIoFailed; the late reply still reaches the reader and raises an arrival.
    EXPECT_EQ (0, QzMouV1_GetWirelessMouseConnectionStatus (P (receiver->Path()), &err));
    EXPECT_EQ (ErrIoFailed, err);
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    EXPECT_EQ (Call::Arrival, After (1)[0].kind);
}

TEST_F (Events, UnsolicitedReportAheadOfTheReplyFailsTheCommand)
{
    auto mouse = Started (SimKind::Cable);
    mouse->SendBeforeNextReply ({0, 0xC0, 0x07, 0, 0, 'C'});
    int err = 99;
    // The report queued ahead of the reply fails the command with err 0, yet still reaches the
    // callbacks as a button notice.
    EXPECT_EQ (0, QzMouV1_SetReportRate (P (mouse->Path()), &err, 1));
    EXPECT_EQ (0, err);
    ASSERT_TRUE (Recorder::Get().WaitFor (2)); // the report itself still notifies
    EXPECT_EQ (1, After (1)[0].record.buttonNotice);
    EXPECT_EQ (1, QzMouV1_SetReportRate (P (mouse->Path()), &err, 1)); // the caller's retry works
}

TEST_F (Events, CommandsFromInsideANotificationGetTheirOwnReply)
{
    auto mouse = Started (SimKind::Cable);
    // Atomic because the hook writes it on the reader thread while the test reads it.
    std::atomic<int> result{-1};
    Recorder::Get().SetHook (
        [&] (Call::Kind kind, const tagQzMouseInfoStruct& r)
        {
            if (kind == Call::Notification && r.lightingNotice != 0)
            {
                uint8_t mode = 0;
                // Issued on the reader thread from inside a callback; a result of 1 shows the
                // command got its reply there. Since Add runs the hook before counting the call,
                // result is set once WaitFor(2) returns.
                result = QzMouV1_GetLightingInfoEx (r.devicePath, nullptr, &mode, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        });
    mouse->Inject ({0, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 'D', 'D'});
    mouse->Inject ({0, 0xC0, 0x07});
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    EXPECT_EQ (1, result.load());
}

TEST_F (Events, UnregisteredDevicesRaiseNothingButCallbacksStay)
{
    auto mouse = Started (SimKind::Cable);
    QzMouV1_UnregisterAllSupportedDevices();
    mouse->Inject ({0, 0xC0, 0x07, 0, 0, 'B'});
    mouse->Inject ({0, 0xC0, 0x07});
    ASSERT_TRUE (mouse->WaitUntilTaken()); // the 'B' report was handled while unregistered
    // Still only the start call: no report raised anything while unregistered.
    EXPECT_EQ (1u, Recorder::Get().Calls().size());
    // Registering again (callbacks replaced by the same ones) brings events back.
    RegisterProgramRows();
    // After registering again, the barrier's reset notice is the only new call.
    Barrier (*mouse, 2);
    const auto calls = After (1);
    ASSERT_EQ (1u, calls.size());
    EXPECT_EQ (1, calls[0].record.resetNotice);
}
} // namespace
} // namespace qzmou::testing
