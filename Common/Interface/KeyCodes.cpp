/*
 * Converts keys between Windows virtual-key codes, the toolkit's key codes and HID keyboard
 * usages, using three maps that BuildTables fills once on first use and two constant arrays.
 * Virtual key to usage tries the virtual-key map, then, for digits and upper-case letters whose
 * virtual key equals the character, the toolkit map, then the fixed pairs; usage to virtual key
 * walks the same sources in the reverse order. Display names come from a fixed switch, then from
 * the toolkit's own description of the matching toolkit code. After the first Tables call the maps
 * are only read.
 */
#include "KeyCodes.h"

#include <array>
#include <map>

namespace zov::sarvik
{
namespace
{
// The three maps, filled once by BuildTables and afterwards only read through Tables.
struct KeyTables
{
    std::map<int, uint16_t> virtualKeyToUsage; // VirtualKeyHidUsageMap
    std::map<int, uint16_t> juceKeyToUsage;    // JuceKeyHidUsageMap, fixed and rule-based pairs together
    // Virtual key to toolkit code for navigation, function and keypad keys; read by
    // VirtualKeyToJuceExtendedKey and, through it, GetKeyDisplayName.
    std::map<int, int> extendedVirtualKeyToJuce;
};

// Keys that neither map covers, used both ways (virtual key, usage).
constexpr std::array<std::pair<int, uint16_t>, 14> kFixedPairs{{
    {0xAD, 127},
    {0xAE, 129},
    {0xAF, 128},
    {0xBA, 51},
    {0xBB, 46},
    {0xBC, 54},
    {0xBD, 45},
    {0xBE, 55},
    {0xBF, 56},
    {0xC0, 53},
    {0xDB, 47},
    {0xDC, 49},
    {0xDD, 48},
    {0xDE, 52},
}};

// IsBlockedMacroKey compares these against the low byte of a virtual key only, so 0x114 counts the
// same as 0x14.
constexpr std::array<uint8_t, 15> kBlockedMacroKeys{0x14, 0x90, 0x91, 0x13, 0x2C, 0x09, 0x5B, 0x5C,
                                                    0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2, 0xB3};

KeyTables BuildTables()
{
    KeyTables t;

    auto& vk = t.virtualKeyToUsage;
    vk = {{8, 42},   {9, 43},   {13, 40},   {16, 225},  {17, 224},  {18, 226},  {19, 72},   {20, 57},
          {27, 41},  {32, 44},  {33, 75},   {34, 78},   {35, 77},   {36, 74},   {37, 80},   {38, 82},
          {39, 79},  {40, 81},  {42, 70},   {44, 70},   {45, 73},   {46, 76},   {91, 227},  {92, 227},
          {93, 118}, {95, 248}, {96, 98},   {106, 85},  {107, 87},  {109, 86},  {110, 99},  {111, 84},
          {144, 83}, {145, 71}, {160, 225}, {161, 229}, {162, 224}, {163, 228}, {164, 226}, {165, 230}};
    // Virtual keys 97..105 give usages 89..97; keypad 0 (96 gives 98) is in the list above.
    for (int i = 1; i <= 9; ++i)
        vk[96 + i] = (uint16_t) (88 + i); // keypad 1..9
    // Virtual keys 112..123 give usages 58..69.
    for (int i = 0; i < 12; ++i)
        vk[112 + i] = (uint16_t) (58 + i); // F1..F12
    // 40 listed keys plus 9 plus 12 make 61, so the check fails if a loop key was already in the
    // list; the entries added below are not counted.
    jassert (vk.size() == 61);
    // Virtual keys 0x7C..0x87 give usages 104..115.
    for (int i = 0; i < 12; ++i)
        vk[0x7C + i] = (uint16_t) (104 + i); // F13..F24
    vk[0xE2] = 100;                          // the key beside left Shift on ISO keyboards

    // The toolkit names these keys with platform-specific codes, so they are looked up by name.
    using K = juce::KeyPress;
    auto& jk = t.juceKeyToUsage;
    jk = {{K::spaceKey, 44},
          {K::escapeKey, 41},
          {K::returnKey, 40},
          {K::tabKey, 43},
          {K::deleteKey, 76},
          {K::backspaceKey, 42},
          {K::insertKey, 73},
          {K::upKey, 82},
          {K::downKey, 81},
          {K::leftKey, 80},
          {K::rightKey, 79},
          {K::pageUpKey, 75},
          {K::pageDownKey, 78},
          {K::homeKey, 74},
          {K::endKey, 77},
          {'+', 87},
          {K::numberPadSubtract, 86},
          {'*', 85},
          {K::numberPadDivide, 84},
          {'-', 45},
          {'=', 46},
          {'[', 47},
          {']', 48},
          {'\\', 49},
          {';', 51},
          {'\'', 52},
          {'`', 53},
          {',', 54},
          {'.', 55},
          {'/', 56}};
    // A map built from a list drops repeated keys, so this fails when two listed toolkit codes are
    // the same number and an entry is lost.
    jassert (jk.size() == 30);
    // Digits use their character as the code: '0' gives 39, '1'..'9' give 30..38.
    jk['0'] = 39;
    for (int i = 1; i <= 9; ++i)
        jk['0' + i] = (uint16_t) (29 + i);
    // Both cases give the same usage ('A' and 'a' both 4); reverse lookups meet 'A' first because
    // the map is ordered by code.
    for (int i = 0; i < 26; ++i)
    {
        jk['a' + i] = (uint16_t) (4 + i);
        jk['A' + i] = (uint16_t) (4 + i);
    }
    const int functionKeys[] = {K::F1Key, K::F2Key, K::F3Key, K::F4Key,  K::F5Key,  K::F6Key,
                                K::F7Key, K::F8Key, K::F9Key, K::F10Key, K::F11Key, K::F12Key};
    for (int i = 0; i < 12; ++i)
        jk[functionKeys[i]] = (uint16_t) (58 + i);
    const int padKeys[] = {K::numberPad0, K::numberPad1, K::numberPad2, K::numberPad3, K::numberPad4,
                           K::numberPad5, K::numberPad6, K::numberPad7, K::numberPad8, K::numberPad9};
    // Keypad 0 gives 98 and keypad 1..9 give 89..97, the same usages as the virtual-key map, so
    // both routes agree.
    jk[padKeys[0]] = 98;
    for (int i = 1; i <= 9; ++i)
        jk[padKeys[i]] = (uint16_t) (88 + i);

    // Virtual keys whose toolkit code is "virtual key plus 0x10000" on Windows only.
    auto& ext = t.extendedVirtualKeyToJuce;
    ext = {{0x2E, K::deleteKey},
           {0x2D, K::insertKey},
           {0x25, K::leftKey},
           {0x27, K::rightKey},
           {0x26, K::upKey},
           {0x28, K::downKey},
           {0x24, K::homeKey},
           {0x23, K::endKey},
           {0x21, K::pageUpKey},
           {0x22, K::pageDownKey},
           {0x6B, K::numberPadAdd},
           {0x6D, K::numberPadSubtract},
           {0x6A, K::numberPadMultiply},
           {0x6F, K::numberPadDivide},
           {0x6C, K::numberPadSeparator},
           {0x6E, K::numberPadDecimalPoint}};
    const int allFunctionKeys[] = {K::F1Key,  K::F2Key,  K::F3Key,  K::F4Key,  K::F5Key,  K::F6Key,
                                   K::F7Key,  K::F8Key,  K::F9Key,  K::F10Key, K::F11Key, K::F12Key,
                                   K::F13Key, K::F14Key, K::F15Key, K::F16Key};
    // Virtual keys 0x70..0x7F give F1..F16; higher function keys have no entry, so
    // GetKeyDisplayName builds their names itself.
    for (int i = 0; i < 16; ++i)
        ext[0x70 + i] = allFunctionKeys[i];
    // Virtual keys 0x60..0x69 give keypad 0..9.
    for (int i = 0; i < 10; ++i)
        ext[0x60 + i] = padKeys[i];

    return t;
}

// A function-local static: built completely, once, whichever thread comes first.
const KeyTables& Tables()
{
    static const KeyTables tables = BuildTables();
    return tables;
}

// For these codes the virtual key, the character and the toolkit code used as a key of
// juceKeyToUsage are the same number, which lets lookups cross between the maps.
bool IsDigitOrUpperLetter (int code)
{
    return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z');
}
} // namespace

// Example: 'A' (65) is not in virtualKeyToUsage, passes IsDigitOrUpperLetter and gives
// juceKeyToUsage['A'] = 4; 0x12 gives 226 from the first map; a key found nowhere gives 0, which
// CanMousePlayKey reads as unplayable.
uint16_t VirtualKeyToHidUsage (int virtualKey)
{
    const auto& t = Tables();
    if (auto it = t.virtualKeyToUsage.find (virtualKey); it != t.virtualKeyToUsage.end())
        return it->second;

    // Only digits and upper-case letters go to the toolkit map, since most of 97..122 are keypad
    // and function keys as virtual keys, not lower-case letters.
    if (IsDigitOrUpperLetter (virtualKey))
    {
        auto it = t.juceKeyToUsage.find (virtualKey);
        return it != t.juceKeyToUsage.end() ? it->second : (uint16_t) 0;
    }

    for (const auto& [key, usage] : kFixedPairs)
        if (key == virtualKey)
            return usage;

    return 0;
}

// Scans in ascending toolkit code and returns the first match, so usage 4 gives 'A' rather than
// 'a'; the code doubles as the key's text character. No match gives a default KeyPress, whose code
// is 0.
juce::KeyPress HidUsageToJuceKey (int usage)
{
    for (const auto& [code, u] : Tables().juceKeyToUsage)
        if (u == usage)
            return juce::KeyPress (code, juce::ModifierKeys(), (juce::juce_wchar) code);

    return {};
}

// Example: usage 4 is in no fixed pair, HidUsageToJuceKey gives 'A' (65), which is returned; usage
// 225 gives 16, not 160; 0 when nothing matches.
int HidUsageToVirtualKey (int usage)
{
    for (const auto& [key, u] : kFixedPairs)
        if (u == usage)
            return key;

    // Other toolkit codes are platform values rather than virtual keys, so only digits and
    // upper-case letters are taken from this step.
    const int juceCode = HidUsageToJuceKey (usage).getKeyCode();
    if (IsDigitOrUpperLetter (juceCode))
        return juceCode;

    // Ascending virtual-key order: a usage mapped from several keys resolves to the lowest, e.g.
    // 70 gives 42 and 227 gives 91.
    for (const auto& [key, u] : Tables().virtualKeyToUsage)
        if (u == usage)
            return key;

    return 0;
}

std::optional<uint8_t> VirtualKeyToModifierIndex (int virtualKey)
{
    // Only the low byte is looked up: 0x1A1 reads as 161, usage 229, index 5; 16 gives 225, index
    // 1.
    const auto usage = VirtualKeyToHidUsage (virtualKey & 0xFF);
    if (usage >= 224 && usage <= 231)
        return (uint8_t) (usage - 224);
    return std::nullopt;
}

bool CanMousePlayKey (int virtualKey)
{
    // The whole value is looked up, unmasked, so a value above 0xFF finds no usage and gives
    // false.
    return VirtualKeyToHidUsage (virtualKey) != 0;
}

bool IsBlockedMacroKey (int virtualKey)
{
    const auto low = (uint8_t) (virtualKey & 0xFF);
    for (auto k : kBlockedMacroKeys)
        if (k == low)
            return true;
    return false;
}

// Exact lookup, no masking; e.g. 0x25 gives the toolkit's left-arrow code and 0x70 its F1 code.
int VirtualKeyToJuceExtendedKey (int virtualKey)
{
    const auto& ext = Tables().extendedVirtualKeyToJuce;
    auto it = ext.find (virtualKey);
    return it != ext.end() ? it->second : 0;
}

// Names come from the first switch, then F1..F24 built from the number, then the toolkit's
// description of the matching toolkit code; e.g. 0x7B gives "F12" and 0x87 "F24".
juce::String GetKeyDisplayName (int virtualKey)
{
    switch (virtualKey)
    {
        case 0x10:
        case 0xA0:
        case 0xA1:
            return "SHIFT";
        case 0x11:
        case 0xA2:
        case 0xA3:
            return "CTRL";
        case 0x12:
        case 0xA4:
        case 0xA5:
            return "ALT";
        case 0x13:
            return "Pause/Break";
        case 0x14:
            return "CapsLock";
        case 0x2C:
            return "Print/Screen";
        case 0x5B:
        case 0x5C:
            return "WIN";
        case 0x5D:
            return "APP";
        case 0x90:
            return "NumLock";
        case 0x91:
            return "ScrollLock";
        case 0xAD:
            return "Mute";
        case 0xAE:
            return "Volume Down";
        case 0xAF:
            return "Volume Up";
        case 0xBA:
            return ";";
        case 0xBB:
            return "=";
        case 0xBC:
            return ",";
        case 0xBD:
            return "-";
        case 0xBE:
            return ".";
        case 0xBF:
            return "/";
        case 0xC0:
            return "~";
        case 0xDB:
            return "[";
        case 0xDC:
            return "\\";
        case 0xDD:
            return "]";
        case 0xDE:
            return "'";
        case 0xE2:
            return "\\ (ISO)";
        case 0x5F:
            return "Sleep";
        case 0xA6:
            return "Browser Back";
        case 0xA7:
            return "Browser Forward";
        case 0xA8:
            return "Browser Refresh";
        case 0xAA:
            return "Browser Search";
        case 0xAB:
            return "Browser Favorites";
        case 0xAC:
            return "Browser Home";
        case 0xB0:
            return "Next Track";
        case 0xB1:
            return "Previous Track";
        case 0xB2:
            return "Stop Media";
        case 0xB3:
            return "Play/Pause";
        case 0xB4:
            return "Mail";
        default:
            break;
    }
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return "F" + juce::String (virtualKey - 0x6F); // the toolkit names F1..F16 only

    using K = juce::KeyPress;
    int code = 0;
    // These five keys have toolkit codes of their own that extendedVirtualKeyToJuce does not hold.
    switch (virtualKey)
    {
        case 0x08:
            code = K::backspaceKey;
            break;
        case 0x09:
            code = K::tabKey;
            break;
        case 0x0D:
            code = K::returnKey;
            break;
        case 0x1B:
            code = K::escapeKey;
            break;
        case 0x20:
            code = K::spaceKey;
            break;
        default:
            // Digits and letters describe themselves; anything else goes through the extended map,
            // and a key in neither leaves code 0 and so an empty name.
            if (IsDigitOrUpperLetter (virtualKey))
                code = virtualKey;
            else
                code = VirtualKeyToJuceExtendedKey (virtualKey);
            break;
    }

    return code != 0 ? K (code).getTextDescription() : juce::String();
}
} // namespace zov::sarvik
