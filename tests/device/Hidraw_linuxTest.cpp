// The hidraw handle's framing, timeouts and cancel, with a SOCK_SEQPACKET socket pair standing in
// for the node: the test plays the kernel's side on the other end.
#include "HidrawHandle.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tqHid
{
namespace
{
using Bytes = std::vector<uint8_t>;

// Each Open makes a fresh socket pair: one end goes to the handle under test, and the other stays
// in kernel so the test can play the node. TearDown closes the last one kept.
class HidrawFraming : public ::testing::Test
{
protected:
    std::unique_ptr<HidrawHandle> Open (bool numbered, std::vector<uint8_t> ids = {})
    {
        int fds[2];
        EXPECT_EQ (0, socketpair (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds));
        kernel = fds[1];
        auto h = std::make_unique<HidrawHandle> (fds[0], numbered, std::move (ids));
        EXPECT_TRUE (h->IsValid());
        return h;
    }

    void TearDown() override
    {
        if (kernel >= 0)
            close (kernel);
    }

    // On a SOCK_SEQPACKET socket one send is one message, so each call delivers exactly one
    // report.
    void KernelSends (const Bytes& b) { ASSERT_EQ (ssize_t (b.size()), send (kernel, b.data(), b.size(), 0)); }

    // Reads one message of up to 256 bytes; an error or end of stream gives an empty vector.
    Bytes KernelReceives()
    {
        Bytes b (256);
        const ssize_t n = recv (kernel, b.data(), b.size(), 0);
        b.resize (n > 0 ? size_t (n) : 0);
        return b;
    }

    int kernel = -1;
};

TEST_F (HidrawFraming, UnnumberedInterfaceGetsAZeroIdInFront)
{
    auto h = Open (false);
    Bytes out (65, 0);
    out[1] = 0xC0, out[2] = 0x01;
    ASSERT_TRUE (h->Write (out.data(), out.size()));
    EXPECT_EQ (out, KernelReceives()); // written as given: byte 0 is the (zero) report id

    // The unnumbered node delivers 64 bytes without an id. Read puts 0 in byte 0 and the 64 bytes
    // at 1 to 64, overwriting the 0xEE fill.
    Bytes in (64, 0);
    in[0] = 0xC0, in[1] = 0x01, in[63] = 0x77;
    KernelSends (in);
    Bytes report (65, 0xEE);
    ASSERT_EQ (ReadResult::Ok, h->Read (report.data(), report.size(), 1000));
    EXPECT_EQ (0, report[0]);
    EXPECT_EQ (0xC0, report[1]);
    EXPECT_EQ (0x77, report[64]);
}

TEST_F (HidrawFraming, NumberedNodeKeepsTheIdAndDropsOtherCollections)
{
    // The handle accepts only report id 4, so the id-1 report queued first is skipped.
    auto h = Open (true, {4});
    KernelSends ({1, 0x01, 0x02, 0x03}); // mouse motion on the same node
    KernelSends ({4, 0x40, 0x06, 2, 0, 0xEC, 0xAC});
    Bytes report (21, 0xEE);
    ASSERT_EQ (ReadResult::Ok, h->Read (report.data(), report.size(), 1000));
    const Bytes expected = {4, 0x40, 0x06, 2, 0, 0xEC, 0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ (expected, report); // zero-padded to the input length
    KernelSends ({1, 0x05});
    // Only an id-1 report is pending, so the read waits out its 20 ms and times out.
    EXPECT_EQ (ReadResult::Timeout, h->Read (report.data(), report.size(), 20));
}

TEST_F (HidrawFraming, LongReportIsCutToTheInputLength)
{
    auto h = Open (false);
    KernelSends (Bytes (100, 0x11));
    Bytes report (21, 0);
    // The 100-byte message fills the 21-byte buffer: byte 0 is the added zero id, bytes 1 to 20
    // come from the message, and the rest is cut.
    ASSERT_EQ (ReadResult::Ok, h->Read (report.data(), report.size(), 1000));
    EXPECT_EQ (0, report[0]);
    EXPECT_EQ (0x11, report[20]);
}

TEST_F (HidrawFraming, TimeoutCancelAndGone)
{
    auto h = Open (false);
    Bytes report (65);
    EXPECT_EQ (ReadResult::Timeout, h->Read (report.data(), report.size(), 10));
    // A zero timeout checks once without waiting.
    EXPECT_EQ (ReadResult::Timeout, h->Read (report.data(), report.size(), 0));

    ReadResult blocked = ReadResult::Ok;
    std::thread reader ([&] { blocked = h->Read (report.data(), report.size(), -1); });
    // Cancel from this thread wakes the reader that is blocked without a time limit.
    h->Cancel();
    reader.join();
    EXPECT_EQ (ReadResult::Cancelled, blocked);
    KernelSends ({0xC0});
    EXPECT_EQ (ReadResult::Cancelled, h->Read (report.data(), report.size(), 1000)); // stays cancelled

    auto other = Open (false);
    // Closing the far end makes both directions fail: the read returns Error instead of waiting
    // out its timeout, and the write returns false.
    close (kernel);
    kernel = -1;
    EXPECT_EQ (ReadResult::Error, other->Read (report.data(), report.size(), 1000));
    EXPECT_FALSE (other->Write (report.data(), report.size()));
}
} // namespace
} // namespace tqHid
