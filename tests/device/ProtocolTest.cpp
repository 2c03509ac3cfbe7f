// The pure protocol layer: reply judging, version and lighting decoding, device event decoding.
#include "Protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

namespace qzmou
{
namespace
{
Report Make (std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    Report r{};
    for (const auto& b : bytes)
        r[size_t (b.first)] = b.second;
    return r;
}

TEST (ReplyJudge, Table)
{
    const Report read = BuildCommand (0, kDirRead, 0x01, 0, nullptr, 0);
    const Report write = BuildCommand (4, kDirWrite, 0x06, 7, nullptr, 0);
    struct Row
    {
        const char* what;
        const Report& sent;
        Report reply;
        bool ok;
        uint8_t code;
    } rows[] = {
        {"read echoed", read, Make ({{1, 0xC0}, {2, 0x01}, {3, 15}, {5, 7}}), true, 0},
        {"read failure marker", read, Make ({{1, 0xC0}, {2, 0x01}, {3, 3}, {5, 0xEC}, {6, 0xFA}, {7, 2}}), false, 2},
        {"read length 3 without marker is data", read, Make ({{1, 0xC0}, {2, 0x01}, {3, 3}, {5, 0xEC}, {6, 0xAC}}),
         true, 0},
        {"marker needs length 3", read, Make ({{1, 0xC0}, {2, 0x01}, {3, 4}, {5, 0xEC}, {6, 0xFA}, {7, 2}}), true, 0},
        {"read wrong code", read, Make ({{1, 0xC0}, {2, 0x02}}), false, 0},
        {"read wrong direction", read, Make ({{1, 0x40}, {2, 0x01}}), false, 0},
        {"unsolicited event taken as reply", read, Make ({{1, 0xC0}, {2, 0x07}, {10, 'B'}}), false, 0},
        {"write acknowledged", write, Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xAC}}), true, 0},
        {"write without acknowledgement", write, Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xFA}, {7, 10}}),
         false, 10},
        {"write half acknowledgement", write, Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {7, 4}}), false, 4},
        {"write wrong report id", write, Make ({{0, 0}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xAC}}), false, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto v = JudgeReply (row.sent.data(), row.reply.data());
        EXPECT_EQ (row.ok, v.ok);
        if (!row.ok)
        {
            EXPECT_EQ (row.code, v.code);
        }
    }
}

TEST (BuildCommand, LayoutAndBounds)
{
    const uint8_t payload[70] = {1, 2, 3};
    const auto r = BuildCommand (4, kDirWrite, 0x1F, 60, payload, sizeof (payload));
    EXPECT_EQ (4, r[0]);
    EXPECT_EQ (0x40, r[1]);
    EXPECT_EQ (0x1F, r[2]);
    EXPECT_EQ (60, r[3]);
    EXPECT_EQ (0, r[4]);
    EXPECT_EQ (1, r[5]);
    EXPECT_EQ (3, r[7]); // a payload longer than the report is cut at 65 bytes
}

TEST (DecodeVersion, Table)
{
    const uint8_t plain[4] = {1, 2, 3, 4};
    const uint8_t high[4] = {0x85, 1, 2, 3};
    const uint8_t edge[4] = {0x7F, 9, 9, 9};
    EXPECT_EQ (1234u, DecodeVersion (plain));
    EXPECT_EQ (8123u, DecodeVersion (high));
    EXPECT_EQ (127999u, DecodeVersion (edge));
}

TEST (DeviceInfo, OffsetsPerKind)
{
    Report r{};
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t (i);
    DeviceInfoData d;
    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Receiver, r, d));
    EXPECT_EQ (1, d.connectionType);
    EXPECT_EQ (25u * 1000 + 26 * 100 + 27 * 10 + 28, d.version1);
    EXPECT_EQ (21u * 1000 + 22 * 100 + 23 * 10 + 24, d.version2);
    EXPECT_EQ (0u, d.version3);
    EXPECT_EQ (9 | (10 << 8), d.word);
    const uint8_t bytes[10] = {11, 12, 13, 14, 0, 15, 16, 17, 18, 19};
    EXPECT_EQ (0, std::memcmp (bytes, d.bytes, 10));

    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Bluetooth, r, d));
    EXPECT_EQ (2, d.connectionType);
    EXPECT_EQ (0u, d.version1);
    EXPECT_EQ (5u * 1000 + 6 * 100 + 7 * 10 + 8, d.version3);
    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Cable, r, d));
    EXPECT_EQ (5u * 1000 + 6 * 100 + 7 * 10 + 8, d.version1);
    EXPECT_FALSE (DecodeDeviceInfo (DeviceKind::Unknown, r, d));
}

