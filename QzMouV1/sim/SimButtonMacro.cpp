// The mouse's answers to the button and macro commands, single and multi-report.
#include "SimMouse.h"

#include "Protocol.h"

#include <algorithm>
#include <memory>

namespace qzmou::sim
{
namespace
{
// Direction bytes that form the high byte of each handler key.
constexpr uint8_t R = kDirRead;
constexpr uint8_t W = kDirWrite;
// Failure codes passed to Error: a bad slot, button or sequence number, and an inconsistent macro
// length.
constexpr uint8_t kIndexError = 2;
constexpr uint8_t kLengthError = 3;

// A multi-report write in progress on this interface; handlers run under the mouse's lock.
struct Pending
{
    int macro = 0; // macro-data write: index, 0 when none
    size_t total = 0;
    // Number of continuation reports the macro needs; the write completes when continuation number
    // expected arrives.
    size_t expected = 0;
    // Sequence number the next continuation must carry, starting at 1.
    size_t next = 1;
    uint8_t count = 0;
    // Staging buffer, pre-filled with 0xFF, that StoreMacro copies from once the last continuation
    // lands.
    std::vector<uint8_t> bytes;

    int nameIndex = 0; // Bluetooth name write
    uint16_t nameLanguage = 0;
    // Bytes the finished name must hold, at most 56.
    size_t nameLength = 0;
    std::vector<uint8_t> nameBytes;
    // Continuation number the next name report must carry.
    int nameNext = 1;
};

// Bluetooth framing uses smaller reports, so chunk sizes and header payloads depend on this.
bool Bluetooth (const SimMouse& m)
{
    return m.Kind() == SimKind::Bluetooth;
}

// The index is 1-based (1..14); unused event bytes become 0xFF and at most the slot's event
// capacity is kept, so a longer total is cut.
void StoreMacro (SimState& s, int index, const std::vector<uint8_t>& bytes, size_t total, uint8_t count)
{
    SimMacro& macro = s.macros[size_t (index - 1)];
    macro.events.fill (0xFF);
    std::copy_n (bytes.begin(), std::min (total, macro.events.size()), macro.events.begin());
    macro.count = count;
}

void MacroDataWrite (Pending& p, SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
{
    // Codes 0x20..0x2D map to macro slots 1..14.
    const int index = c[2] - 0x1F;
    const size_t headerBytes = Bluetooth (m) ? 0 : 54;
    const size_t chunk = Bluetooth (m) ? 12 : 60;
    // Byte 4 is the sequence number: 0 marks the header report, 1 onward the continuations.
    if (c[4] == 0)
    {
        const uint8_t count = c[5];
        const size_t total = size_t (c[7]) | (size_t (c[8]) << 8);
        // Count must be 1..98 and the little-endian total exactly six bytes per event; count 20
        // needs total 120, and anything else gets a length error.
        if (count == 0 || count > 98 || total != size_t (count) * 6)
            return out.push_back (m.Error (c, kLengthError));
        p.macro = index;
        p.total = total;
        p.count = count;
        p.next = 1;
        // Two spare chunks past the data keep continuation writes in range; count 20 on cable
        // gives 54 + (120 / 60 + 2) * 60 = 294 bytes.
        p.bytes.assign (headerBytes + (total / chunk + 2) * chunk, 0xFF);
        // A cable header carries the first 54 event bytes from offset 11; a Bluetooth header
        // carries none.
        std::copy_n (c + 11, std::min (headerBytes, total), p.bytes.begin());
        // Cable total 120 gives (120 + 59) / 60 = 2 continuations, Bluetooth total 120 gives 10; a
        // cable total of 54 or less fits in the header and completes at once.
        p.expected = total > headerBytes ? (total + chunk - 1) / chunk : 0;
        if (p.expected == 0)
        {
            StoreMacro (s, index, p.bytes, total, count);
            p.macro = 0;
        }
        return out.push_back (m.Ack (c));
    }
    const size_t k = c[4];
    // A continuation for another slot or out of order abandons the whole write, so the sender must
    // restart from the header.
    if (p.macro != index || k != p.next)
    {
        p.macro = 0;
        return out.push_back (m.Error (c, kIndexError));
    }
    // Byte 3 is the continuation's data length, never taken as more than one chunk; the data
    // starts at byte 5.
    const size_t len = std::min<size_t> (c[3], chunk);
    // Continuation k lands after the header bytes plus k-1 chunks: on cable, k=2 starts at 54 + 60
    // = 114.
    const size_t offset = headerBytes + (k - 1) * chunk;
    for (size_t i = 0; i < len && offset + i < p.bytes.size(); ++i)
        p.bytes[offset + i] = c[5 + i];
    ++p.next;
    // Completes on the expected-th continuation; every continuation, the last included, is
    // acknowledged.
    if (k == p.expected)
    {
        StoreMacro (s, index, p.bytes, p.total, p.count);
        p.macro = 0;
    }
    out.push_back (m.Ack (c));
}

// Header with the first 54 event bytes (none on Bluetooth), then the continuations that carry data.
void MacroDataRead (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
{
    // Registered only for codes 0x20..0x2D, so the slot index is always 1..14.
    const int index = c[2] - 0x1F;
    const SimMacro& macro = s.macros[size_t (index - 1)];
    const size_t total = size_t (macro.count) * 6;
    const bool bt = Bluetooth (m);
    const size_t headerBytes = bt ? 0 : 54;
    const size_t chunk = bt ? 12 : 60;

    Bytes h = m.ReplyTo (c);
    // Length field: 6 on Bluetooth, total + 6 when the whole macro fits in a cable header,
    // otherwise 60; count 5 on cable (30 bytes) gives 36.
    WriteHeader (h.data(), c[0], c[1], c[2], uint16_t (bt ? 6 : (total <= headerBytes ? total + 6 : 60)));
    h[5] = uint8_t (macro.count);
    h[7] = uint8_t (total & 0xFF);
    h[8] = uint8_t (total >> 8);
    for (size_t i = 0; i < std::min (headerBytes, total) && 11 + i < h.size(); ++i)
        h[11 + i] = macro.events[i];
    out.push_back (h);

    // Cable count 20 (120 bytes) sends k=1 with 60 bytes from offset 54 and k=2 with 6 bytes from
    // 114; Bluetooth sends 12-byte continuations from offset 0.
    size_t k = 1;
    for (size_t offset = headerBytes; offset < total; offset += chunk, ++k)
    {
        // A dropped continuation still uses up its number, so the reader sees a gap in the
        // sequence rather than a renumbering.
        if (int (k) == m.DroppedContinuation())
            continue;
        Bytes r = m.ReplyTo (c);
        // Unused payload bytes read 0xFF, like unused bytes of the stored event array.
        std::fill (r.begin() + 5, r.end(), 0xFF);
        WriteHeader (r.data(), c[0], c[1], c[2],
                     ContinuationField (uint8_t (std::min (chunk, total - offset)), uint8_t (k)));
        for (size_t i = 0; i < r[3] && 5 + i < r.size(); ++i)
            r[5 + i] = macro.events[offset + i];
        out.push_back (r);
    }
}

void NameWrite (Pending& p, SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
{
    // The slot index sits at byte 5 of both header and continuation reports.
    const int index = c[5];
    const bool bt = Bluetooth (m);
    // 0x1F starts a name write; the other registered code, 0x1D, is a continuation.
    if (c[2] == 0x1F)
    {
        if (index < 1 || index > 14)
            return out.push_back (m.Error (c, kIndexError));
        p.nameIndex = index;
        p.nameLanguage = uint16_t (c[6] | (c[7] << 8));
        // The length byte is capped at 56; a cable header carries the whole name from byte 9, a
        // Bluetooth header only its first 12 bytes.
        p.nameLength = std::min<size_t> (c[8], 56);
        p.nameBytes.assign (c + 9, c + 9 + (bt ? std::min<size_t> (12, p.nameLength) : p.nameLength));
        p.nameNext = 1;
    }
    else
    {
        // Continuations are accepted only on Bluetooth and must name the pending slot and the next
        // number; unlike a macro write, a refused continuation leaves the pending name in place.
        if (!bt || p.nameIndex != index || c[6] != p.nameNext)
            return out.push_back (m.Error (c, kIndexError));
        // Up to 14 bytes per continuation from byte 7; a 30-byte name on Bluetooth arrives as 12 +
        // 14 + 4.
        const size_t take = std::min<size_t> (14, p.nameLength - p.nameBytes.size());
        p.nameBytes.insert (p.nameBytes.end(), c + 7, c + 7 + take);
        ++p.nameNext;
    }
    // Stores once enough bytes have arrived; length 0 completes at the header with an empty name.
    if (p.nameIndex != 0 && p.nameBytes.size() >= p.nameLength)
    {
        SimMacro& macro = s.macros[size_t (p.nameIndex - 1)];
        macro.languageId = p.nameLanguage;
        macro.nameBytes = p.nameBytes;
        p.nameIndex = 0;
    }
    out.push_back (m.Ack (c));
}

void NameRead (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
{
    const int index = c[5];
    if (index < 1 || index > 14)
        return out.push_back (m.Error (c, kIndexError));
    const SimMacro& macro = s.macros[size_t (index - 1)];
    Bytes r = m.ReplyTo (c);
    r[5] = uint8_t (index);
    if (c[2] == 0x1D)
    {
        // Continuation j reads the 14 bytes after the 12 in the header: j=1 starts at 12, j=2 at
        // 26; bytes past the stored name stay zero.
        const size_t from = 12 + size_t (c[6] - 1) * 14;
        WriteHeader (r.data(), c[0], c[1], c[2], 16);
        r[6] = c[6];
        for (size_t i = 0; i < 14 && from + i < macro.nameBytes.size() && 7 + i < r.size(); ++i)
            r[7 + i] = macro.nameBytes[from + i];
        return out.push_back (r);
    }
    WriteHeader (r.data(), c[0], c[1], c[2], 60);
    r[6] = uint8_t (macro.languageId & 0xFF);
    r[7] = uint8_t (macro.languageId >> 8);
    // Language id 0xFFFF means no name: the length and name bytes stay zero.
    if (macro.languageId != 0xFFFF)
    {
        r[8] = uint8_t (macro.nameBytes.size());
        // A Bluetooth header holds at most 12 name bytes; the rest come through 0x1D reads.
        const size_t inHeader = Bluetooth (m) ? std::min<size_t> (12, macro.nameBytes.size()) : macro.nameBytes.size();
        for (size_t i = 0; i < inHeader && 9 + i < r.size(); ++i)
            r[9 + i] = macro.nameBytes[i];
    }
    out.push_back (r);
}
} // namespace

// One Pending serves all write handlers of this mouse, so partial transfers persist between
// reports; a new macro header replaces any macro write in progress, and a new name header any name
// write.
void InstallButtonMacroHandlers (SimMouse& mouse)
{
    auto pending = std::make_shared<Pending>();

    mouse.SetHandler (R, 0x02,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Seven function codes, then the seven keys, one byte per button.
                          uint8_t p[14];
                          for (size_t b = 0; b < 7; ++b)
                          {
                              p[b] = s.buttons[b].function;
                              p[7 + b] = s.buttons[b].key;
                          }
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (R, 0x03,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          uint8_t p[7];
                          for (size_t b = 0; b < 7; ++b)
                              p[b] = s.buttons[b].macroNumber;
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (R, 0x04,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          uint8_t p[21];
                          for (size_t b = 0; b < 7; ++b)
                              std::copy_n (s.buttons[b].redefined, 3, p + 3 * b);
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (R, 0x05,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          uint8_t p[14];
                          for (size_t b = 0; b < 7; ++b)
                          {
                              // Pressing counters go out as little-endian 16-bit pairs, button 1
                              // first.
                              p[2 * b] = uint8_t (s.buttons[b].pressingCount & 0xFF);
                              p[2 * b + 1] = uint8_t (s.buttons[b].pressingCount >> 8);
                          }
                          out.push_back (m.ReadReply (c, p, sizeof (p)));
                      });
    mouse.SetHandler (W, 0x1A,
                      [] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                      {
                          // Buttons are numbered 1..7 in the report; anything else is an index
                          // error.
                          const int b = c[5] - 1;
                          if (b < 0 || b > 6)
                              return out.push_back (m.Error (c, kIndexError));
                          SimButton& button = s.buttons[size_t (b)];
                          button.function = c[6];
                          // Byte 7 is skipped: the key comes from byte 8 and the three redefined
                          // bytes from 9..11.
                          button.key = c[8];
                          std::copy_n (c + 9, 3, button.redefined);
                          // A function code 1..14 also selects that macro slot, so function 5 sets
                          // macro number 5; any other code clears it.
                          button.macroNumber = c[6] >= 1 && c[6] <= 14 ? c[6] : 0;
                          out.push_back (m.Ack (c));
                      });
    // Each slot's data write and read share the code 0x1F + slot.
    for (uint8_t code = 0x20; code <= 0x2D; ++code)
    {
        mouse.SetHandler (W, code,
                          [pending] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                          { MacroDataWrite (*pending, m, c, s, out); });
        mouse.SetHandler (R, code, &MacroDataRead);
    }
    // Both name codes go to the same writer and reader, which tell header and continuation apart
    // by code.
    for (uint8_t code : {uint8_t (0x1F), uint8_t (0x1D)})
    {
        mouse.SetHandler (W, code,
                          [pending] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                          { NameWrite (*pending, m, c, s, out); });
        mouse.SetHandler (R, code, &NameRead);
    }
}
} // namespace qzmou::sim
