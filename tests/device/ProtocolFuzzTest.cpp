// A seeded stream of arbitrary replies and input reports through the judge and the decoders:
// meant for the sanitizer builds, where an out-of-bounds read or overflow stops the run.
#include "Protocol.h"
#include "ReportDescriptor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace qzmou
{
namespace
{
TEST (ProtocolFuzz, MillionArbitraryReports)
{
    std::mt19937 rng (20261214);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<size_t> len (0, 80);
    std::atomic<uint8_t> latch{0};
    uint64_t accepted = 0, notices = 0;
    for (int i = 0; i < 1000000; ++i)
    {
        Report sent{}, reply{};
        for (auto& b : sent)
            b = uint8_t (byte (rng));
        for (auto& b : reply)
            b = uint8_t (byte (rng) & (i % 3 == 0 ? 0x0F : 0xFF));
        // Often a real echo, so that the later checks run too.
        if (i % 2 == 0)
            std::copy (sent.begin(), sent.begin() + 3, reply.begin());
        accepted += JudgeReply (sent.data(), reply.data()).ok ? 1 : 0;

        DeviceInfoData info;
        DecodeDeviceInfo (DeviceKind (i % 4), reply, info);
        (void) DecodeLighting (reply);

        // Device events of every length, exactly sized so that ASan sees any read past the end.
        std::vector<uint8_t> report (len (rng));
        for (auto& b : report)
            b = uint8_t (byte (rng));
        if (report.size() > 2 && i % 2 == 0)
            report[0] = 0, report[1] = 0xC0, report[2] = uint8_t (i % 4 == 0 ? 0x07 : 0x09);
        notices += size_t (DecodeDeviceEvent (report.data(), report.size(), latch, true).count);
    }
    EXPECT_GT (accepted, 0u);
    EXPECT_GT (notices, 0u);
}

TEST (ProtocolFuzz, ArbitraryReportDescriptors)
{
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> byte (0, 255);
    std::uniform_int_distribution<size_t> len (0, 300);
    const uint8_t items[] = {0x05, 0x06, 0x09, 0xA1, 0xC0, 0x75, 0x95, 0x85, 0x81, 0x91, 0xB1, 0xA4, 0xB4, 0xFE};
    for (int i = 0; i < 100000; ++i)
    {
        std::vector<uint8_t> d (len (rng));
        for (auto& b : d)
            b = (byte (rng) & 1) != 0 ? items[size_t (byte (rng)) % sizeof (items)] : uint8_t (byte (rng));
        const auto parsed = tqHid::ParseReportDescriptor (d.data(), d.size());
        for (const auto& c : parsed.collections)
            EXPECT_LE (c.reportIds.size(), 255u);
    }
}
} // namespace
} // namespace qzmou
