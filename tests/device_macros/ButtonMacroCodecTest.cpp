// Tables for the button maps, the macro-data report planner and assembler, and macro names.

#include "ButtonMacroCodec.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

using namespace tqHid::ButtonMacro;

namespace
{
// Each row is an input and its expected output; 0xFF marks a value with no mapping.
TEST (ButtonMaps, FunctionAndKeyTablesBothWays)
{
    struct Row
    {
        uint8_t in, out;
    };
    // Function codes 0 to 13 pass through, 15 to 17 go to 0x40, 0x42 and 0x43, and 14 and 18 have
    // no device code.
    for (Row r : std::vector<Row>{{0, 0}, {13, 13}, {14, 0xFF}, {15, 0x40}, {16, 0x42}, {17, 0x43}, {18, 0xFF}})
        EXPECT_EQ (MapFunctionToDevice (r.in), r.out) << int (r.in);
    // The reverse table has no entry for 0x41 or for unknown codes such as 0x20, and it reads 0xFF
    // from the device as 18.
    for (Row r : std::vector<Row>{
             {0, 0}, {13, 13}, {14, 0xFF}, {0x40, 15}, {0x41, 0xFF}, {0x42, 16}, {0x43, 17}, {0xFF, 18}, {0x20, 0xFF}})
        EXPECT_EQ (MapFunctionFromDevice (r.in), r.out) << int (r.in);
    // Key codes up to 200 pass through, and 201 and 202 move to 224 and 225 and come back from
    // them.
    for (Row r : std::vector<Row>{{0, 0}, {200, 200}, {201, 224}, {202, 225}})
        EXPECT_EQ (MapKeyToDevice (r.in), r.out) << int (r.in);
    // From the device, 201 and 230 have no mapping.
    for (Row r : std::vector<Row>{{0, 0}, {200, 200}, {201, 0xFF}, {224, 201}, {225, 202}, {230, 0xFF}})
        EXPECT_EQ (MapKeyFromDevice (r.in), r.out) << int (r.in);
}

// Each event is six bytes: 1, 0, a key from 4 to 53 in a cycle, 0, then the event's index low byte
// first, so every event differs and a misplaced byte shows up in comparisons.
std::vector<uint8_t> SampleEvents (int count)
{
    std::vector<uint8_t> e;
    for (int i = 0; i < count; ++i)
        e.insert (e.end(), {1, 0, uint8_t (4 + i % 50), 0, uint8_t (i), uint8_t (i >> 8)});
    return e;
}

// headerLength is the expected length byte of the first report, and continuationLengths holds the
// expected length byte of each later report.
struct PlanCase
{
    bool bluetooth;
    int count;
    int headerLength;
    std::vector<int> continuationLengths; // sequence numbers run 1..n
};

class MacroWritePlan : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P (MacroWritePlan, ReportSequence)
{
    const PlanCase& c = GetParam();
    const MacroShape shape = MacroShapeFor (c.bluetooth);
    // Bluetooth reports are 21 bytes with id 4, cable reports 65 bytes with id 0.
    const size_t reportLen = c.bluetooth ? 21 : 65;
    const uint8_t rid = c.bluetooth ? 4 : 0;
    const auto events = SampleEvents (c.count);
    // Asks for macro 3 to be written from the sample events.
    const auto reports = PlanMacroDataWrite (shape, rid, 3, events.data(), uint16_t (c.count));

    ASSERT_EQ (reports.size(), c.continuationLengths.size() + 1);
    const size_t total = events.size();
    const auto& h = reports[0];
    // Only the interface's report length goes on the wire: everything must fit in it.
    for (const auto& r : reports)
        for (size_t i = reportLen; i < r.size(); ++i)
            ASSERT_EQ (r[i], 0) << "byte " << i << " lies past the interface's report";
    // The header checked here is id, 0x40, 0x22, length, 0, event count, 0, then the total byte
    // count as 32 bits, low byte first, at offsets 7 to 10.
    EXPECT_EQ (h[0], rid);
    EXPECT_EQ (h[1], 0x40);
    EXPECT_EQ (h[2], 0x22);
    EXPECT_EQ (h[3], c.headerLength);
    EXPECT_EQ (h[4], 0);
    EXPECT_EQ (h[5], c.count);
    EXPECT_EQ (h[6], 0);
    EXPECT_EQ (h[7] | (h[8] << 8) | (h[9] << 16) | (h[10] << 24), int (total));

