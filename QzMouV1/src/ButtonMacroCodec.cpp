/*
 * Converts the library's button function and key numbers to and from the mouse's codes. It also
 * builds and parses the multi-report macro data and macro name transfers for the cable and
 * Bluetooth report shapes. A macro write is planned up front as a header report followed by
 * numbered continuation reports. A macro read goes through MacroDataReadAssembler: Begin takes the
 * first reply, Offer takes each later report until Finished, and Events joins header and
 * continuation bytes into whole events. Name reads run DecodeMacroNameReply, then on Bluetooth
 * AddMacroNameContinuation for each needed continuation in order, then FinishMacroName.
 */
#include "ButtonMacroCodec.h"

#include <algorithm>
#include <cstring>

namespace tqHid::ButtonMacro
{
using qzmou::ContinuationField;
using qzmou::Echoes;
using qzmou::HasFailureMarker;
using qzmou::kDirRead;
using qzmou::kDirWrite;
using qzmou::ReplyByte;
using qzmou::Report;

namespace
{
Report Command (uint8_t reportId, uint8_t direction, uint8_t code, const std::vector<uint8_t>& payload, uint16_t field)
{
    return qzmou::BuildCommand (reportId, direction, code, field, payload.data(), payload.size());
}

Report Command (uint8_t reportId, uint8_t direction, uint8_t code, const std::vector<uint8_t>& payload)
{
    return Command (reportId, direction, code, payload, static_cast<uint16_t> (payload.size()));
}
} // namespace

// Functions 0 to 13 keep their number and 15 to 17 become 0x40, 0x42 and 0x43. Function 14 and
// anything above 17 become 0xFF, which the simulated mouse holds as a button's factory function.
uint8_t MapFunctionToDevice (uint8_t function)
{
    if (function <= 13)
        return function;
    switch (function)
    {
        case 15:
            return 0x40;
        case 16:
            return 0x42;
        case 17:
            return 0x43;
        default:
            return 0xFF;
    }
}

// Device 0xFF comes back as 18 and any other unknown code as 0xFF, so library 14 goes out as 0xFF
// and returns as 18, while 16 goes to 0x42 and back to 16.
uint8_t MapFunctionFromDevice (uint8_t deviceCode)
{
    if (deviceCode < 14)
        return deviceCode;
    switch (deviceCode)
    {
        case 0x40:
            return 15;
        case 0x42:
            return 16;
        case 0x43:
            return 17;
        case 0xFF:
            return 18;
        default:
            return 0xFF;
    }
}

// Only 201 and 202 move, to 224 and 225; every other key goes out unchanged.
uint8_t MapKeyToDevice (uint8_t key)
{
    if (key == 201)
        return 224;
    if (key == 202)
        return 225;
    return key;
}

// Keys above 202 do not survive a round trip: 224 and 225 return as 201 and 202, any other byte
// above 200 as 0xFF.
uint8_t MapKeyFromDevice (uint8_t deviceKey)
{
    if (deviceKey <= 200)
        return deviceKey;
    if (deviceKey == 224)
        return 201;
    if (deviceKey == 225)
        return 202;
    return 0xFF;
}

MacroShape MacroShapeFor (bool bluetooth)
{
    // Bluetooth uses 21-byte reports, a packet count of 50, 12-byte chunks and no event bytes in
    // the header; the default shape serves cable.
    MacroShape s;
    if (bluetooth)
    {
        s.bluetooth = true;
        s.reportSize = 21;
        s.packetCount = 50;
        s.chunkSize = 12;
        s.headerEventBytes = 0;
    }
    return s;
}

// --- macro data write -----------------------------------------------------------------------

std::vector<Report> PlanMacroDataWrite (const MacroShape& shape, uint8_t reportId, uint8_t index, const uint8_t* events,
                                        uint16_t count)
{
    std::vector<Report> out;
    const size_t total = static_cast<size_t> (count) * kMacroEventSize;
    const size_t chunk = shape.chunkSize;
    // Continuations are counted over all event bytes, not only those past the header. On Bluetooth
    // a 30-byte total gives three, at offsets 0, 12 and 24 carrying 12, 12 and 6 bytes. A total no
    // larger than the header needs none.
    const size_t continuations = total > shape.headerEventBytes ? (total + chunk - 1) / chunk : 0;

    // On cable the continuation count also covers the header's 54 bytes, so the last
    // continuation may start past the events: the buffer holds every byte any report reads.
    std::vector<uint8_t> data (std::max<size_t> (600, shape.headerEventBytes + continuations * chunk), 0xFF);
    if (events != nullptr && total > 0)
        std::memcpy (data.data(), events, total);

    const uint8_t code = MacroDataCode (index);
    // Header payload: the event count in one byte, a zero, then the byte total as four
    // little-endian bytes.
    std::vector<uint8_t> payload{static_cast<uint8_t> (count),
                                 0,
                                 static_cast<uint8_t> (total & 0xFF),
                                 static_cast<uint8_t> ((total >> 8) & 0xFF),
                                 static_cast<uint8_t> ((total >> 16) & 0xFF),
                                 static_cast<uint8_t> (total >> 24)};
    uint16_t lengthField = 6;
    if (!shape.bluetooth)
    {
        const size_t headerBytes = std::min (shape.headerEventBytes, total);
        payload.insert (payload.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t> (headerBytes));
        // Cable headers also carry the first event bytes and announce 6 * count + 6, capped at 60
        // from ten events on (three events give 24).
        lengthField = static_cast<uint16_t> (count <= 9 ? 6 * count + 6 : 60);
    }
    out.push_back (Command (reportId, kDirWrite, code, payload, lengthField));

    for (size_t k = 1; k <= continuations; ++k)
    {
        // Continuation k starts after the header bytes plus k - 1 chunks. One starting within the
        // events carries what remains, possibly zero bytes exactly at the end; one past the end
        // carries a full chunk of the 0xFF fill.
        const size_t offset = shape.headerEventBytes + (k - 1) * chunk;
        // Past the events the mouse expects a full chunk of 0xFF, at the end exactly 0 bytes.
        const size_t len = offset <= total ? std::min (chunk, total - offset) : chunk;
        out.push_back (qzmou::BuildCommand (reportId, kDirWrite, code,
                                            ContinuationField (static_cast<uint8_t> (len), static_cast<uint8_t> (k)),
                                            data.data() + offset, len));
    }
    return out;
}

// --- macro data read ------------------------------------------------------------------------

MacroDataReadAssembler::MacroDataReadAssembler (const MacroShape& s, uint8_t rid)
    : shape (s)
    , reportId (rid)
{
}

// Cuts a longer report and pads a shorter or null one with 0xFF, so fixed-offset reads stay inside
// the slot.
static std::vector<uint8_t> CollectionSlot (size_t size, const uint8_t* report, size_t len)
{
    std::vector<uint8_t> slot (size, 0xFF);
    if (report != nullptr && len > 0)
        std::memcpy (slot.data(), report, std::min (size, len));
    return slot;
}

bool MacroDataReadAssembler::Begin (const uint8_t* reply, size_t len)
{
    first = CollectionSlot (shape.reportSize, reply, len);
    continuations.clear();
    reads = 0;
    // Continuations are awaited only when byte 3 of the first reply exceeds the header's event
    // bytes and byte 5 is neither 0x00 nor 0xFF.
    wantContinuations = first[3] > shape.headerEventBytes && !Empty();
    // Bytes 7 and 8 give the low 16 bits of the byte total; only the part past the header is
    // counted in chunks, capped at packetCount, so a Bluetooth total of 30 wants three.
    const size_t total = static_cast<size_t> (first[7]) | (static_cast<size_t> (first[8]) << 8);
    const size_t beyondHeader = total > shape.headerEventBytes ? total - shape.headerEventBytes : 0;
    wanted = static_cast<int> (std::min<size_t> (static_cast<size_t> (shape.packetCount),
                                                 (beyondHeader + shape.chunkSize - 1) / shape.chunkSize));
    return !Finished();
}

bool MacroDataReadAssembler::Offer (const uint8_t* report, size_t len)
{
    // Ignored reports count toward MaxReads too, so a stream of foreign reports still ends the
    // read.
    ++reads;
    // A report of another collection (another report id on a shared node) is no continuation.
    if (len > 0 && report[0] == reportId && static_cast<int> (continuations.size()) < wanted)
        continuations.push_back (CollectionSlot (shape.reportSize, report, len));
    return !Finished();
}

bool MacroDataReadAssembler::Finished() const
{
    // Reaching MaxReads finishes the read even if a continuation was lost.
    return !wantContinuations || static_cast<int> (continuations.size()) >= wanted || reads >= MaxReads();
}

bool MacroDataReadAssembler::Empty() const
{
    return first.size() < 6 || first[5] == 0x00 || first[5] == 0xFF;
}

std::vector<uint8_t> MacroDataReadAssembler::Events (size_t capacity) const
{
    std::vector<uint8_t> out;
    if (Empty())
        return out;

    // Zero-filled, so unused space ends the event scan below.
    constexpr size_t kAssembled = kMaxMacroEvents * kMacroEventSize;
    std::vector<uint8_t> bytes (kAssembled, 0);
    // Without continuations, cable events start at offset 11 of the first reply; Bluetooth has
    // none there, so no events result.
    if (!wantContinuations)
    {
        if (!shape.bluetooth)
            std::memcpy (bytes.data(), first.data() + 11, std::min (first.size() - 11, kAssembled));
    }
    else
    {
        size_t pos = 0;
        if (!shape.bluetooth)
        {
            std::memcpy (bytes.data(), first.data() + 11, shape.headerEventBytes);
            pos = shape.headerEventBytes;
        }
        // Unlike Begin, chunks are counted over the whole total; each comes from offset 5 of its
        // continuation.
        const size_t total = static_cast<size_t> (first[7]) | (static_cast<size_t> (first[8]) << 8);
        const size_t chunks =
            std::min<size_t> (static_cast<size_t> (shape.packetCount), (total + shape.chunkSize - 1) / shape.chunkSize);
        for (size_t k = 1; k <= chunks && pos < kAssembled; ++k)
        {
            size_t take = shape.chunkSize;
            // On cable the chunk at position packetCount supplies only 6 bytes.
            if (!shape.bluetooth && k == static_cast<size_t> (shape.packetCount))
                take = 6;
            take = std::min (take, kAssembled - pos);
            // A continuation never collected is filled with 0xFF, which ends the event scan there.
            if (k <= continuations.size())
                std::memcpy (bytes.data() + pos, continuations[k - 1].data() + 5, take);
            else
                std::memset (bytes.data() + pos, 0xFF, take); // never collected
            pos += take;
        }
    }

    // Copies whole events, at most capacity, stopping at one whose first byte is 0x00 or 0xFF.
    const size_t limit = std::min<size_t> (capacity, kMaxMacroEvents);
    for (size_t e = 0; e < limit; ++e)
    {
        const uint8_t type = bytes[e * kMacroEventSize];
        if (type == 0x00 || type == 0xFF)
            break;
        out.insert (out.end(), bytes.begin() + static_cast<std::ptrdiff_t> (e * kMacroEventSize),
                    bytes.begin() + static_cast<std::ptrdiff_t> ((e + 1) * kMacroEventSize));
    }
    return out;
}

// --- macro names ----------------------------------------------------------------------------

std::vector<uint8_t> EncodeMacroName (const char16_t* name)
{
    std::vector<uint8_t> bytes;
    // Two little-endian bytes per unit, stopping at NUL or after kMaxMacroNameUnits units; a null
    // name gives no bytes.
    for (int i = 0; name != nullptr && name[i] != 0 && i < kMaxMacroNameUnits; ++i)
    {
        bytes.push_back (static_cast<uint8_t> (name[i] & 0xFF));
        bytes.push_back (static_cast<uint8_t> (name[i] >> 8));
    }
    return bytes;
}

std::vector<Report> PlanMacroNameWrite (bool bluetooth, uint8_t reportId, uint8_t index, uint16_t languageId,
                                        const char16_t* name)
{
    const std::vector<uint8_t> bytes = EncodeMacroName (name);
    const size_t n = bytes.size();
    // Index, language id little-endian, name byte count, then name bytes: all on cable, the first
    // 12 on Bluetooth.
    std::vector<uint8_t> payload{index, static_cast<uint8_t> (languageId & 0xFF),
                                 static_cast<uint8_t> (languageId >> 8), static_cast<uint8_t> (n)};
    const size_t inHeader = bluetooth ? std::min<size_t> (12, n) : n;
    payload.insert (payload.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (inHeader));

    std::vector<Report> out;
    out.push_back (Command (reportId, kDirWrite, kCmdMacroName, payload, 60));
    // The rest goes in at most four continuations of up to 14 bytes, each led by index and j: a
    // 40-byte name sends 12, then 14 and 14.
    if (bluetooth && n > 12)
    {
        const size_t count = std::min<size_t> (4, (n - 12 + 13) / 14);
        size_t sent = 12;
        for (size_t j = 1; j <= count; ++j)
        {
            const size_t take = std::min<size_t> (14, n - sent);
            std::vector<uint8_t> p{index, static_cast<uint8_t> (j)};
            p.insert (p.end(), bytes.begin() + static_cast<std::ptrdiff_t> (sent),
                      bytes.begin() + static_cast<std::ptrdiff_t> (sent + take));
            out.push_back (Command (reportId, kDirWrite, kCmdMacroNameContinuation, p, 16));
            sent += take;
        }
    }
    return out;
}

Report MakeMacroNameRead (uint8_t reportId, uint8_t index)
{
    return Command (reportId, kDirRead, kCmdMacroName, {index});
}

Report MakeMacroNameContinuationRead (uint8_t index, uint8_t j)
{
    // Name continuations exist only on Bluetooth, so this read always carries the Bluetooth report
    // id.
    return Command (qzmou::kBluetoothReportId, kDirRead, kCmdMacroNameContinuation, {index, j});
}

NameReadResult DecodeMacroNameReply (bool bluetooth, uint8_t reportId, uint8_t index, const uint8_t* reply, size_t len)
{
    NameReadResult r;
    if (!Echoes (reply, len, reportId, kDirRead, kCmdMacroName))
        return r;
    if (HasFailureMarker (reply, len))
    {
        r.errorCode = ReplyByte (reply, len, 7);
        return r;
    }
    const uint16_t lang = static_cast<uint16_t> (ReplyByte (reply, len, 6) | (ReplyByte (reply, len, 7) << 8));
    // Bytes 3 and 4 equal to 3 and 0 mark the short reply of an empty slot.
    const bool shortReply = ReplyByte (reply, len, 3) == 3 && ReplyByte (reply, len, 4) == 0;
    // The cable firmware marks "no name" with 0x00FF, the Bluetooth one with 0xFFFF.
    const uint16_t emptyLang = bluetooth ? 0xFFFF : 0x00FF;

    // Bluetooth checks the index at byte 5 even before a no-name answer; cable checks it only for
    // a reply carrying a name.
    if (bluetooth && ReplyByte (reply, len, 5) != index)
        return r;
    if (lang == 0xFFFF || (shortReply && (lang == 0 || lang == emptyLang)))
    {
        r.ok = true;
        r.languageId = lang;
        return r;
    }
    if (ReplyByte (reply, len, 5) != index)
        return r;

    r.ok = true;
    r.hasName = true;
    r.languageId = lang;
    // The length at byte 8 is capped at kMaxMacroNameUnits * 2; a 20-byte Bluetooth name takes 12
    // here and needs one continuation.
    r.nameLength = std::min<size_t> (ReplyByte (reply, len, 8), kMaxMacroNameUnits * 2);
    const size_t inHeader = bluetooth ? std::min<size_t> (12, r.nameLength) : r.nameLength;
    for (size_t i = 0; i < inHeader; ++i)
        r.nameBytes.push_back (ReplyByte (reply, len, 9 + i));
    if (bluetooth && r.nameLength > 12)
        r.continuationsNeeded = static_cast<int> (std::min<size_t> (4, (r.nameLength - 12 + 13) / 14));
    return r;
}

bool AddMacroNameContinuation (NameReadResult& result, uint8_t index, uint8_t j, const uint8_t* reply, size_t len)
{
    // A mismatch of report id 4, index or j returns false and leaves the result unchanged.
    if (!Echoes (reply, len, 4, kDirRead, kCmdMacroNameContinuation) || ReplyByte (reply, len, 5) != index ||
        ReplyByte (reply, len, 6) != j)
        return false;
    // Appends at most 14 bytes, never more than the announced length still lacks, so continuations
    // must come in order of j.
    const size_t left = result.nameLength - std::min (result.nameLength, result.nameBytes.size());
    const size_t take = std::min<size_t> (14, left);
    for (size_t i = 0; i < take; ++i)
        result.nameBytes.push_back (ReplyByte (reply, len, 7 + i));
    return true;
}

void FinishMacroName (NameReadResult& result)
{
    result.name.clear();
    // A lone last byte gets a zero high byte; the first zero unit ends the name.
    for (size_t i = 0; i < result.nameBytes.size(); i += 2)
    {
        const uint8_t lo = result.nameBytes[i];
        const uint8_t hi = i + 1 < result.nameBytes.size() ? result.nameBytes[i + 1] : 0;
        const char16_t unit = static_cast<char16_t> (lo | (hi << 8));
        if (unit == 0)
            break;
        result.name.push_back (unit);
    }
    if (result.name.size() > static_cast<size_t> (kMaxMacroNameUnits))
        result.name.resize (kMaxMacroNameUnits);
}
} // namespace tqHid::ButtonMacro
