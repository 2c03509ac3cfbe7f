#include "SimButtonMacro.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qzsim
{
namespace
{
constexpr uint8_t kRead = 0xC0;
constexpr uint8_t kWrite = 0x40;
constexpr uint8_t kIndexError = 2;
constexpr uint8_t kLengthError = 3;
constexpr uint8_t kDataError = 4;

SimReport Reply (const uint8_t* command, size_t inputLength)
{
    SimReport r (inputLength, 0);
    for (size_t i = 0; i < 3 && i < r.size (); ++i)
        r[i] = command[i];
    return r;
}

SimReport Ack (const uint8_t* command, size_t inputLength)
{
    SimReport r = Reply (command, inputLength);
    r[3] = 2;
    r[5] = 0xEC;
    r[6] = 0xAC;
    return r;
}

SimReport Nack (const uint8_t* command, size_t inputLength, uint8_t code)
{
    SimReport r = Reply (command, inputLength);
    r[3] = 3;
    r[7] = code;
    return r;
}

SimReport ReadFailure (const uint8_t* command, size_t inputLength, uint8_t code)
{
    SimReport r = Reply (command, inputLength);
    r[3] = 3;
    r[5] = 0xEC;
    r[6] = 0xFA;
    r[7] = code;
    return r;
}

void Put (SimReport& r, size_t offset, uint8_t value)
{
    if (offset < r.size ())
        r[offset] = value;
}
} // namespace

bool SimButtonMacro::Handle (bool bluetooth, const uint8_t* r, size_t length, size_t inputLength,
                             std::vector<SimReport>& replies)
{
    if (r == nullptr || length < 5)
        return false;
    const uint8_t dir = r[1];
    const uint8_t code = r[2];
    std::lock_guard<std::mutex> guard (lock);

    if (dir == kRead && code == 0x02)
    {
        SimReport out = Reply (r, inputLength);
        out[3] = 14;
        for (int b = 0; b < 7; ++b)
        {
            Put (out, 5 + size_t (b), buttons[size_t (b)].function);
            Put (out, 12 + size_t (b), buttons[size_t (b)].key);
        }
        replies.push_back (out);
        return true;
    }
    if (dir == kRead && code == 0x03)
    {
        SimReport out = Reply (r, inputLength);
        out[3] = 7;
        for (int b = 0; b < 7; ++b)
        {
            const uint8_t f = buttons[size_t (b)].function;
            Put (out, 5 + size_t (b), f >= 1 && f <= 14 ? f : 0);
        }
        replies.push_back (out);
        return true;
    }
    if (dir == kRead && code == 0x04)
    {
        SimReport out = Reply (r, inputLength);
        out[3] = 21;
        for (size_t b = 0; b < 7; ++b)
            for (size_t i = 0; i < 3; ++i)
                Put (out, 5 + b * 3 + i, buttons[b].redefined[i]);
        replies.push_back (out);
        return true;
    }
    if (dir == kRead && code == 0x05)
    {
        SimReport out = Reply (r, inputLength);
        out[3] = 14;
        for (size_t b = 0; b < 7; ++b)
        {
            Put (out, 5 + b * 2, uint8_t (buttons[b].pressCount & 0xFF));
            Put (out, 6 + b * 2, uint8_t (buttons[b].pressCount >> 8));
        }
        replies.push_back (out);
        return true;
    }
    if (dir == kWrite && code == 0x1A)
    {
        const int b = r[5] - 1;
        if (length < 12 || b < 0 || b > 6)
        {
            replies.push_back (Nack (r, inputLength, kIndexError));
            return true;
        }
        SimButton& button = buttons[size_t (b)];
        button.function = r[6];
        button.key = r[8];
        button.redefined = { r[9], r[10], r[11] };
        replies.push_back (Ack (r, inputLength));
        return true;
    }
    if (code >= 0x20 && code <= 0x2D)
    {
        if (dir == kWrite)
            MacroDataWrite (bluetooth, r, inputLength, replies);
        else if (dir == kRead)
            MacroDataRead (bluetooth, r, inputLength, replies);
        else
            return false;
        return true;
    }
    if (code == 0x1F || code == 0x1D)
    {
        if (dir == kWrite)
            NameWrite (bluetooth, r, inputLength, replies);
        else if (dir == kRead)
            NameRead (bluetooth, r, inputLength, replies);
        else
            return false;
        return true;
    }
    return false;
}

void SimButtonMacro::MacroDataWrite (bool bluetooth, const uint8_t* r, size_t inputLength,
                                     std::vector<SimReport>& replies)
{
    const int index = r[2] - 0x1F;
    const size_t headerBytes = bluetooth ? 0 : 54;
    const size_t chunk = bluetooth ? 12 : 60;
    if (r[4] == 0)
    {
        // Header: count, 0, total LE32, then event bytes on cable and receiver.
        const uint8_t count = r[5];
        const size_t total = size_t (r[7]) | (size_t (r[8]) << 8);
        if (count == 0 || count > 98 || total != size_t (count) * 6)
        {
            replies.push_back (Nack (r, inputLength, kLengthError));
            return;
        }
        pendingMacro = {};
        pendingMacro.index = index;
        pendingMacro.total = total;
        pendingMacro.count = count;
        pendingMacro.bytes.assign (headerBytes + (total / chunk + 2) * chunk, 0xFF);
        const size_t inHeader = std::min (headerBytes, total);
        std::copy (r + 11, r + 11 + inHeader, pendingMacro.bytes.begin ());
        pendingMacro.expected = total > headerBytes ? (total + chunk - 1) / chunk : 0;
        if (pendingMacro.expected == 0)
        {
            macros[size_t (index - 1)].events.assign (pendingMacro.bytes.begin (),
                                                     pendingMacro.bytes.begin () + std::ptrdiff_t (total));
            pendingMacro = {};
        }
        replies.push_back (Ack (r, inputLength));
        return;
    }
    // Continuation k of the write in progress.
    const size_t k = r[4];
    if (pendingMacro.index != index || k != pendingMacro.next)
    {
        pendingMacro = {};
        replies.push_back (Nack (r, inputLength, kIndexError));
        return;
    }
    const size_t len = std::min<size_t> (r[3], chunk);
    const size_t offset = headerBytes + (k - 1) * chunk;
    for (size_t i = 0; i < len && offset + i < pendingMacro.bytes.size (); ++i)
        pendingMacro.bytes[offset + i] = r[5 + i];
    ++pendingMacro.next;
    if (k == pendingMacro.expected)
    {
        macros[size_t (index - 1)].events.assign (pendingMacro.bytes.begin (),
                                                 pendingMacro.bytes.begin () + std::ptrdiff_t (pendingMacro.total));
        pendingMacro = {};
    }
    replies.push_back (Ack (r, inputLength));
}

void SimButtonMacro::MacroDataRead (bool bluetooth, const uint8_t* r, size_t inputLength,
                                    std::vector<SimReport>& replies)
{
    const int index = r[2] - 0x1F;
    const std::vector<uint8_t>& events = macros[size_t (index - 1)].events;
    const size_t total = events.size ();
    const size_t headerBytes = bluetooth ? 0 : 54;
    const size_t chunk = bluetooth ? 12 : 60;

    SimReport h = Reply (r, inputLength);
    h[3] = uint8_t (bluetooth ? 6 : (total <= headerBytes ? total + 6 : 60));
    h[5] = uint8_t (total / 6);
    h[7] = uint8_t (total & 0xFF);
    h[8] = uint8_t (total >> 8);
    for (size_t i = 0; i < std::min (headerBytes, total); ++i)
        Put (h, 11 + i, events[i]);
    replies.push_back (h);

    size_t k = 1;
    for (size_t offset = headerBytes; offset < total; offset += chunk, ++k)
    {
        if (int (k) == faults.dropReadContinuation)
            continue;
        SimReport c = Reply (r, inputLength);
        std::fill (c.begin () + 5, c.end (), 0xFF);
        c[3] = uint8_t (std::min (chunk, total - offset));
        c[4] = uint8_t (k);
        for (size_t i = 0; i < c[3]; ++i)
            Put (c, 5 + i, events[offset + i]);
        replies.push_back (c);
    }
}

void SimButtonMacro::NameWrite (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies)
{
    const int index = r[5];
    if (r[2] == 0x1F)
    {
        if (index < 1 || index > 14)
        {
            replies.push_back (Nack (r, inputLength, kIndexError));
            return;
        }
        if (faults.nackNameHeader)
        {
            replies.push_back (Nack (r, inputLength, kDataError));
            return;
        }
        const size_t n = std::min<size_t> (r[8], 56);
        pendingName = {};
        pendingName.index = index;
        pendingName.languageId = uint16_t (r[6] | (r[7] << 8));
        pendingName.length = n;
        const size_t inHeader = bluetooth ? std::min<size_t> (12, n) : n;
        pendingName.bytes.assign (r + 9, r + 9 + inHeader);
    }
    else
    {
        const int j = r[6];
        if (! bluetooth || pendingName.index != index || j != pendingName.next)
        {
            replies.push_back (Nack (r, inputLength, kIndexError));
            return;
        }
        if (j == faults.nackNameContinuation)
        {
            pendingName = {};
            replies.push_back (Nack (r, inputLength, kDataError));
            return;
        }
        const size_t take = std::min<size_t> (14, pendingName.length - pendingName.bytes.size ());
        pendingName.bytes.insert (pendingName.bytes.end (), r + 7, r + 7 + take);
        ++pendingName.next;
    }
    if (pendingName.index != 0 && pendingName.bytes.size () >= pendingName.length)
    {
        SimMacroSlot& slot = macros[size_t (pendingName.index - 1)];
        slot.hasName = true;
        slot.languageId = pendingName.languageId;
        slot.nameBytes = pendingName.bytes;
        pendingName = {};
    }
    replies.push_back (Ack (r, inputLength));
}

void SimButtonMacro::NameRead (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies)
{
    const int index = r[5];
    if (index < 1 || index > 14)
    {
        replies.push_back (ReadFailure (r, inputLength, kIndexError));
        return;
    }
    const SimMacroSlot& slot = macros[size_t (index - 1)];
    SimReport out = Reply (r, inputLength);
    if (r[2] == 0x1D)
    {
        const int j = r[6];
        if (j == faults.silentNameContinuation)
            return;
        out[3] = 16;
        out[5] = uint8_t (index);
        out[6] = uint8_t (j);
        const size_t from = 12 + size_t (j - 1) * 14;
        for (size_t i = 0; i < 14 && from + i < slot.nameBytes.size (); ++i)
            Put (out, 7 + i, slot.nameBytes[from + i]);
        replies.push_back (out);
        return;
    }
    out[3] = 60;
    out[5] = uint8_t (index);
    const uint16_t lang = slot.hasName ? slot.languageId : 0xFFFF;
    out[6] = uint8_t (lang & 0xFF);
    out[7] = uint8_t (lang >> 8);
    if (slot.hasName)
    {
        out[8] = uint8_t (slot.nameBytes.size ());
        const size_t inHeader = bluetooth ? std::min<size_t> (12, slot.nameBytes.size ()) : slot.nameBytes.size ();
        for (size_t i = 0; i < inHeader; ++i)
            Put (out, 9 + i, slot.nameBytes[i]);
    }
    replies.push_back (out);
}

SimButton SimButtonMacro::Button (int index) const
{
    std::lock_guard<std::mutex> guard (lock);
    return buttons.at (size_t (index));
}

SimMacroSlot SimButtonMacro::Macro (int index) const
{
    std::lock_guard<std::mutex> guard (lock);
    return macros.at (size_t (index - 1));
}

void SimButtonMacro::SetMacro (int index, const SimMacroSlot& slot)
{
    std::lock_guard<std::mutex> guard (lock);
    macros.at (size_t (index - 1)) = slot;
}

void SimButtonMacro::PressButton (int index)
{
    std::lock_guard<std::mutex> guard (lock);
    ++buttons.at (size_t (index)).pressCount;
}

void SimButtonMacro::SetFaults (const SimButtonMacroFaults& f)
{
    std::lock_guard<std::mutex> guard (lock);
    faults = f;
}

void SimButtonMacro::ResetToDefaults ()
{
    std::lock_guard<std::mutex> guard (lock);
    buttons = {};
    macros = {};
    pendingMacro = {};
    pendingName = {};
}

namespace
{
std::string Hex (const std::vector<uint8_t>& bytes)
{
    std::string s;
    char two[3];
    for (uint8_t b : bytes)
    {
        std::snprintf (two, sizeof (two), "%02x", b);
        s += two;
    }
    return s.empty () ? "-" : s;
}

std::vector<uint8_t> Unhex (const std::string& s)
{
    std::vector<uint8_t> out;
    if (s == "-")
        return out;
    for (size_t i = 0; i + 1 < s.size (); i += 2)
    {
        unsigned v = 0;
        if (std::sscanf (s.c_str () + i, "%2x", &v) != 1)
            return {};
        out.push_back (uint8_t (v));
    }
    return out;
}
} // namespace

std::string SimButtonMacro::Save () const
{
    std::lock_guard<std::mutex> guard (lock);
    std::ostringstream out;
    for (size_t b = 0; b < buttons.size (); ++b)
        out << "button " << b << ' ' << int (buttons[b].function) << ' ' << int (buttons[b].key) << ' '
            << int (buttons[b].redefined[0]) << ' ' << int (buttons[b].redefined[1]) << ' '
            << int (buttons[b].redefined[2]) << ' ' << buttons[b].pressCount << '\n';
    for (size_t m = 0; m < macros.size (); ++m)
        out << "macro " << (m + 1) << ' ' << Hex (macros[m].events) << ' ' << int (macros[m].hasName) << ' '
            << macros[m].languageId << ' ' << Hex (macros[m].nameBytes) << '\n';
    return out.str ();
}

void SimButtonMacro::Load (const std::string& text)
{
    std::lock_guard<std::mutex> guard (lock);
    std::istringstream in (text);
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream l (line);
        std::string kind;
        l >> kind;
        if (kind == "button")
        {
            int b = -1, f = 0, k = 0, r0 = 0, r1 = 0, r2 = 0;
            unsigned presses = 0;
            if ((l >> b >> f >> k >> r0 >> r1 >> r2 >> presses) && b >= 0 && b < 7)
                buttons[size_t (b)] = { uint8_t (f), uint8_t (k), { uint8_t (r0), uint8_t (r1), uint8_t (r2) },
                                        uint16_t (presses) };
        }
        else if (kind == "macro")
        {
            int m = 0, hasName = 0;
            unsigned lang = 0;
            std::string events, name;
            if ((l >> m >> events >> hasName >> lang >> name) && m >= 1 && m <= 14)
            {
                SimMacroSlot slot;
                slot.events = Unhex (events);
                if (slot.events.size () % 6 != 0 || slot.events.size () > 98 * 6)
                    slot.events.clear ();
                slot.hasName = hasName != 0;
                slot.languageId = uint16_t (lang);
                slot.nameBytes = Unhex (name);
                if (slot.nameBytes.size () > 56)
                    slot.nameBytes.resize (56);
                macros[size_t (m - 1)] = slot;
            }
        }
    }
}
} // namespace qzsim