    // Header event bytes followed by every continuation's data must give the events, then only 0xFF.
    std::vector<uint8_t> carried;
    // Only the cable header carries events: at most 54 bytes from offset 11, which fills 65 bytes
    // exactly; the Bluetooth header carries none.
    if (!c.bluetooth)
        carried.assign (h.begin() + 11, h.begin() + 11 + std::min<size_t> (54, total));
    for (size_t k = 1; k < reports.size(); ++k)
    {
        const auto& r = reports[k];
        EXPECT_EQ (r[0], rid);
        EXPECT_EQ (r[1], 0x40);
        EXPECT_EQ (r[2], 0x22);
        EXPECT_EQ (r[3], c.continuationLengths[k - 1]) << "continuation " << k;
        EXPECT_EQ (r[4], k);
        // Each continuation carries r[3] bytes from offset 5; on cable 60 bytes fill 65, and on
        // Bluetooth 12 bytes fill 17 of 21.
        carried.insert (carried.end(), r.begin() + 5, r.begin() + 5 + r[3]);
    }
    ASSERT_GE (carried.size(), total);
    EXPECT_EQ (std::vector<uint8_t> (carried.begin(), carried.begin() + total), events);
    // Anything carried past the events must be 0xFF padding, so a continuation may carry no new
    // data at all.
    for (size_t i = total; i < carried.size(); ++i)
        EXPECT_EQ (carried[i], 0xFF) << i;
}

// times copies of value followed by tail, used for long continuation lists.
std::vector<int> Repeat (int value, int times, std::vector<int> tail)
{
    std::vector<int> v (size_t (times), value);
    v.insert (v.end(), tail.begin(), tail.end());
    return v;
}

// On cable, 1 event is 6 bytes, so the length is 6 + 6 = 12; 9 events fill the header's 54 bytes;
// 10 leave 6 for one continuation; 18 leave 54 for the first continuation plus a second of 60 that
// is all padding; 19 leave 60, then a second of length 0; 98 events are 588 bytes, leaving 534:
// eight 60s, then 54, then 60. On Bluetooth the header length is 6 and each continuation takes 12
// bytes, or two events, so 98 events need 49.
INSTANTIATE_TEST_SUITE_P (Counts, MacroWritePlan,
                          ::testing::Values (PlanCase{false, 1, 12, {}}, PlanCase{false, 9, 60, {}},
                                             PlanCase{false, 10, 60, {6}}, PlanCase{false, 18, 60, {54, 60}},
                                             PlanCase{false, 19, 60, {60, 0}}, PlanCase{false, 20, 60, {60, 6}},
                                             PlanCase{false, 98, 60, Repeat (60, 8, {54, 60})},
                                             PlanCase{true, 2, 6, {12}}, PlanCase{true, 3, 6, {12, 6}},
                                             PlanCase{true, 98, 6, Repeat (12, 49, {})}));

// A mouse answer for a macro read: header plus the continuations that carry data.
std::vector<std::vector<uint8_t>> MouseReadReplies (bool bluetooth, uint8_t rid, uint8_t index,
                                                    const std::vector<uint8_t>& events)
{
    // Builds the replies with the same shape the assembler gets, so sizes and chunking agree with
    // what it expects.
    const MacroShape s = MacroShapeFor (bluetooth);
    const size_t len = s.reportSize;
    const size_t total = events.size();
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> h (len, 0);
    h[0] = rid;
    h[1] = 0xC0;
    h[2] = MacroDataCode (index);
    // The header's length byte is 6 on Bluetooth; on cable it is the event bytes plus 6 up to 54
    // bytes, and 60 beyond that.
    h[3] = uint8_t (bluetooth ? 6 : (total <= 54 ? total + 6 : 60));
    // Byte 5 holds the event count, and bytes 7 to 8 the byte total, low byte first.
    h[5] = uint8_t (total / 6);
    h[7] = uint8_t (total);
    h[8] = uint8_t (total >> 8);
    for (size_t i = 0; !bluetooth && i < std::min<size_t> (54, total); ++i)
        h[11 + i] = events[i];
    out.push_back (h);
    // Continuations start where the header's event bytes end and stop once all the data is sent,
    // so, unlike the write plan, no padding-only report follows.
    for (size_t off = s.headerEventBytes, k = 1; off < total; off += s.chunkSize, ++k)
    {
        // Unused bytes are 0xFF, so the assembler has to go by the length byte.
        std::vector<uint8_t> r (len, 0xFF);
        r[0] = rid;
        r[1] = 0xC0;
        r[2] = h[2];
        r[3] = uint8_t (std::min (s.chunkSize, total - off));
        r[4] = uint8_t (k);
        for (size_t i = 0; i < r[3]; ++i)
            r[5 + i] = events[off + i];
        out.push_back (r);
    }
    return out;
}

TEST (MacroReadAssembler, CollectsUntilTheDataIsCompleteAndHonoursCapacity)
{
    for (bool bt : {false, true})
        for (int count : {1, 9, 10, 18, 19, 20, 98})
        {
            SCOPED_TRACE (std::to_string (count) + (bt ? " bluetooth" : " cable"));
            const auto events = SampleEvents (count);
            const auto replies = MouseReadReplies (bt, bt ? 4 : 0, 5, events);
            MacroDataReadAssembler a (MacroShapeFor (bt), bt ? 4 : 0);
            // Begin returns whether more reports are wanted, and each Offer answers the same
            // question for the next report.
            bool more = a.Begin (replies[0].data(), replies[0].size());
            size_t used = 1;
            while (more && used < replies.size())
                more = a.Offer (replies[used].data(), replies[used].size()), ++used;
            EXPECT_FALSE (more) << "no read may be left waiting once the data is complete";
            EXPECT_EQ (used, replies.size());
            EXPECT_EQ (a.Events (100), events);
            // Events caps the result at the given number of events, 6 bytes each.
            EXPECT_EQ (a.Events (2).size(), std::min<size_t> (2, size_t (count)) * 6);
        }
}

TEST (MacroReadAssembler, MissingContinuationTruncatesAndEmptyMarkers)
{
    const auto events = SampleEvents (30); // header 9 events, then 60 + 60 + 6 bytes
    auto replies = MouseReadReplies (false, 0, 1, events);
    MacroDataReadAssembler a (MacroShapeFor (false), 0);
    ASSERT_TRUE (a.Begin (replies[0].data(), replies[0].size()));
    a.Offer (replies[1].data(), replies[1].size());
    a.Offer (replies[2].data(), replies[2].size()); // the last one never comes (read times out)
    // The two continuations that came give 54 + 60 + 60 = 174 bytes, or 29 whole events; the
    // missing 6 bytes lose only the thirtieth event.
    EXPECT_EQ (a.Events (100).size(), 29u * 6);

    for (uint8_t marker : {0x00, 0xFF})
    {
        auto h = replies[0];
        // An event count of 0 or 0xFF means an empty slot: Begin wants nothing more and no events
        // come back.
        h[5] = marker;
        MacroDataReadAssembler e (MacroShapeFor (false), 0);
        EXPECT_FALSE (e.Begin (h.data(), h.size()));
        EXPECT_TRUE (e.Events (100).empty());
    }

    auto typeZero = SampleEvents (3);
    // A first event whose leading byte is 0 yields no events, even though the header is otherwise
    // valid.
    typeZero[0] = 0;
    auto r = MouseReadReplies (false, 0, 1, typeZero);
    MacroDataReadAssembler z (MacroShapeFor (false), 0);
    z.Begin (r[0].data(), r[0].size());
    EXPECT_TRUE (z.Events (100).empty());
}

TEST (MacroReadAssembler, StreamOfUnrelatedReportsEndsTheRead)
{
    const auto replies = MouseReadReplies (true, 4, 1, SampleEvents (40));
    MacroDataReadAssembler a (MacroShapeFor (true), 4);
    ASSERT_TRUE (a.Begin (replies[0].data(), replies[0].size()));
    std::vector<uint8_t> motion (21, 0);
    motion[0] = 1; // mouse movement on the same node
    int reads = 0;
    // Reports with another id never complete the data, yet Offer must give up on its own; the 1000
    // cap only stops a runaway test.
    while (a.Offer (motion.data(), motion.size()))
        ASSERT_LT (++reads, 1000);
    // Nothing partial comes back: the Bluetooth header carries no events, and no continuation
    // arrived.
    EXPECT_EQ (a.Events (100).size(), 0u);
}

// --- names ---

std::u16string NameOf (size_t units)
{
    // Even positions get a letter and odd ones a non-ASCII unit, so the encoding is tested beyond
    // one-byte characters.
    std::u16string s;
    for (size_t i = 0; i < units; ++i)
        s.push_back (char16_t (i % 2 ? u'\u4e2d' : u'a' + i % 26));
    return s;
}

TEST (MacroNames, WritePlanForLengths)
{
    struct Row
    {
        size_t units;
        size_t n;
        std::vector<int> btContinuationBytes;
    };
    // The encoding takes two bytes per unit and stops at 28 units, so 29 units still give 56
    // bytes.
    for (const Row& row :
         std::vector<Row>{{0, 0, {}}, {6, 12, {}}, {7, 14, {2}}, {28, 56, {14, 14, 14, 2}}, {29, 56, {14, 14, 14, 2}}})
    {
        SCOPED_TRACE (row.units);
        const std::u16string name = NameOf (row.units);
        const auto bytes = EncodeMacroName (name.c_str());
        ASSERT_EQ (bytes.size(), row.n);

        // On cable there is one report: bytes 5 to 7 hold macro 2 and language 1033 low byte
        // first, then the byte count, then the name from offset 9.
        const auto cable = PlanMacroNameWrite (false, 0, 2, 1033, name.c_str());
        ASSERT_EQ (cable.size(), 1u);
        EXPECT_EQ (std::vector<uint8_t> (cable[0].begin(), cable[0].begin() + 9),
                   (std::vector<uint8_t>{0, 0x40, 0x1F, 60, 0, 2, 0x09, 0x04, uint8_t (row.n)}));
        EXPECT_EQ (std::vector<uint8_t> (cable[0].begin() + 9, cable[0].begin() + 9 + row.n), bytes);

        // On Bluetooth the header carries up to 12 name bytes at offsets 9 to 20, and each
        // continuation up to 14 from offset 7, so 56 bytes split as 12 + 14 + 14 + 14 + 2.
        const auto bt = PlanMacroNameWrite (true, 4, 2, 1033, name.c_str());
        ASSERT_EQ (bt.size(), row.btContinuationBytes.size() + 1);
        for (const auto& r : bt)
            for (size_t i = 21; i < r.size(); ++i)
                ASSERT_EQ (r[i], 0) << "byte " << i << " lies past the Bluetooth report";
        EXPECT_EQ (bt[0][0], 4);
        EXPECT_EQ (bt[0][8], row.n);
        std::vector<uint8_t> carried (bt[0].begin() + 9, bt[0].begin() + 9 + std::min<size_t> (12, row.n));
        for (size_t j = 1; j < bt.size(); ++j)
        {
            const auto& r = bt[j];
            // Each continuation starts with id, 0x40, 0x1D, length 16, 0, macro 2, and a sequence
            // number counting from 1.
            EXPECT_EQ (std::vector<uint8_t> (r.begin(), r.begin() + 7),
                       (std::vector<uint8_t>{4, 0x40, 0x1D, 16, 0, 2, uint8_t (j)}));
            carried.insert (carried.end(), r.begin() + 7, r.begin() + 7 + row.btContinuationBytes[j - 1]);
        }
        EXPECT_EQ (carried, bytes);
    }
}

TEST (MacroNames, ReplyDecodeTable)
{
    struct Row
    {
        bool bluetooth;
        std::vector<uint8_t> reply; // from offset 3
        bool ok;
        bool hasName;
        uint16_t lang;
        int error;
    };
    // The bytes from offset 3 are length, 0, macro index, language low byte first, byte count,
    // then the name; the request asks for index 2, so replies for other indexes fail, and the
    // fourth row is read as an error with code 2.
    const std::vector<Row> rows{
        {false, {3, 0, 2, 0x00, 0x00}, true, false, 0, 0},
        {false, {3, 0, 2, 0xFF, 0x00}, true, false, 0x00FF, 0},
        {false, {60, 0, 9, 0xFF, 0xFF}, true, false, 0xFFFF, 0},
        {false, {3, 0, 0xEC, 0xFA, 0x02}, false, false, 0, 2},
        {false, {60, 0, 3, 0x09, 0x04, 2, 'h', 0}, false, false, 0, 0}, // another macro's name
        {false, {60, 0, 2, 0x09, 0x04, 2, 'h', 0}, true, true, 1033, 0},
        {true, {3, 0, 2, 0xFF, 0x00}, true, true, 0x00FF, 0}, // 0x00FF means a name on Bluetooth
        {true, {3, 0, 2, 0xFF, 0xFF}, true, false, 0xFFFF, 0},
        {true, {3, 0, 2, 0x00, 0x00}, true, false, 0, 0},
        {true, {3, 0, 5, 0xFF, 0xFF}, false, false, 0, 0},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const Row& row = rows[i];
        std::vector<uint8_t> reply{uint8_t (row.bluetooth ? 4 : 0), 0xC0, 0x1F};
        reply.insert (reply.end(), row.reply.begin(), row.reply.end());
        reply.resize (row.bluetooth ? 21 : 65, 0);
        // The reply's own id byte is passed in, so only the remaining checks decide each row.
        NameReadResult r = DecodeMacroNameReply (row.bluetooth, reply[0], 2, reply.data(), reply.size());
        FinishMacroName (r);
        EXPECT_EQ (r.ok, row.ok) << "row " << i;
        EXPECT_EQ (r.errorCode, row.error) << "row " << i;
        EXPECT_EQ (r.hasName, row.hasName) << "row " << i;
        // The language is compared only for accepted replies.
        if (r.ok)
        {
            EXPECT_EQ (r.languageId, row.lang) << "row " << i;
        }
    }
}

TEST (MacroNames, BluetoothContinuationMustMatch)
{
    std::vector<uint8_t> h (21, 0);
    // The header announces 16 name bytes and carries 12 of them, so one continuation is still
    // needed.
    h = {4, 0xC0, 0x1F, 60, 0, 7, 0x09, 0x04, 16, 'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 'f', 0};
    NameReadResult r = DecodeMacroNameReply (true, 4, 7, h.data(), h.size());
    ASSERT_TRUE (r.ok);
    ASSERT_EQ (r.continuationsNeeded, 1);
    // A continuation for macro 7 with sequence 2 at byte 6, carrying the last two units.
    std::vector<uint8_t> c{4, 0xC0, 0x1D, 16, 0, 7, 2, 'g', 0, 'h', 0};
    c.resize (21, 0);
    EXPECT_FALSE (AddMacroNameContinuation (r, 7, 1, c.data(), c.size())); // wrong sequence number
    c[6] = 1;
    // With sequence 1 the continuation is taken, and the name completes as "abcdefgh".
    EXPECT_TRUE (AddMacroNameContinuation (r, 7, 1, c.data(), c.size()));
    FinishMacroName (r);
    EXPECT_EQ (r.name, u"abcdefgh");
}
} // namespace

namespace
{
// Arbitrary replies from a mouse: the assembler and the name decoder stay inside their buffers
// (run under ASan) and never give more than 100 events or 28 name units.
TEST (ButtonMacroCodecFuzz, ArbitraryRepliesStayBounded)
{
    // A fixed seed makes every run replay the same reports.
    std::mt19937 rng (4711);
    auto randomReport = [&] (size_t len)
    {
        std::vector<uint8_t> r (len);
        for (auto& b : r)
            b = uint8_t (rng());
        // Half the reports get a count from 1 to 98 at byte 5, past the 0 and 0xFF markers, so
        // more of them reach the continuation handling.
        if (len > 5 && rng() % 2)
            r[5] = uint8_t (1 + rng() % 98); // a plausible count
        return r;
    };
    for (int i = 0; i < 20000; ++i)
    {
        const bool bt = (i % 2) != 0;
        const size_t len = bt ? 21 : 65;
        // A third of the first reports get a random length under 70, which can be shorter or
        // longer than the interface's report.
        auto first = randomReport (rng() % 3 == 0 ? rng() % 70 : len);
        MacroDataReadAssembler a (MacroShapeFor (bt), bt ? 4 : 0);
        bool more = a.Begin (first.data(), first.size());
        int reads = 0;
        while (more)
        {
            auto next = randomReport (len);
            more = a.Offer (next.data(), next.size());
            // The assembler itself must end the read within MaxReads offers.
            ASSERT_LE (++reads, a.MaxReads());
        }
        // 600 bytes is 100 events of 6 bytes each.
        ASSERT_LE (a.Events (1000).size(), 600u);

        auto reply = randomReport (len);
        // Byte 5 is passed as the expected index, so the index check passes and the name handling
        // runs.
        NameReadResult r = DecodeMacroNameReply (bt, reply[0], reply[5], reply.data(), reply.size());
        for (int j = 1; j <= r.continuationsNeeded; ++j)
        {
            auto c = randomReport (len);
            // Continuations come with the matching index and in sequence, so it is their random
            // content that gets decoded.
            AddMacroNameContinuation (r, reply[5], uint8_t (j), c.data(), c.size());
        }
        FinishMacroName (r);
        ASSERT_LE (r.name.size(), 28u);
    }
}
} // namespace
