// Top-level collections, report ids and Windows-style report lengths from report descriptors.
#include "ReportDescriptor.h"

#include <gtest/gtest.h>

#include <vector>

namespace tqHid
{
namespace
{
using D = std::vector<uint8_t>;

// Builds one top-level collection with usage 1 on page pageHigh:pageLow, an optional report id (a
// negative reportId leaves it out), an input of inCount 8-bit fields and, if outCount is not zero,
// an output of outCount fields of the same size.
D Vendor (uint8_t pageLow, uint8_t pageHigh, int reportId, uint8_t inCount, uint8_t outCount)
{
    // The two-byte usage page goes low byte first, so Vendor (0x00, 0xFF, ...) yields page 0xFF00.
    D d = {0x06, pageLow, pageHigh, 0x09, 0x01, 0xA1, 0x01};
    if (reportId >= 0)
        d.insert (d.end(), {0x85, uint8_t (reportId)});
    d.insert (d.end(), {0x75, 0x08, 0x95, inCount, 0x09, 0x01, 0x81, 0x02});
    if (outCount != 0)
        d.insert (d.end(), {0x95, outCount, 0x09, 0x01, 0x91, 0x02});
    d.push_back (0xC0);
    return d;
}

// Five one-bit buttons, 3 bits of padding and two 16-bit axes make 40 bits, or 5 bytes, so the
// mouse's input report is 6 bytes once the id byte is counted.
D MouseCollection (uint8_t reportId)
{
    return {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x85, reportId, 0x09, 0x01, 0xA1, 0x00, // pointer
            0x05, 0x09, 0x19, 0x01, 0x29, 0x05, 0x15, 0x00,     0x25, 0x01, 0x75, 0x01, 0x95, 0x05,
            0x81, 0x02, 0x75, 0x03, 0x95, 0x01, 0x81, 0x01, // padding
            0x05, 0x01, 0x09, 0x30, 0x09, 0x31, 0x75, 0x10,     0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};
}

// Takes the left side by value, so appending never changes the caller's descriptor; this is how
// several top-level collections go into one descriptor.
D operator+ (D a, const D& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// One expected top-level collection: lengths in bytes with the id byte counted, and the report ids
// in the order they appear.
struct Expect
{
    uint16_t page, usage, in, out, feature;
    std::vector<uint8_t> ids;
};

void Check (const ParsedDescriptor& p, bool numbered, const std::vector<Expect>& want)
{
    // Asserting ok and the collection count first keeps the indexing below inside p.collections.
    ASSERT_TRUE (p.ok);
    EXPECT_EQ (numbered, p.numbered);
    ASSERT_EQ (want.size(), p.collections.size());
    for (size_t i = 0; i < want.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& c = p.collections[i];
        EXPECT_EQ (want[i].page, c.usagePage);
        EXPECT_EQ (want[i].usage, c.usage);
        EXPECT_EQ (want[i].in, c.inputReportLength);
        EXPECT_EQ (want[i].out, c.outputReportLength);
        EXPECT_EQ (want[i].feature, c.featureReportLength);
        EXPECT_EQ (want[i].ids, c.reportIds);
    }
}

ParsedDescriptor Parse (const D& d)
{
    return ParseReportDescriptor (d.data(), d.size());
}

TEST (ReportDescriptor, VendorCollectionWithoutReportIds)
{
    // Cable and receiver: 64 data bytes each way, lengths counted with the id byte as on Windows.
    Check (Parse (Vendor (0x00, 0xFF, -1, 64, 64)), false, {{0xFF00, 1, 65, 65, 0, {}}});
}

TEST (ReportDescriptor, BluetoothNodeWithSeveralTopLevelCollections)
{
    // The mouse gives 5 + 1 = 6 input bytes, and the vendor part, on page 0xFF05, gives 20 + 1 =
    // 21 each way; any report id makes the descriptor numbered.
    const auto d = MouseCollection (1) + Vendor (0x05, 0xFF, 4, 20, 20);
    Check (Parse (d), true, {{0x0001, 0x0002, 6, 0, 0, {1}}, {0xFF05, 1, 21, 21, 0, {4}}});
}

TEST (ReportDescriptor, LargestReportOfACollectionDecides)
{
    D d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01,                   //
           0x85, 0x02, 0x75, 0x08, 0x95, 0x10, 0x09, 0x01, 0x81, 0x02, // id 2: 16 bytes in
           0x85, 0x03, 0x95, 0x30, 0x09, 0x01, 0x81, 0x02,             // id 3: 48 bytes in
           0x95, 0x07, 0x09, 0x01, 0xB1, 0x02,                         // id 3: 7 bytes feature
           0xC0};
    // Report size 8 carries over to id 3, so its 48 fields are 48 bytes; the larger input, 48 + 1
    // = 49, sets the collection's length, and the 7-byte feature gives 8.
    Check (Parse (d), true, {{0xFF00, 1, 49, 0, 8, {2, 3}}});
}

TEST (ReportDescriptor, ExtendedUsageAndPushPop)
{
    D d = {0x0B, 0x01, 0x00, 0x00, 0xFF, 0xA1, 0x01,                   // usage FF00:0001 in one item
           0x75, 0x08, 0xA4, 0x75, 0x10, 0x95, 0x02, 0x81, 0x02, 0xB4, // 2 x 16 bits, then size 8 again
           0x95, 0x04, 0x91, 0x02, 0xC0};
    // Inside the push, 2 fields of 16 bits make 4 input bytes; after the pop restores size 8, 4
    // output fields also make 4 bytes, and with the id byte both lengths are 5 even though no
    // report ids are used.
    Check (Parse (d), false, {{0xFF00, 1, 5, 5, 0, {}}});
}

TEST (ReportDescriptor, MalformedInputIsRejected)
{
    const D good = Vendor (0x00, 0xFF, -1, 64, 64);
    const D rows[] = {
        D (good.begin(), good.end() - 1),     // collection never closed
        D (good.begin(), good.begin() + 2),   // item cut short
        {0xC0},                               // end without collection
        {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, // report outside any collection
        {0x85, 0x00},                         // report id 0
        {0xB4},                               // pop without push
    };
    // Each row breaks the one rule named in its comment and must fail to parse.
    for (const auto& d : rows)
        EXPECT_FALSE (Parse (d).ok);
    // A null pointer with a non-zero size also fails.
    EXPECT_FALSE (ParseReportDescriptor (nullptr, 10).ok);
}

TEST (ReportDescriptor, LongItemsAreSkipped)
{
    // The long item declares 2 data bytes after its tag, so all five of its bytes are skipped and
    // the vendor collection after it still parses: 8 input bytes give 9.
    const D d = D{0xFE, 0x02, 0x10, 0xAA, 0xBB} + Vendor (0x00, 0xFF, -1, 8, 0);
    Check (Parse (d), false, {{0xFF00, 1, 9, 0, 0, {}}});
}
} // namespace
} // namespace tqHid