TEST (Lighting, FlagBitsBothWays)
{
    struct Row
    {
        int flags[4];
        uint8_t byte;
    } rows[] = {{{1, 0, 0, 0}, 0x10}, {{0, 1, 0, 0}, 0x20},  {{0, 0, 1, 0}, 0x01},
                {{0, 0, 0, 1}, 0x02}, {{7, -1, 2, 9}, 0x33}, {{0, 0, 0, 0}, 0x00}};
    for (const auto& row : rows)
    {
        EXPECT_EQ (row.byte, EncodeLightingFlags (row.flags));
        int back[4];
        DecodeLightingFlags (row.byte, back);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (row.flags[i] != 0 ? 1 : 0, back[i]);
    }
    int other[4];
    DecodeLightingFlags (0xCC, other); // bits other than 0, 1, 4, 5 mean nothing
    EXPECT_EQ (0, other[0] + other[1] + other[2] + other[3]);
}

// Device event reports: the letters at offsets 5 to 11 and the lighting latch.
Report Event (uint8_t id, std::initializer_list<std::pair<int, uint8_t>> letters)
{
    Report r = Make (letters);
    r[0] = id;
    r[1] = 0xC0;
    r[2] = 0x07;
    return r;
}

std::vector<DeviceNotice> Decode (const Report& r, std::atomic<uint8_t>& latch, bool want = true)
{
    const auto d = DecodeDeviceEvent (r.data(), r.size(), latch, want);
    return std::vector<DeviceNotice> (d.notices, d.notices + d.count);
}

TEST (DeviceEvents, ButtonLetters)
{
    std::atomic<uint8_t> latch{0};
    auto n = Decode (Event (0, {{10, 'B'}}), latch);
    ASSERT_EQ (2u, n.size());
    EXPECT_EQ (1, n[0].buttonNotice);
    EXPECT_EQ (0, n[0].buttonIndex);
    EXPECT_EQ (0, n[1].buttonNotice);
    EXPECT_EQ (5, n[1].buttonIndex);

    n = Decode (Event (4, {{5, 'B'}, {11, 'C'}}), latch);
    ASSERT_EQ (2u, n.size());
    EXPECT_EQ (1, n[0].buttonNotice);
    EXPECT_EQ (6, n[1].buttonIndex);

    n = Decode (Event (0, {{5, 'C'}, {6, 'B'}, {7, 'C'}}), latch); // once, however many letters
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (1, n[0].buttonNotice);

    n = Decode (Event (0, {{12, 'B'}, {4, 'C'}}), latch); // outside offsets 5 to 11
    EXPECT_TRUE (n.empty());
}

TEST (DeviceEvents, LightingLatchThenNotice)
{
    std::atomic<uint8_t> latch{0};
    EXPECT_TRUE (Decode (Event (0, {{10, 'D'}, {11, 'D'}}), latch).empty());
    EXPECT_EQ (1, latch.load());
    auto n = Decode (Event (0, {}), latch);
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (1, n[0].lightingNotice);
    EXPECT_EQ (0, latch.load());
    EXPECT_TRUE (Decode (Event (0, {}), latch).empty());

    // A report that matches another pattern keeps the latch for a later one.
    latch = 1;
    n = Decode (Event (0, {{8, 'E'}, {9, 'E'}}), latch);
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (1, n[0].resetNotice);
    EXPECT_EQ (1, latch.load());
}

TEST (DeviceEvents, ResetAndConnection)
{
    std::atomic<uint8_t> latch{0};
    auto n = Decode (Event (0, {{8, 'E'}, {9, 'E'}}), latch);
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (1, n[0].resetNotice);
    EXPECT_EQ (DeviceNotice::Notification, n[0].kind);

    Report link = Make ({{1, 0xC0}, {2, 0x09}, {5, 0xCC}});
    n = Decode (link, latch);
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (DeviceNotice::Arrival, n[0].kind);
    link[5] = 0xDD;
    n = Decode (link, latch, false); // no notification callback needed for the link
    ASSERT_EQ (1u, n.size());
    EXPECT_EQ (DeviceNotice::Removal, n[0].kind);
    link[5] = 0xAB;
    EXPECT_TRUE (Decode (link, latch).empty());
}

TEST (DeviceEvents, IgnoredReports)
{
    std::atomic<uint8_t> latch{0};
    EXPECT_TRUE (Decode (Event (1, {{10, 'B'}}), latch).empty()); // report id 1
    Report wrongDirection = Event (0, {{10, 'B'}});
    wrongDirection[1] = 0x40;
    EXPECT_TRUE (Decode (wrongDirection, latch).empty());
    Report reply = Event (0, {{10, 'B'}});
    reply[2] = 0x01; // a reply to another command
    EXPECT_TRUE (Decode (reply, latch).empty());
    // Without a notification callback the latch is left alone.
    EXPECT_TRUE (Decode (Event (0, {{10, 'D'}, {11, 'D'}}), latch, false).empty());
    EXPECT_EQ (0, latch.load());
    // A short report reads as zeros beyond its end.
    const uint8_t shortReport[3] = {0, 0xC0, 0x09};
    EXPECT_EQ (0, DecodeDeviceEvent (shortReport, sizeof (shortReport), latch, true).count);
}
} // namespace
} // namespace qzmou
