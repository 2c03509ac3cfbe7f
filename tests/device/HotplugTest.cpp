// Discovery and device-change monitoring against the simulated bus.
#include "DeviceFixture.h"
#include "QzMouse.h"

#include <atomic>

namespace qzmou::testing
{
namespace
{
class Hotplug : public DeviceTest
{
protected:
    // Counts how many recorded calls are of the given kind.
    static size_t Count (Call::Kind kind)
    {
        size_t n = 0;
        for (const auto& c : Recorder::Get().Calls())
            n += c.kind == kind ? 1 : 0;
        return n;
    }

    static int SetDpi (const std::u16string& path, int* err = nullptr)
    {
        // A DPI set with stage 1 and all values zero; returns the export's result, which is 1 on
        // success.
        return QzMouV1_SetDPI (P (path), err, 1, 0, 0, 0, 0, 0, 0);
    }
};

TEST_F (Hotplug, PresentMiceArriveOnTheCallingThreadBeforeStartReturns)
{
    Plug (SimKind::Cable);
    Plug (SimKind::Receiver);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));

    const auto calls = Recorder::Get().Calls(); // no waiting: they came during the start
    ASSERT_EQ (2u, calls.size());
    for (const auto& c : calls)
    {
        EXPECT_EQ (Call::Arrival, c.kind);
        EXPECT_EQ (std::this_thread::get_id(), c.thread);
        EXPECT_EQ (0x2E8B, c.record.vendorId);
        // Summing the four fields checks at once that an arrival carries no notice and no button
        // index.
        EXPECT_EQ (0, c.record.buttonNotice + c.record.lightingNotice + c.record.resetNotice + c.record.buttonIndex);
    }
    // Arrivals come in plug order, each with the path Plug gave it and its connection type.
    EXPECT_EQ (u"/dev/hidraw1", ToU16 (calls[0].record.devicePath));
    EXPECT_EQ (ConnectionUsb, calls[0].record.connectionType);
    EXPECT_EQ (u"/dev/hidraw2", ToU16 (calls[1].record.devicePath));
    EXPECT_EQ (ConnectionRfDongle, calls[1].record.connectionType);
    EXPECT_EQ (0, QzMouV1_StartMonitoringDeviceChange (nullptr)); // already running
    EXPECT_EQ (2u, Recorder::Get().Calls().size());
}

TEST_F (Hotplug, OnlySupportedInterfacesAreListedAndOnlyOnce)
{
    // hidraw7 has the same vendor as the mouse but a different usage, and hidraw8 has a different
    // vendor. Neither is listed or even opened, as the zero handle counts show.
    auto other = bus->Plug (SimKind::Cable, u"/dev/hidraw7");
    other->SetIdentity (0x2E8B, 0x0A01, 0x0001, 0x0002); // the mouse's pointer collection
    auto foreign = bus->Plug (SimKind::Cable, u"/dev/hidraw8");
    foreign->SetIdentity (0x1234, 0x0A01, 0xFF00, 0x0001);
    auto mouse = Plug (SimKind::Cable);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    EXPECT_EQ (1u, Count (Call::Arrival));
    EXPECT_EQ (0, other->OpenHandleCount());
    EXPECT_EQ (0, foreign->OpenHandleCount());

    // A second arrival of a listed interface changes nothing.
    bus->Plug (mouse);
    test::ProcessDeviceChanges();
    EXPECT_EQ (1u, Count (Call::Arrival));
    // The command still works on the interface listed at start.
    EXPECT_EQ (1, SetDpi (mouse->Path()));
}

TEST_F (Hotplug, ArrivalAndRemovalReachTheCallbacksWhenPumped)
{
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    auto mouse = Plug (SimKind::Bluetooth);
    EXPECT_EQ (0u, Count (Call::Arrival)); // until the monitoring thread handles its events
    // Pumping on this thread raises the arrival.
    test::ProcessDeviceChanges();
    ASSERT_EQ (1u, Count (Call::Arrival));
    EXPECT_EQ (1, SetDpi (mouse->Path()));

    bus->Unplug (mouse->Path());
    test::ProcessDeviceChanges();
    const auto calls = Recorder::Get().Calls();
    ASSERT_EQ (2u, calls.size());
    EXPECT_EQ (Call::Removal, calls[1].kind);
    // The removal record keeps the connection type and the path the arrival had.
    EXPECT_EQ (ConnectionBluetooth, calls[1].record.connectionType);
    EXPECT_EQ (mouse->Path(), ToU16 (calls[1].record.devicePath));
    int err = 0;
    // Once the mouse is removed, exports on its path fail with ErrNotReady.
    EXPECT_EQ (0, SetDpi (mouse->Path(), &err));
    EXPECT_EQ (ErrNotReady, err);
}

