/*
 * Checks the key helpers: virtual keys and HID usages converted both ways, usages turned into
 * toolkit key presses, display names, blocked macro keys and modifier indices. Each table pins the
 * expected value per key and reports the key that failed.
 */
#include <Common/Interface/KeyCodes.h>

#include <gtest/gtest.h>

using namespace zov::sarvik;

namespace
{
// backToVirtualKey differs from virtualKey only where several virtual keys share one usage.
struct KeyPair
{
    int virtualKey;
    int usage;
    int backToVirtualKey; // what the usage converts back to
};

// Every pair of the virtual-key map, the fixed pairs and the letter/digit rule. Keys sharing a
// usage come back as the lowest virtual key.
const KeyPair kPairs[] = {
    {8, 42, 8},       {9, 43, 9},        {13, 40, 13},      {16, 225, 16},     {17, 224, 17},    {18, 226, 18},
    {19, 72, 19},     {20, 57, 20},      {27, 41, 27},      {32, 44, 32},      {33, 75, 33},     {34, 78, 34},
    {35, 77, 35},     {36, 74, 36},      {37, 80, 37},      {38, 82, 38},      {39, 79, 39},     {40, 81, 40},
    {42, 70, 42},     {44, 70, 42},      {45, 73, 45},      {46, 76, 46},      {91, 227, 91},    {92, 227, 91},
    {93, 118, 93},    {95, 248, 95},     {96, 98, 96},      {97, 89, 97},      {98, 90, 98},     {99, 91, 99},
    {100, 92, 100},   {101, 93, 101},    {102, 94, 102},    {103, 95, 103},    {104, 96, 104},   {105, 97, 105},
    {106, 85, 106},   {107, 87, 107},    {109, 86, 109},    {110, 99, 110},    {111, 84, 111},   {112, 58, 112},
    {113, 59, 113},   {114, 60, 114},    {115, 61, 115},    {116, 62, 116},    {117, 63, 117},   {118, 64, 118},
    {119, 65, 119},   {120, 66, 120},    {121, 67, 121},    {122, 68, 122},    {123, 69, 123},   {144, 83, 144},
    {145, 71, 145},   {160, 225, 16},    {161, 229, 161},   {162, 224, 17},    {163, 228, 163},  {164, 226, 18},
    {165, 230, 165},  {0xAD, 127, 0xAD}, {0xAE, 129, 0xAE}, {0xAF, 128, 0xAF}, {0xBA, 51, 0xBA}, {0xBB, 46, 0xBB},
    {0xBC, 54, 0xBC}, {0xBD, 45, 0xBD},  {0xBE, 55, 0xBE},  {0xBF, 56, 0xBF},  {0xC0, 53, 0xC0}, {0xDB, 47, 0xDB},
    {0xDC, 49, 0xDC}, {0xDD, 48, 0xDD},  {0xDE, 52, 0xDE},  {'A', 4, 'A'},     {'M', 16, 'M'},   {'Z', 29, 'Z'},
    {'0', 39, '0'},   {'1', 30, '1'},    {'9', 38, '9'},
};
} // namespace

TEST (KeyCodes, VirtualKeysAndUsagesConvertBothWays)
{
    // Each row is checked both ways, for example {44, 70, 42}: key 44 gives usage 70, and 70 gives
    // back 42, the lowest key with that usage.
    for (const auto& p : kPairs)
    {
        EXPECT_EQ (VirtualKeyToHidUsage (p.virtualKey), p.usage) << "virtual key " << p.virtualKey;
        EXPECT_EQ (HidUsageToVirtualKey (p.usage), p.backToVirtualKey) << "usage " << p.usage;
    }
}

TEST (KeyCodes, KeysWithoutCounterpartGiveZero)
{
    // Keys with no usage, including 0 and 0xFF, convert to 0.
    for (int vk : {0xA6, 0xAC, 0xB4, 0, 0xFF})
        EXPECT_EQ (VirtualKeyToHidUsage (vk), 0) << vk;
    // Usages with no key, including 0 and the out-of-range 300, convert to 0.
    for (int usage : {50, 231, 0, 300})
        EXPECT_EQ (HidUsageToVirtualKey (usage), 0) << usage;
}

