// The pure protocol layer: reply judging, version and lighting decoding, device event decoding.
#include "Protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace qzmou
{
namespace
{
// Starts from a zero-filled report and sets each listed offset to its value; every byte that is
// not named stays zero.
Report Make (std::initializer_list<std::pair<int, uint8_t>> bytes)
{
    Report r{};
    for (const auto& b : bytes)
        r[size_t (b.first)] = b.second;
    return r;
}

// One reply to judge. sentRead picks the command it answers, and code is checked only when the
// verdict is a failure.
struct JudgeCase
{
    const char* name; // the test's name: says which case failed
    bool sentRead;
    Report reply;
    bool ok;
    uint8_t code;
};

class ReplyJudge : public ::testing::TestWithParam<JudgeCase>
{
};

TEST_P (ReplyJudge, VerdictAndCode)
{
    const JudgeCase& c = GetParam();
    // The read uses report id 0 and code 0x01; the write uses report id 4, code 0x06 and field 7.
    // The read replies leave byte 0 at zero, while the write replies set it to 4, since a wrong id
    // fails the write case.
    const Report sent =
        c.sentRead ? BuildCommand (0, kDirRead, 0x01, 0, nullptr, 0) : BuildCommand (4, kDirWrite, 0x06, 7, nullptr, 0);
    const auto v = JudgeReply (sent.data(), c.reply.data());
    EXPECT_EQ (c.ok, v.ok);
    if (!c.ok)
    {
        EXPECT_EQ (c.code, v.code);
    }
}

// Tracing the read failure: length 3 at byte 3, zero at byte 4, 0xEC 0xFA at 5 and 6, and the code
// at byte 7 fail the reply with that code, 2. Change the length to 4, or byte 4 to 1, and the same
// bytes are plain data. A write passes only with 0xEC 0xAC at 5 and 6; otherwise byte 7 is its
// code. The last argument names each case after its name field.
INSTANTIATE_TEST_SUITE_P (
    Replies, ReplyJudge,
    ::testing::Values (
        JudgeCase{"ReadEchoed", true, Make ({{1, 0xC0}, {2, 0x01}, {3, 15}, {5, 7}}), true, 0},
        JudgeCase{"ReadFailureMarker", true, Make ({{1, 0xC0}, {2, 0x01}, {3, 3}, {5, 0xEC}, {6, 0xFA}, {7, 2}}), false,
                  2},
        JudgeCase{"ReadLength3WithoutMarkerIsData", true, Make ({{1, 0xC0}, {2, 0x01}, {3, 3}, {5, 0xEC}, {6, 0xAC}}),
                  true, 0},
        JudgeCase{"MarkerNeedsLength3", true, Make ({{1, 0xC0}, {2, 0x01}, {3, 4}, {5, 0xEC}, {6, 0xFA}, {7, 2}}), true,
                  0},
        JudgeCase{"MarkerNeedsZeroHighLength", true,
                  Make ({{1, 0xC0}, {2, 0x01}, {3, 3}, {4, 1}, {5, 0xEC}, {6, 0xFA}, {7, 2}}), true, 0},
        JudgeCase{"ReadWrongCode", true, Make ({{1, 0xC0}, {2, 0x02}}), false, 0},
        JudgeCase{"ReadWrongDirection", true, Make ({{1, 0x40}, {2, 0x01}}), false, 0},
        JudgeCase{"UnsolicitedEventTakenAsReply", true, Make ({{1, 0xC0}, {2, 0x07}, {10, 'B'}}), false, 0},
        JudgeCase{"WriteAcknowledged", false, Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xAC}}), true, 0},
        JudgeCase{"WriteWithoutAcknowledgement", false,
                  Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xFA}, {7, 10}}), false, 10},
        JudgeCase{"WriteHalfAcknowledgement", false, Make ({{0, 4}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {7, 4}}), false,
                  4},
        JudgeCase{"WriteWrongReportId", false, Make ({{0, 0}, {1, 0x40}, {2, 0x06}, {5, 0xEC}, {6, 0xAC}}), false, 0}),
    [] (const ::testing::TestParamInfo<JudgeCase>& info) { return std::string (info.param.name); });