TEST_F (Hotplug, StopRaisesNothingClosesEverythingAndJoinsReaders)
{
    Plug (SimKind::Cable);
    Plug (SimKind::Receiver);
    Plug (SimKind::Bluetooth);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_EQ (3u, Recorder::Get().Calls().size());
    EXPECT_EQ (3, bus->OpenHandleCount()); // one persistent handle per interface

    // Stopping raises no removal for the three listed mice.
    QzMouV1_StopMonitoringDeviceChange();
    EXPECT_EQ (3u, Recorder::Get().Calls().size());
    EXPECT_EQ (0, bus->OpenHandleCount()); // readers joined: they held the handles
    // After stop, an unplug raises nothing even when pumped.
    bus->Unplug (PathFor (SimKind::Cable));
    test::ProcessDeviceChanges();
    EXPECT_EQ (3u, Recorder::Get().Calls().size());

    // A new start lists what is present again.
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    // A restart lists the two mice still plugged, so the total goes from 3 to 5.
    EXPECT_EQ (5u, Recorder::Get().Calls().size());
}

TEST_F (Hotplug, QueryRemoveClosesTheInterfaceAndExportsFail)
{
    auto mouse = Started (SimKind::Cable);
    // Once pumped, a query-remove closes the persistent handle before any unplug happens.
    bus->QueryRemove (mouse->Path());
    test::ProcessDeviceChanges();
    EXPECT_EQ (0, mouse->OpenHandleCount());
    int err = 0;
    EXPECT_EQ (0, SetDpi (mouse->Path(), &err));
    EXPECT_EQ (ErrNotReady, err);
    // The failed export wrote nothing to the mouse.
    EXPECT_TRUE (mouse->WrittenReports().empty());

    bus->Unplug (mouse->Path());
    test::ProcessDeviceChanges();
    // The later unplug still raises exactly one removal.
    EXPECT_EQ (1u, Count (Call::Removal));
}

TEST_F (Hotplug, UnplugDuringACommand)
{
    auto mouse = Started (SimKind::Cable);
    mouse->UnplugOnNextCommand();
    // err starts at 99 to show that the export sets it. A device lost in the middle of a command
    // gives error 0, unlike the ErrNotReady of a device already removed.
    int err = 99;
    EXPECT_EQ (0, SetDpi (mouse->Path(), &err));
    EXPECT_EQ (0, err);
    test::ProcessDeviceChanges();
    // After pumping, the unplug raises one removal and the handle is closed.
    EXPECT_EQ (1u, Count (Call::Removal));
    EXPECT_EQ (0, mouse->OpenHandleCount());
}

TEST_F (Hotplug, ReceiverCountsOnlyWhenItsMouseAnswers)
{
    auto receiver = Plug (SimKind::Receiver);
    // With no linked mouse, the receiver raises no arrival at start.
    receiver->ModifyState ([] (sim::SimState& s) { s.linked = false; });
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    EXPECT_EQ (0u, Recorder::Get().Calls().size());
    // The receiver is listed all the same: its device-information read was sent.
    ASSERT_EQ (1u, receiver->WrittenReports().size());
    // Byte 2 of the one written report is 0x00.
    EXPECT_EQ (0x00, receiver->WrittenReports()[0][2]);

    // The mouse links later: its connection report announces it, on the reader thread.
    receiver->ModifyState ([] (sim::SimState& s) { s.linked = true; });
    // A connection report, with code 0x09 at byte 2 and 0xCC at byte 5, which the decoder turns
    // into an arrival.
    receiver->Inject ({0, 0xC0, 0x09, 1, 0, 0xCC});
    ASSERT_TRUE (Recorder::Get().WaitFor (1));
    const auto call = Recorder::Get().Calls()[0];
    EXPECT_EQ (Call::Arrival, call.kind);
    EXPECT_EQ (ConnectionRfDongle, call.record.connectionType);
    EXPECT_EQ (receiver->Path(), ToU16 (call.record.devicePath));
    // The arrival comes from the reader thread, not from this one.
    EXPECT_NE (std::this_thread::get_id(), call.thread);
}

TEST_F (Hotplug, PresentButUnopenableInterfaceIsReported)
{
    auto mouse = Plug (SimKind::Cable);
    // Access denied makes the interface unopenable.
    bus->SetAccessDenied (mouse->Path(), true);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    // An unopenable interface raises no arrival, but it is kept in the manager's list of
    // inaccessible paths.
    EXPECT_EQ (0u, Recorder::Get().Calls().size());
    auto manager = CQzMouse::Get()->Manager();
    ASSERT_NE (nullptr, manager);
    EXPECT_EQ (std::vector<std::u16string>{mouse->Path()}, manager->InaccessiblePaths());

    // Once the rights are there, a new arrival lists it and the report goes away.
    bus->SetAccessDenied (mouse->Path(), false);
    bus->Plug (mouse);
    test::ProcessDeviceChanges();
    EXPECT_EQ (1u, Count (Call::Arrival));
    EXPECT_TRUE (manager->InaccessiblePaths().empty());
}

