// The library's exports through hidraw framing: each handle the library opens is a HidrawHandle on
// a SOCK_SEQPACKET socket pair, whose far end relays to SimMouse as the kernel would (no report id
// on the unnumbered cable interface, the id kept on the numbered Bluetooth node, which also
// carries the pointer collection's reports).
#include "DeviceFixture.h"
#include "HidrawHandle.h"

#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

namespace qzmou::testing
{
namespace
{
// The kernel side of one open node.
class Relay
{
public:
    // Takes over the socket's far end and an open SimMouse handle, then starts both relay threads
    // at once; the threads read the members, so every member is set before either thread starts.
    Relay (int kernelFd, std::unique_ptr<tqHid::IHidHandle> sim, bool numbered)
        : fd (kernelFd)
        , mouse (std::move (sim))
        , numbered (numbered)
    {
        down = std::thread ([this] { Down(); });
        up = std::thread ([this] { Up(); });
    }

    // The order matters: shutting the socket down ends Down's recv, and cancelling the mouse ends
    // Up's Read, which otherwise waits without limit; only then can both threads be joined, and
    // the descriptor is closed last so no thread still uses it.
    ~Relay()
    {
        shutdown (fd, SHUT_RDWR);
        mouse->Cancel();
        down.join();
        up.join();
        close (fd);
    }

private:
    void Down() // writes from the library
    {
        uint8_t buffer[256];
        for (;;)
        {
            // A SOCK_SEQPACKET recv returns one whole message, so each library write arrives as
            // one report and is handed on exactly as written.
            const ssize_t n = recv (fd, buffer, sizeof (buffer), 0);
            // Zero means the library end closed or the socket was shut down, and a negative value
            // is an error; either one ends the relay.
            if (n <= 0)
                break;
            mouse->Write (buffer, size_t (n));
        }
        // Cancelling the mouse here also ends Up when the library side goes away first.
        mouse->Cancel();
    }

    void Up() // input reports to the library
    {
        uint8_t report[65];
        for (;;)
        {
            const auto r = mouse->Read (report, sizeof (report), -1);
            if (r != tqHid::ReadResult::Ok)
                break;
            // The sim's report keeps the id in byte 0. The unnumbered cable node drops it, as the
            // kernel does, so the 65-byte buffer goes out as 64 bytes starting at byte 1, while
            // the Bluetooth node sends all 65.
            const uint8_t* start = numbered ? report : report + 1;
            const size_t length = numbered ? sizeof (report) : sizeof (report) - 1;
            // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising
            // SIGPIPE.
            send (fd, start, length, MSG_NOSIGNAL);
        }
        // Shutting the socket down also ends Down's recv, so both threads finish on their own once
        // the simulated node is unplugged.
        shutdown (fd, SHUT_RDWR); // the node went away
    }

    int fd;
    std::unique_ptr<tqHid::IHidHandle> mouse;
    bool numbered;
    std::thread down, up;
};

// Wraps the bus's own backend: enumeration, monitoring and dispatch pass straight through, while
// Probe and Open are replaced so that each opened handle is a HidrawHandle talking to a Relay over
// a socket pair.
class RelayBackend : public tqHid::IHidBackend
{
public:
    explicit RelayBackend (std::shared_ptr<SimBus> b)
        : bus (std::move (b))
        , inner (bus->CreateBackend())
    {
    }

    std::vector<tqHid::HidPath> EnumeratePresent() override { return inner->EnumeratePresent(); }

    tqHid::ProbeResult Probe (const tqHid::HidPath& path, tqHid::HidInfo& info) override
    {
        const auto r = inner->Probe (path, info);
        // This happens only for a successful Bluetooth probe. The node gets a pointer collection
        // with report id 1 in front of its own collection, which now carries report id 4, so the
        // library sees both collections on one node.
        if (r == tqHid::ProbeResult::Ok && IsBluetooth (path))
        {
            tqHid::HidCollection pointer; // the node's first collection: the mouse itself
            pointer.usagePage = 1;
            pointer.usage = 2;
            pointer.inputReportLength = 6;
            pointer.reportIds = {1};
            info.collections.front().reportIds = {4};
            info.collections.insert (info.collections.begin(), pointer);
        }
        return r;
    }