TEST (BuildCommand, LayoutAndBounds)
{
    const uint8_t payload[70] = {1, 2, 3};
    // The id goes at 0, direction at 1, code at 2, the field 60 low byte first at 3 and 4, and the
    // payload from byte 5, so payload byte 2 lands at 7.
    const auto r = BuildCommand (4, kDirWrite, 0x1F, 60, payload, sizeof (payload));
    EXPECT_EQ (4, r[0]);
    EXPECT_EQ (0x40, r[1]);
    EXPECT_EQ (0x1F, r[2]);
    EXPECT_EQ (60, r[3]);
    EXPECT_EQ (0, r[4]);
    EXPECT_EQ (1, r[5]);
    EXPECT_EQ (3, r[7]); // a payload longer than the report is cut at 65 bytes
}

// The mouse's side of the same wire (the simulated mouse answers with these): each reply, however
// short the interface's report, is judged as the library must judge it.
struct WireCase
{
    const char* name;
    size_t length;                 // the reply's length on the wire
    uint8_t direction;             // of the command answered
    uint16_t field;                // header field of a data reply
    int failure;                   // -1: acknowledgement or data reply, else the error code
    bool acknowledge;              // an acknowledgement rather than a data reply
    std::vector<uint8_t> expected; // the reply's bytes from 0
};

class WireReplies : public ::testing::TestWithParam<WireCase>
{
};

// Builds a reply as the simulated mouse would, checks its bytes, then checks that the helpers and
// JudgeReply agree on it.
TEST_P (WireReplies, BytesEchoAndJudgement)
{
    const WireCase& c = GetParam();
    const Report sent = BuildCommand (4, c.direction, 0x1F, 0, nullptr, 0);
    std::vector<uint8_t> reply (c.length, 0);
    // The header echoes the sent command's id, direction and code, and the field follows at bytes
    // 3 and 4.
    WriteHeader (reply.data(), sent[0], sent[1], sent[2], c.field);
    if (c.failure >= 0)
        WriteFailure (reply.data(), reply.size(), uint8_t (c.failure));
    else if (c.acknowledge)
        WriteAcknowledgement (reply.data(), reply.size());
    // Only as many bytes as the shorter of reply and expected are compared, so a 21-byte reply is
    // checked on its first 5 or 8 bytes.
    ASSERT_EQ (std::vector<uint8_t> (reply.begin(), reply.begin() + std::min (reply.size(), c.expected.size())),
               c.expected);

    EXPECT_TRUE (Echoes (reply.data(), reply.size(), 4, c.direction, 0x1F));
    // Echoes needs the report id to match too, and a length of 2 does not reach the code byte.
    EXPECT_FALSE (Echoes (reply.data(), reply.size(), 0, c.direction, 0x1F));
    EXPECT_FALSE (Echoes (reply.data(), 2, 4, c.direction, 0x1F)) << "a report too short to echo";
    // The failure marker counts only on a read; a write failure uses other bytes (0xEC 0xEE in the
    // table) and HasFailureMarker does not see it.
    EXPECT_EQ (HasFailureMarker (reply.data(), reply.size()), c.failure >= 0 && c.direction == kDirRead);
    EXPECT_EQ (IsAcknowledged (reply.data(), reply.size()), c.acknowledge);

    Report whole{};
    // The reply is copied into a zero-filled full report, so bytes past a short reply read as
    // zero.
    std::copy (reply.begin(), reply.end(), whole.begin());
    const Verdict v = JudgeReply (sent.data(), whole.data());
    // JudgeReply takes a reply only if it is not a failure and it either answers a read or
    // acknowledges a write.
    const bool taken = c.failure < 0 && (c.direction == kDirRead || c.acknowledge);
    EXPECT_EQ (v.ok, taken);
    if (c.failure >= 0)
    {
        // The error code lies past a reply shorter than 8 bytes: it reads as 0.
        EXPECT_EQ (v.code, c.length > 7 ? c.failure : 0);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Replies, WireReplies,
    ::testing::Values (
        WireCase{"DataReply", 21, kDirRead, 0x0102, -1, false, {4, 0xC0, 0x1F, 0x02, 0x01}},
        WireCase{"ContinuationHeader", 21, kDirRead, ContinuationField (12, 7), -1, false, {4, 0xC0, 0x1F, 12, 7}},
        WireCase{"Acknowledgement", 21, kDirWrite, 0, -1, true, {4, 0x40, 0x1F, 2, 0, 0xEC, 0xAC, 0}},
        WireCase{"ReadFailure", 65, kDirRead, 0, 3, false, {4, 0xC0, 0x1F, 3, 0, 0xEC, 0xFA, 3}},
        WireCase{"WriteFailure", 21, kDirWrite, 0, 13, false, {4, 0x40, 0x1F, 3, 0, 0xEC, 0xEE, 13}},
        WireCase{"ReadFailureOnAShortReport", 7, kDirRead, 0, 4, false, {4, 0xC0, 0x1F, 3, 0, 0xEC, 0xFA}}),
    [] (const ::testing::TestParamInfo<WireCase>& info) { return std::string (info.param.name); });

TEST (DecodeVersion, Table)
{
    const uint8_t plain[4] = {1, 2, 3, 4};
    const uint8_t high[4] = {0x85, 1, 2, 3};
    const uint8_t edge[4] = {0x7F, 9, 9, 9};
    // Each byte is a decimal digit weighted 1000, 100, 10 and 1, so 1, 2, 3, 4 gives 1234. The
    // first byte is not limited to one digit: 0x7F, 9, 9, 9 gives 127*1000 + 999 = 127999.
    EXPECT_EQ (1234u, DecodeVersion (plain));
    EXPECT_EQ (8123u, DecodeVersion (high));
    EXPECT_EQ (127999u, DecodeVersion (edge));
}

TEST (DeviceInfo, OffsetsPerKind)
{
    Report r{};
    // Each byte holds its own offset, so each decoded value shows where it was read from.
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = uint8_t (i);
    DeviceInfoData d;
    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Receiver, r, d));
    EXPECT_EQ (1, d.connectionType);
    // The receiver's version1 comes from offsets 25 to 28 and version2 from 21 to 24, with the
    // same digit weights as DecodeVersion.
    EXPECT_EQ (25u * 1000 + 26 * 100 + 27 * 10 + 28, d.version1);
    EXPECT_EQ (21u * 1000 + 22 * 100 + 23 * 10 + 24, d.version2);
    EXPECT_EQ (0u, d.version3);
    // The word is offsets 9 and 10, low byte first.
    EXPECT_EQ (9 | (10 << 8), d.word);
    const uint8_t bytes[10] = {11, 12, 13, 14, 0, 15, 16, 17, 18, 19};
    // The ten bytes come from offsets 11 to 14 and 15 to 19, with a zero in fifth place.
    EXPECT_EQ (0, std::memcmp (bytes, d.bytes, 10));

    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Bluetooth, r, d));
    EXPECT_EQ (2, d.connectionType);
    EXPECT_EQ (0u, d.version1);
    // Bluetooth and cable read the same offsets, 5 to 8, into version3 and version1 respectively.
    EXPECT_EQ (5u * 1000 + 6 * 100 + 7 * 10 + 8, d.version3);
    ASSERT_TRUE (DecodeDeviceInfo (DeviceKind::Cable, r, d));
    EXPECT_EQ (5u * 1000 + 6 * 100 + 7 * 10 + 8, d.version1);
    // The Unknown kind decodes nothing.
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
    // The header is written after the letters, so any letter placed at offsets 0 to 2 is
    // overwritten.
    Report r = Make (letters);
    r[0] = id;
    r[1] = 0xC0;
    r[2] = 0x07;
    return r;
}