TEST_F (Hotplug, StopFromACallbackOnTheReaderThread)
{
    auto mouse = Started (SimKind::Cable);
    // The exchange makes only the first notification stop monitoring, even if more notifications
    // arrive.
    std::atomic<bool> stopped{false};
    Recorder::Get().SetHook (
        [&] (Call::Kind kind, const tagQzMouseInfoStruct&)
        {
            if (kind == Call::Notification && !stopped.exchange (true))
                QzMouV1_StopMonitoringDeviceChange();
        });
    // An event report with 'B' at offset 5, which raises a notification on the reader thread.
    mouse->Inject ({0, 0xC0, 0x07, 0, 0, 'B'});
    ASSERT_TRUE (Recorder::Get().WaitFor (2)); // the arrival at start, then the notification
    // The stop ran from inside the callback and finished: the manager is gone and exports fail
    // with ErrNotReady.
    EXPECT_TRUE (stopped.load());
    EXPECT_EQ (nullptr, CQzMouse::Get()->Manager());
    int err = 0;
    EXPECT_EQ (0, SetDpi (mouse->Path(), &err));
    EXPECT_EQ (ErrNotReady, err);
}

TEST_F (Hotplug, ThousandPlugCyclesWhileAnotherThreadIssuesExports)
{
    // A 20 ms reply timeout keeps the caller's commands to a vanished mouse short, so the caller
    // thread keeps pace with the cycles.
    test::SetReplyTimeout (20);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    const auto path = PathFor (SimKind::Cable);
    std::atomic<bool> done{false};
    std::atomic<int> succeeded{0};
    // The caller issues exports in a loop for the whole run. succeeded is counted but not checked,
    // since whether a command reaches a plugged mouse depends on timing.
    std::thread caller (
        [&]
        {
            while (!done)
            {
                uint8_t b[14];
                int f[4];
                succeeded += QzMouV1_SetDPI (P (path), nullptr, 2, 1, 4, 8, 16, 32, 64);
                succeeded +=
                    QzMouV1_GetLightingInfoEx (P (path), nullptr, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7,
                                               b + 8, b + 9, b + 10, b + 11, b + 12, b + 13, f, f + 1, f + 2, f + 3);
            }
        });
    for (int i = 0; i < 1000; ++i)
    {
        bus->Plug (SimKind::Cable, path);
        test::ProcessDeviceChanges();
        // Every seventh cycle yields, so the caller thread may run while the mouse is plugged.
        if (i % 7 == 0)
            std::this_thread::yield();
        bus->Unplug (path);
        test::ProcessDeviceChanges();
    }
    done = true;
    caller.join();
    // Each cycle raises exactly one arrival and one removal, whatever the caller thread did.
    EXPECT_EQ (1000u, Count (Call::Arrival));
    EXPECT_EQ (1000u, Count (Call::Removal));
    QzMouV1_StopMonitoringDeviceChange();
    // After stop, no handle stays open.
    EXPECT_EQ (0, bus->OpenHandleCount());
}
} // namespace
} // namespace qzmou::testing

namespace qzmou::testing
{
namespace
{
// A listener that does not return in time: the stop goes on without it, and the reader, once the
// listener returns, still finds its device alive (the sanitizer builds watch this).
TEST_F (Hotplug, StopDoesNotWaitForeverForABlockedListener)
{
    auto mouse = Started (SimKind::Cable);
    // Bounds how long stop waits for a reader to close.
    test::SetCloseWait (20);
    std::mutex m;
    std::condition_variable cv;
    // Three flags guarded by m: the listener entered, the test released it, and the listener left.
    bool entered = false, release = false, left = false;
    // The hook blocks the reader thread inside its first notification callback until it is
    // released.
    Recorder::Get().SetHook (
        [&] (Call::Kind kind, const tagQzMouseInfoStruct&)
        {
            if (kind != Call::Notification)
                return;
            std::unique_lock<std::mutex> lock (m);
            entered = true;
            cv.notify_all();
            // wait releases m while blocked, so the test thread can lock it to set release.
            cv.wait (lock, [&] { return release; });
            left = true;
            cv.notify_all();
        });
    mouse->Inject ({0, 0xC0, 0x07, 0, 0, 0, 0, 0, 'E', 'E'});
    {
        std::unique_lock<std::mutex> lock (m);
        // Waits up to 10 s for the listener to be inside the callback before stopping.
        ASSERT_TRUE (cv.wait_for (lock, std::chrono::seconds (10), [&] { return entered; }));
    }
    QzMouV1_StopMonitoringDeviceChange(); // returns although the listener still runs
    EXPECT_EQ (nullptr, CQzMouse::Get()->Manager());
    {
        std::unique_lock<std::mutex> lock (m);
        release = true;
        cv.notify_all();
        ASSERT_TRUE (cv.wait_for (lock, std::chrono::seconds (10), [&] { return left; }));
    }
    ASSERT_TRUE (Recorder::Get().WaitFor (2)); // its call is counted: nothing of it spills over
    // The hook captures this test's locals by reference; clearing it keeps the shared Recorder
    // from calling into them after the test ends.
    Recorder::Get().SetHook (nullptr);
}
} // namespace
} // namespace qzmou::testing