    // The sim's own handle and fds[1] go to the relay, and fds[0] becomes the HidrawHandle, which
    // is numbered on Bluetooth and gets the caller's accepted report ids. Returns null if the path
    // is not on the bus, the sim handle does not open or the socket pair fails.
    std::unique_ptr<tqHid::IHidHandle> Open (const tqHid::HidPath& path, const tqHid::OpenOptions& options) override
    {
        auto mouse = bus->Find (path);
        auto sim = mouse != nullptr ? mouse->OpenHandle ({}) : nullptr;
        int fds[2];
        if (sim == nullptr || socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
            return nullptr;
        const bool numbered = IsBluetooth (path);
        {
            // The lock keeps concurrent Open calls from pushing onto relays at the same time.
            std::lock_guard<std::mutex> lock (mutex);
            relays.push_back (std::make_unique<Relay> (fds[1], std::move (sim), numbered));
        }
        return std::make_unique<tqHid::HidrawHandle> (fds[0], numbered, options.acceptedReportIds);
    }

    // Paths match only when they are equal character for character.
    bool PathMatches (const tqHid::HidPath& a, std::u16string_view b) const override { return a == b; }
    bool StartMonitor (tqHid::IHotplugSink* sink) override { return inner->StartMonitor (sink); }
    void StopMonitor() override { inner->StopMonitor(); }
    void Dispatch() override { inner->Dispatch(); }

private:
    // Looked up on the bus at each call, so a path that is no longer plugged counts as not
    // Bluetooth.
    bool IsBluetooth (const tqHid::HidPath& path) const
    {
        auto m = bus->Find (path);
        return m != nullptr && m->Kind() == SimKind::Bluetooth;
    }

    std::shared_ptr<SimBus> bus;
    std::shared_ptr<tqHid::IHidBackend> inner;
    std::mutex mutex;
    // One relay per opened handle. None is removed here, so each keeps its threads until the
    // backend is destroyed.
    std::vector<std::unique_ptr<Relay>> relays;
};

class HidrawLibrary : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The factory captures its own copy of the bus pointer, so each backend it makes shares
        // the fixture's bus.
        auto b = bus;
        test::InstallBackend ([b] { return std::make_shared<RelayBackend> (b); });
        test::SetReplyTimeout (1000); // real threads in between: keep the wait generous
    }
};

TEST_F (HidrawLibrary, CommandsAndEventsOnCableAndBluetooth)
{
    auto cable = Plug (SimKind::Cable);
    auto bt = Plug (SimKind::Bluetooth);
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_EQ (2u, Recorder::Get().Calls().size());

    // Both mice go through the same checks: one SetDPI writes exactly one report of the mouse's
    // output length, with report id 4 on Bluetooth and 0 on the cable, and a lighting read comes
    // back through the relay.
    for (const auto& mouse : {cable, bt})
    {
        SCOPED_TRACE (int (mouse->Kind()));
        mouse->ClearWritten();
        int err = 0;
        ASSERT_EQ (1, QzMouV1_SetDPI (P (mouse->Path()), &err, 3, 1, 1, 2, 3, 4, 5));
        EXPECT_EQ (3, mouse->State().dpiStage);
        const auto written = mouse->WrittenReports();
        ASSERT_EQ (1u, written.size());
        EXPECT_EQ (mouse->OutputLength(), written[0].size());
        EXPECT_EQ (mouse->Kind() == SimKind::Bluetooth ? 4 : 0, written[0][0]);
        uint8_t mode = 0;
        int flag1 = 0;
        ASSERT_EQ (1, QzMouV1_GetLightingInfoEx (P (mouse->Path()), &err, &mode, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr, &flag1, nullptr, nullptr, nullptr));
        EXPECT_EQ (1, mode);
        EXPECT_EQ (1, flag1);
    }

    // Pointer reports share the Bluetooth node; they never reach the command or the callbacks.
    bt->SendBeforeNextReply ({1, 0x01, 0x02, 0x03});
    // The command still succeeds although a pointer report with id 1 arrives ahead of its reply.
    EXPECT_EQ (1, QzMouV1_SetReportRate (P (bt->Path()), nullptr, 2));
    bt->Inject ({1, 0xC0, 0x07, 0, 0, 0, 0, 0, 0, 0, 'B'});
    bt->Inject ({4, 0xC0, 0x07, 0, 0, 0, 0, 0, 'E', 'E'});
    // The three calls are the two arrivals and the reset notice from the id-4 report. Had the id-1
    // report carrying 'B' got through, it would add calls and the count check below would fail.
    ASSERT_TRUE (Recorder::Get().WaitFor (3));
    const auto last = Recorder::Get().Calls().back();
    EXPECT_EQ (1, last.record.resetNotice);
    EXPECT_EQ (3u, Recorder::Get().Calls().size());

    QzMouV1_StopMonitoringDeviceChange(); // cancels the blocked hidraw reads at once
    EXPECT_EQ (3u, Recorder::Get().Calls().size());
}

TEST_F (HidrawLibrary, UnpluggedNodeEndsItsReader)
{
    // Unplugging ends the relay's Up, which shuts the socket down, so the library's reader for
    // that node sees the end.
    auto cable = Started (SimKind::Cable);
    bus->Unplug (cable->Path());
    int err = 0;
    EXPECT_EQ (0, QzMouV1_SetSensorSnap (P (cable->Path()), &err, 1)); // still listed, but gone
    // The error code stays 0 here rather than ErrNotReady.
    EXPECT_EQ (0, err);
    // The removal reaches the callbacks only once the device changes are processed.
    test::ProcessDeviceChanges();
    ASSERT_EQ (2u, Recorder::Get().Calls().size());
    EXPECT_EQ (Call::Removal, Recorder::Get().Calls()[1].kind);
}
} // namespace
} // namespace qzmou::testing