std::vector<DeviceNotice> Decode (const Report& r, std::atomic<uint8_t>& latch, bool want = true)
{
    // Copies the count notices returned by the decoder into a vector.
    const auto d = DecodeDeviceEvent (r.data(), r.size(), latch, want);
    return std::vector<DeviceNotice> (d.notices, d.notices + d.count);
}

TEST (DeviceEvents, ButtonLetters)
{
    std::atomic<uint8_t> latch{0};
    auto n = Decode (Event (0, {{10, 'B'}}), latch);
    // A single 'B' at offset 10 gives two notices: the button notice with index 0, then one with
    // index 5.
    ASSERT_EQ (2u, n.size());
    EXPECT_EQ (1, n[0].buttonNotice);
    EXPECT_EQ (0, n[0].buttonIndex);
    EXPECT_EQ (0, n[1].buttonNotice);
    EXPECT_EQ (5, n[1].buttonIndex);

    // Report id 4 is decoded as well as id 0.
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
    // 'D' at offsets 10 and 11 only sets the latch; the next event report, whatever its letters,
    // raises the lighting notice and clears the latch.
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

    // A connection report: code 0x09, with byte 5 deciding the result, 0xCC for an arrival, 0xDD
    // for a removal and any other value for nothing.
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
    // A direction byte of 0x40 is not an event.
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
