/*
 * Turns the virtual mouse's simulated state into line-based text and back, and reads and replaces
 * the file that holds it. SaveSimState writes one keyword line per setting, one "button" line per
 * button and one "macro" line per macro. Byte arrays are written as decimal numbers, and macro
 * events and names as hex. LoadSimState applies each line to a copy of the state and keeps the
 * copy only when the whole line checks out, so unknown or malformed lines are skipped. ReadFile
 * and WriteFileAtomically are the file ends of that round trip.
 */
#include "SimStateFile.h"

#include <Common/Platform/AtomicFile.h>
#include <Common/Platform/RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qzvm
{
using qzmou::sim::SimState;

namespace
{
// Writes two lowercase hex digits per byte. No bytes gives "-", so the field is never empty and a
// saved macro line still splits into the same number of words on load.
std::string Hex (const uint8_t* bytes, size_t n)
{
    std::string s;
    char two[3];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf (two, sizeof (two), "%02x", bytes[i]);
        s += two;
    }
    return s.empty() ? "-" : s;
}

// Reverses Hex: "-" means no bytes, and digits of either case are accepted, so "0aFF" gives {0x0a,
// 0xff}. An odd length or more than maxBytes bytes fails before anything is decoded.
bool Unhex (const std::string& s, std::vector<uint8_t>& out, size_t maxBytes)
{
    out.clear();
    if (s == "-")
        return true;
    if (s.size() % 2 != 0 || s.size() / 2 > maxBytes)
        return false;
    auto digit = [] (char c) -> int
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < s.size(); i += 2)
    {
        const int hi = digit (s[i]), lo = digit (s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back (uint8_t (hi * 16 + lo));
    }
    return true;
}

// Reads n whitespace-separated decimal numbers, each 0..255. It returns false at the first missing
// or larger value and leaves the earlier ones already written, which is harmless because callers
// pass a copy of the state.
template <typename T>
bool ReadBytes (std::istream& in, T* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        unsigned v = 0;
        if (!(in >> v) || v > 255)
            return false;
        out[i] = T (v);
    }
    return true;
}
} // namespace

// Packs the four version digits into one decimal number, so {1,5,8,3} gives 1583. Bytes above 9 in
// the last three places are not carried, so only digit-sized bytes round-trip through
// SetFirmwareNumber.
unsigned FirmwareNumber (const uint8_t version[4])
{
    return version[0] * 1000u + version[1] * 100u + version[2] * 10u + version[3];
}

bool SetFirmwareNumber (SimState& s, unsigned number)
{
    // The mouse reports its version as four digits, the first up to 127.
    if (number > kMaxFirmwareNumber)
        return false;
    // For example, 1583 splits into 1, 5, 8 and 3. The first byte takes everything from the
    // thousands up.
    s.mouseVersion[0] = uint8_t (number / 1000);
    s.mouseVersion[1] = uint8_t (number / 100 % 10);
    s.mouseVersion[2] = uint8_t (number / 10 % 10);
    s.mouseVersion[3] = uint8_t (number % 10);
    return true;
}

std::string SaveSimState (const SimState& s)
{
    std::ostringstream out;
    out << "dpi " << int (s.dpiStage);
    for (uint8_t d : s.dpi)
        out << ' ' << int (d);
    out << "\nrate " << int (s.reportRate) << "\nsnap " << int (s.sensorSnap) << "\nlighting";
    for (uint8_t b : s.lighting)
        out << ' ' << int (b);
    out << "\nbattery " << int (s.battery) << "\nfirmware " << FirmwareNumber (s.mouseVersion) << '\n';
    // Fields are written in the order LoadSimState reads them back: index, function, key, three
    // redefined bytes, macro number (f[0..5]), then the pressing count.
    for (size_t b = 0; b < s.buttons.size(); ++b)
    {
        const auto& x = s.buttons[b];
        out << "button " << b << ' ' << int (x.function) << ' ' << int (x.key) << ' ' << int (x.redefined[0]) << ' '
            << int (x.redefined[1]) << ' ' << int (x.redefined[2]) << ' ' << int (x.macroNumber) << ' '
            << x.pressingCount << '\n';
    }
    for (size_t m = 0; m < s.macros.size(); ++m)
    {
        const auto& x = s.macros[m];
        // Macros are numbered from 1. Only the first count*6 event bytes are saved; on load the
        // rest of the array becomes 0xFF.
        out << "macro " << (m + 1) << ' ' << x.count << ' ' << x.languageId << ' '
            << Hex (x.events.data(), size_t (x.count) * 6) << ' ' << Hex (x.nameBytes.data(), x.nameBytes.size())
            << '\n';
    }
    return out.str();
}