TEST (KeyCodes, UsageToToolkitKeyUsesThisPlatformsCodes)
{
    using K = juce::KeyPress;
    EXPECT_EQ (HidUsageToJuceKey (58).getKeyCode(), K::F1Key);
    EXPECT_EQ (HidUsageToJuceKey (69).getKeyCode(), K::F12Key);
    EXPECT_EQ (HidUsageToJuceKey (76).getKeyCode(), K::deleteKey);
    EXPECT_EQ (HidUsageToJuceKey (98).getKeyCode(), K::numberPad0);
    EXPECT_EQ (HidUsageToJuceKey (86).getKeyCode(), K::numberPadSubtract);
    // Usage 4 gives the letter A as both the key code and the text character.
    EXPECT_EQ (HidUsageToJuceKey (4).getKeyCode(), 'A'); // the upper-case code sorts first
    EXPECT_EQ (HidUsageToJuceKey (4).getTextCharacter(), (juce::juce_wchar) 'A');
    // Usage 50 has no key, so the key press it returns is invalid.
    EXPECT_FALSE (HidUsageToJuceKey (50).isValid());
}

TEST (KeyCodes, DisplayNames)
{
    // Several expected names come from the toolkit's own descriptions, so they follow the
    // platform; 0x161 is expected to have no name.
    const std::pair<int, juce::String> names[] = {
        {0x70, "F1"},
        {0x7B, "F12"},
        {0x7F, "F16"},
        {0x60, juce::KeyPress (juce::KeyPress::numberPad0).getTextDescription()},
        {0x2E, juce::KeyPress (juce::KeyPress::deleteKey).getTextDescription()},
        {0x25, juce::KeyPress (juce::KeyPress::leftKey).getTextDescription()},
        {0x20, juce::KeyPress (juce::KeyPress::spaceKey).getTextDescription()},
        {0x41, "A"},
        {0x35, "5"},
        {0xA1, "SHIFT"},
        {0xA3, "CTRL"},
        {0x5C, "WIN"},
        {0xAE, "Volume Down"},
        {0xDC, "\\"},
        {0xDE, "'"},
        {0xE2, "\\ (ISO)"},
        {0x87, "F24"},
        {0xA6, "Browser Back"},
        {0x61 + 0x100, ""},
    };
    for (const auto& [vk, text] : names)
        EXPECT_EQ (GetKeyDisplayName (vk), text) << "virtual key " << vk;

    // Pins the toolkit's descriptions on this platform for numpad 0 and delete.
    EXPECT_EQ (GetKeyDisplayName (0x60), "numpad 0");
    EXPECT_EQ (GetKeyDisplayName (0x2E), "delete");
}

// On Linux the toolkit's codes for these keys are not "virtual key + 0x10000": a name built that
// way comes out as the toolkit's "#hex" fallback.
TEST (KeyCodes, EveryExtendedKeyHasARealName)
{
    // Navigation and editing keys and the numpad operators; F1 to F16 (0x70 to 0x7F) and numpad 0
    // to 9 (0x60 to 0x69) are added below.
    std::vector<int> keys{0x2E, 0x2D, 0x25, 0x27, 0x26, 0x28, 0x24, 0x23,
                          0x21, 0x22, 0x6B, 0x6D, 0x6A, 0x6F, 0x6C, 0x6E};
    for (int k = 0x70; k <= 0x7F; ++k)
        keys.push_back (k);
    for (int k = 0x60; k <= 0x69; ++k)
        keys.push_back (k);

    for (int vk : keys)
    {
        const auto name = GetKeyDisplayName (vk);
        EXPECT_TRUE (name.isNotEmpty()) << vk;
        EXPECT_FALSE (name.startsWithChar ('#')) << vk << " gives " << name;
    }
}

TEST (KeyCodes, BlockedKeysAndModifierIndexLookAtTheLowByte)
{
    // 0x109 is blocked like 0x09 because only its low byte is read.
    for (int vk : {0x14, 0x90, 0x91, 0x13, 0x2C, 0x09, 0x5B, 0x5C, 0xAD, 0xB3, 0x109})
        EXPECT_TRUE (IsBlockedMacroKey (vk)) << vk;
    for (int vk : {0x41, 0x0D, 0xA0, 0xB4})
        EXPECT_FALSE (IsBlockedMacroKey (vk)) << vk;

    EXPECT_EQ (VirtualKeyToModifierIndex (0xA3), std::optional<uint8_t> (4));
    EXPECT_EQ (VirtualKeyToModifierIndex (0xA5), std::optional<uint8_t> (6));
    // 0x1A0 is read as 0xA0 and gives index 1.
    EXPECT_EQ (VirtualKeyToModifierIndex (0x1A0), std::optional<uint8_t> (1));
    EXPECT_EQ (VirtualKeyToModifierIndex (0x5C), std::optional<uint8_t> (3));
    // A key that is not a modifier gives an empty optional.
    EXPECT_FALSE (VirtualKeyToModifierIndex (0x41).has_value());
}
