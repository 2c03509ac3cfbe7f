/*
 * Writes and reads the hello as space-separated decimal tokens: the magic word, vendor, product,
 * version and collection count. For each collection follow its usage page, usage, input, output
 * and feature lengths, and a counted list of report ids. Decoding checks every count and value
 * against its bound and writes info only when the whole message parsed.
 */
#include "VirtualHello.h"

#include <sstream>

namespace tqHid
{
namespace
{
constexpr const char* kMagic = "QZVM1";
}

std::string EncodeVirtualHello (const HidInfo& info)
{
    std::ostringstream out;
    // For example, vendor 4660, product 1, version 256 and one collection (page 1, usage 2,
    // lengths 8, 8, 0, ids 1 and 2) gives "QZVM1 4660 1 256 1 1 2 8 8 0 2 1 2".
    out << kMagic << ' ' << info.vendorId << ' ' << info.productId << ' ' << info.version << ' '
        << info.collections.size();
    for (const auto& c : info.collections)
    {
        out << ' ' << c.usagePage << ' ' << c.usage << ' ' << c.inputReportLength << ' ' << c.outputReportLength << ' '
            << c.featureReportLength << ' ' << c.reportIds.size();
        for (uint8_t id : c.reportIds)
            out << ' ' << int (id);
    }
    return out.str();
}

bool DecodeVirtualHello (const std::string& text, HidInfo& info)
{
    std::istringstream in (text);
    std::string magic;
    unsigned vid = 0, pid = 0, version = 0, collections = 0;
    // Bounds are checked as unsigned before narrowing: at most 16 collections, and 16-bit fields
    // no larger than 0xFFFF.
    if (!(in >> magic >> vid >> pid >> version >> collections) || magic != kMagic || collections > 16 || vid > 0xFFFF ||
        pid > 0xFFFF || version > 0xFFFF)
        return false;
    HidInfo parsed;
    parsed.vendorId = uint16_t (vid);
    parsed.productId = uint16_t (pid);
    parsed.version = uint16_t (version);
    for (unsigned i = 0; i < collections; ++i)
    {
        unsigned page = 0, usage = 0, inLen = 0, outLen = 0, featLen = 0, ids = 0;
        // Lengths are capped at 4096 and the id count at 255, so a hostile count cannot make the
        // loop below run long.
        if (!(in >> page >> usage >> inLen >> outLen >> featLen >> ids) || page > 0xFFFF || usage > 0xFFFF ||
            inLen > 4096 || outLen > 4096 || featLen > 4096 || ids > 255)
            return false;
        HidCollection c;
        c.usagePage = uint16_t (page);
        c.usage = uint16_t (usage);
        c.inputReportLength = uint16_t (inLen);
        c.outputReportLength = uint16_t (outLen);
        c.featureReportLength = uint16_t (featLen);
        for (unsigned k = 0; k < ids; ++k)
        {
            unsigned id = 0;
            if (!(in >> id) || id > 255)
                return false;
            c.reportIds.push_back (uint8_t (id));
        }
        parsed.collections.push_back (c);
    }
    // Tokens after the last expected one are never read, so trailing text does not make decoding
    // fail.
    info = parsed;
    return true;
}
} // namespace tqHid