bool LoadSimState (const std::string& text, SimState& s)
{
    std::istringstream in (text);
    std::string line;
    bool any = false;
    while (std::getline (in, line))
    {
        std::istringstream l (line);
        std::string key;
        l >> key;
        SimState t = s; // a bad line changes nothing
        bool ok = false;
        unsigned v = 0;
        // Each comma expression assigns its field only after the range check has passed.
        if (key == "dpi")
            ok = ReadBytes (l, &t.dpiStage, 1) && ReadBytes (l, t.dpi, 5) && t.dpiStage <= 4;
        else if (key == "rate")
            ok = (l >> v) && v <= 3 && ((t.reportRate = uint8_t (v)), true);
        else if (key == "snap")
            ok = (l >> v) && v <= 1 && ((t.sensorSnap = uint8_t (v)), true);
        else if (key == "lighting")
            ok = ReadBytes (l, t.lighting.data(), t.lighting.size());
        else if (key == "battery")
            ok = (l >> v) && v <= 100 && ((t.battery = uint8_t (v)), true);
        else if (key == "firmware")
            ok = (l >> v) && SetFirmwareNumber (t, v);
        else if (key == "button")
        {
            unsigned b = 0, presses = 0;
            uint8_t f[6] = {};
            ok = (l >> b) && b < t.buttons.size() && ReadBytes (l, f, 6) && (l >> presses) && presses <= 0xFFFF;
            if (ok)
                t.buttons[b] = {f[0], f[1], {f[2], f[3], f[4]}, f[5], uint16_t (presses)};
        }
        else if (key == "macro")
        {
            unsigned m = 0, count = 0, lang = 0;
            std::string events, name;
            std::vector<uint8_t> e, n;
            // At most 98 events of 6 bytes each gives 588 bytes, within Unhex's 600 cap. The
            // decoded size must equal count*6 exactly.
            ok = (l >> m >> count >> lang >> events >> name) && m >= 1 && m <= t.macros.size() && count <= 98 &&
                 lang <= 0xFFFF && Unhex (events, e, 600) && e.size() == count * 6 && Unhex (name, n, 56);
            if (ok)
            {
                auto& x = t.macros[m - 1];
                // The 0xFF fill stops a shorter macro from keeping the previous macro's trailing
                // events.
                x.events.fill (0xFF);
                std::copy (e.begin(), e.end(), x.events.begin());
                x.count = uint16_t (count);
                x.languageId = uint16_t (lang);
                x.nameBytes = n;
            }
        }
        if (ok)
        {
            s = t;
            any = true;
        }
    }
    // Returns false when no line applied, and in that case s is unchanged.
    return any;
}

std::string ReadFile (const std::string& path)
{
    std::string refusal;
    std::FILE* in = zov::platform::OpenRegularStream (path, zov::platform::FileAccess::Read, refusal);
    if (in == nullptr)
    {
        // A missing file is a first start; anything else there is said and left alone.
        if (errno != ENOENT)
            std::fprintf (stderr, "sarvik-virtual-mouse: state file not read: %s\n", refusal.c_str());
        return {};
    }
    std::string text;
    char piece[4096];
    // Reads 4096-byte pieces until fread returns 0, which it does both at end of file and on a
    // read error.
    for (std::size_t n; (n = std::fread (piece, 1, sizeof piece, in)) > 0;)
        text.append (piece, n);
    std::fclose (in);
    return text;
}

bool WriteFileAtomically (const std::string& path, const std::string& text)
{
    std::string error;
    // The new file gets mode 0600, and only success is reported because the error text is dropped.
    return zov::platform::ReplaceFileAtomically (path, text.data(), text.size(), error, 0600);
}
} // namespace qzvm
