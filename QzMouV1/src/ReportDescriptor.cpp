/*
 * Walks a HID report descriptor item by item. For each top-level collection it records the usage
 * page and usage, the report ids, and the longest input, output and feature report. Global items
 * live in GlobalState, which a push/pop stack saves and restores. Local usages collect until a
 * main item consumes them, and input, output and feature items add size times count bits to the
 * current report id. Any malformed item stops the walk early, leaving ok false but keeping the
 * collections already finished.
 */
#include "ReportDescriptor.h"

#include <algorithm>
#include <map>

namespace tqHid
{
namespace
{
struct GlobalState
{
    uint32_t usagePage = 0;
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

struct ReportBits
{
    // Bits are summed per report id, with index 0 for input, 1 for output and 2 for feature.
    uint64_t bits[3] = {0, 0, 0}; // input, output, feature
};

uint16_t LengthOf (const std::map<uint32_t, ReportBits>& reports, int direction)
{
    uint64_t most = 0;
    for (const auto& r : reports)
        most = std::max (most, r.second.bits[direction]);
    if (most == 0)
        return 0;
    // Example: a largest report of 60 bits gives 8 bytes plus 1, so 9. A direction with no bits
    // gives 0.
    const uint64_t bytes = (most + 7) / 8 + 1; // plus the report id byte, as Windows counts
    return uint16_t (std::min<uint64_t> (bytes, 0xFFFF));
}
} // namespace

ParsedDescriptor ParseReportDescriptor (const uint8_t* data, size_t length)
{
    ParsedDescriptor out;
    if (data == nullptr)
        return out;

    GlobalState global;
    std::vector<GlobalState> stack;
    std::vector<uint32_t> usages; // local usages, page in the high 16 bits when given
    int depth = 0;
    bool inTop = false;
    HidCollection top;
    std::map<uint32_t, ReportBits> topReports;

    // This runs when depth drops back to 0. Report id 0, meaning no id was given, counts towards
    // the lengths but is not listed in reportIds.
    auto finishTop = [&]
    {
        top.inputReportLength = LengthOf (topReports, 0);
        top.outputReportLength = LengthOf (topReports, 1);
        top.featureReportLength = LengthOf (topReports, 2);
        for (const auto& r : topReports)
            if (r.first != 0)
                top.reportIds.push_back (uint8_t (r.first));
        out.collections.push_back (top);
        top = HidCollection{};
        topReports.clear();
        inTop = false;
    };

    size_t i = 0;
    while (i < length)
    {
        const uint8_t prefix = data[i];
        // A long item is the prefix, a data size byte, a tag byte and then the data, hence a skip
        // of 3 plus the size byte.
        if (prefix == 0xFE) // long item: skip it whole
        {
            if (i + 2 >= length)
                return out;
            i += 3 + size_t (data[i + 1]);
            continue;
        }
        // Size code 3 means 4 bytes. Values are read little-endian and never sign-extended.
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (i + 1 + size > length)
            return out; // item runs past the end
        uint32_t value = 0;
        for (size_t b = 0; b < size; ++b)
            value |= uint32_t (data[i + 1 + b]) << (8 * b);
        const uint8_t tagType = prefix & 0xFC;
        i += 1 + size;

        switch (tagType)
        {
            // Global items.
            case 0x04:
                global.usagePage = value;
                break;
            case 0x74:
                global.reportSize = value;
                break;
            case 0x84:
                // A report id must fit in a byte and must not be 0. Any id marks the descriptor as
                // numbered.
                if (value == 0 || value > 255)
                    return out;
                global.reportId = value;
                out.numbered = true;
                break;
            case 0x94:
                global.reportCount = value;
                break;
            case 0xA4:
                // Push nesting deeper than 16, or a pop without a matching push, ends the walk.
                if (stack.size() >= 16)
                    return out;
                stack.push_back (global);
                break;
            case 0xB4:
                if (stack.empty())
                    return out;
                global = stack.back();
                stack.pop_back();
                break;
            // Local items.
            case 0x08:
                // A 4-byte usage already holds its page. A shorter one takes the current usage
                // page in its high half: page 0x01 and usage 0x02 give 0x00010002.
                usages.push_back (size == 4 ? value : ((global.usagePage & 0xFFFF) << 16) | value);
                break;
            // Main items.
            case 0xA0: // collection
                if (depth == 0)
                {
                    inTop = true;
                    // The top collection takes the first usage before it; with no usage, page and
                    // usage are both 0.
                    const uint32_t u = usages.empty() ? 0 : usages.front();
                    top.usagePage = uint16_t (u >> 16);
                    top.usage = uint16_t (u & 0xFFFF);
                }
                if (++depth > 32)
                    return out;
                usages.clear();
                break;
            case 0xC0: // end collection
                if (depth == 0)
                    return out;
                if (--depth == 0 && inTop)
                    finishTop();
                usages.clear();
                break;
            case 0x80:
            case 0x90:
            case 0xB0:
            {
                if (!inTop)
                    return out; // reports outside any collection
                const int direction = tagType == 0x80 ? 0 : tagType == 0x90 ? 1 : 2;
                const uint64_t bits = uint64_t (global.reportSize) * uint64_t (global.reportCount);
                // Bits add up over every main item with the same id and direction, capped at 2^32.
                auto& entry = topReports[global.reportId].bits[direction];
                entry = std::min<uint64_t> (entry + bits, uint64_t (1) << 32);
                usages.clear();
                break;
            }
            default:
                // Other local items neither store nor clear usages, unknown main items clear them,
                // and other global items are ignored.
                if ((prefix & 0x0C) == 0x08) // other local items
                    break;
                if ((prefix & 0x0C) == 0x00 && tagType != 0x80 && tagType != 0x90 && tagType != 0xB0 &&
                    tagType != 0xA0 && tagType != 0xC0)
                    usages.clear(); // unknown main item
                break;
        }
    }
    // An empty descriptor counts as ok; one with an unclosed collection does not.
    out.ok = depth == 0;
    return out;
}
} // namespace tqHid
