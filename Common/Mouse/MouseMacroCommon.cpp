/*
 * Converts macros between the page's MacroSet event lists and the mouse's key data entries, and
 * reads and writes button macros and their names. Each entry has six bytes: a type, modifier bits,
 * a key, a second key, and a 16-bit wait stored low byte first. A predefined function is known on
 * the mouse by its name alone. An ordinary macro is rebuilt from its name, its key data and the
 * repeat byte from the button info. The comparison functions at the end check page records against
 * macros in MouseDataCache.
 */
#include "MouseMacroCommon.h"

#include "DeviceRetry.h"
#include "DeviceText.h"
#include "MouseDataCache.h"
#include "SarvikMouseManager.h"

#include <Common/Interface/KeyCodes.h>
#include <Common/Logging/Logging.h>
#include <Common/Settings/MouseJson.h>
#include <Common/System/MessageThreadRule.h>

#include <map>

namespace zov::sarvik
{
namespace
{
// An empty type-1 entry. It starts each entry being built and also serves as the release entry
// after a key.
constexpr MacroKeyEntry kKeyRelease{1, 0, 0, 0, 0, 0};
constexpr uint8_t kLeftControlBit = 0x01;
constexpr uint8_t kLeftAltBit = 0x04;
constexpr uint8_t kLeftWindowsBit = 0x08;

// The virtual key of each modifier bit, bit 0 first.
constexpr uint8_t kModifierVirtualKeys[8] = {0xA2, 0xA0, 0xA4, 0x5B, 0xA3, 0xA1, 0xA5, 0x5C};

constexpr MacroKeyEntry KeyEntry (uint8_t modifiers, uint8_t key, uint8_t secondKey = 0, uint16_t wait = 0)
{
    // The wait is split low byte first: 50 gives bytes 50 and 0, and 300 gives 0x2C and 0x01.
    return {1, modifiers, key, secondKey, (uint8_t) (wait & 0xFF), (uint8_t) (wait >> 8)};
}

uint16_t EntryWait (const MacroKeyEntry& e)
{
    return (uint16_t) (e[4] | (e[5] << 8));
}

void SetEntryWait (MacroKeyEntry& e, uint32_t wait)
{
    // Only the low 16 bits are kept, so a wait of 70000 is stored as 4464.
    e[4] = (uint8_t) (wait & 0xFF);
    e[5] = (uint8_t) ((wait >> 8) & 0xFF);
}

// The button whose macro slot is the given one.
int OwnerOfMacroSlot (int macroIndex)
{
    // Finds the first button from LeftButton to DpiDownButton that maps to the slot, so slot 3
    // gives RightButton. A slot no button maps to gives LeftButton.
    for (int t = LeftButton; t <= DpiDownButton; ++t)
        if (ToMacroIndex (t) == macroIndex)
            return t;
    return LeftButton;
}

void ApplyFixedDelay (MacroSet& record)
{
    std::vector<uint32_t> delays;
    for (const auto& e : record.Macro)
        if (e.Type == MacroEventDelay)
            delays.push_back (e.Data);

    // A fixed delay needs at least two delays, all equal. Delays 20, 20 give state true and time
    // 20; a single delay of 20 gives false and 0.
    const bool fixed =
        delays.size() >= 2 && std::all_of (delays.begin(), delays.end(), [&] (uint32_t d) { return d == delays[0]; });
    record.DelayTimeState = fixed;
    record.DelayTime = fixed ? (int32_t) delays[0] : 0;
}

bool KeyDataMatches (const MacroSet& record, const MacroKeyData& keyData)
{
    // The record is compared in the mouse's form, so two event lists that encode to the same
    // entries match.
    return MacroEventsToKeyData (record.Macro) == keyData;
}
} // namespace

int ToMacroIndex (int buttonType)
{
    // Right uses slot 3 and middle uses slot 2. The four side buttons keep their own type number
    // as the slot, and any other value, LeftButton included, uses slot 1.
    switch (buttonType)
    {
        case RightButton:
            return 3;
        case MiddleButton:
            return 2;
        case BackwardButton:
        case ForwardButton:
        case DpiUpButton:
        case DpiDownButton:
            return buttonType;
        default:
            return 1;
    }
}

juce::String GetButtonName (int buttonType)
{
    switch (buttonType)
    {
        case LeftButton:
            return TRANS ("Left button");
        case RightButton:
            return TRANS ("Right button");
        case MiddleButton:
            return TRANS ("Middle button");
        case BackwardButton:
            return TRANS ("Backward button");
        case ForwardButton:
            return TRANS ("Forward button");
        case DpiUpButton:
            return TRANS ("DPI Up");
        case DpiDownButton:
            return TRANS ("DPI Down");
        default:
            return {};
    }
}

uint8_t PredefinedFunctionToButton (int id)
{
    // Two ids map to LeftButton. An unknown id gives 0.
    static const std::map<int, uint8_t> table{{0, LeftButton},     {1, RightButton},   {30, MiddleButton},
                                              {2, BackwardButton}, {3, ForwardButton}, {5, DpiUpButton},
                                              {6, DpiDownButton},  {4, LeftButton}};
    auto it = table.find (id);
    return it != table.end() ? it->second : (uint8_t) 0;
}

uint16_t PredefinedFunctionToConsumerUsage (int id)
{
    static const std::map<int, uint16_t> table{{9, 0xCD},  {10, 0xB7}, {11, 0xE9}, {12, 0xEA},
                                               {13, 0xB5}, {14, 0xB6}, {15, 0xE2}};
    auto it = table.find (id);
    return it != table.end() ? it->second : (uint16_t) 0;
}

const MacroKeyData& GetPredefinedShortcutKeyData (int id)
{
    // Each shortcut ends with a release entry. Ids 17 and 18 put a keyless entry with a wait of 50
    // between their two key entries.
    static const std::map<int, MacroKeyData> table{
        {16, {KeyEntry (kLeftAltBit, 0x73), kKeyRelease}},
        {17, {KeyEntry (kLeftAltBit, 0x20), KeyEntry (0, 0, 0, 50), KeyEntry (0, 0x58), kKeyRelease}},
        {18, {KeyEntry (kLeftAltBit, 0x20), KeyEntry (0, 0, 0, 50), KeyEntry (0, 0x4E), kKeyRelease}},
        {19, {KeyEntry (kLeftWindowsBit, 0x44), kKeyRelease}},
        {20, {KeyEntry (kLeftAltBit, 0x09), kKeyRelease}},
        {21, {KeyEntry (kLeftAltBit, 0x10, 0x09), kKeyRelease}},
        {22, {KeyEntry (kLeftControlBit, 0x6B), kKeyRelease}},
        {23, {KeyEntry (kLeftControlBit, 0x6D), kKeyRelease}},
        {24, {KeyEntry (kLeftControlBit, 0x30), kKeyRelease}},
        {25, {KeyEntry (kLeftControlBit, 0x43), kKeyRelease}},
        {26, {KeyEntry (kLeftControlBit, 0x58), kKeyRelease}},
        {27, {KeyEntry (kLeftControlBit, 0x56), kKeyRelease}},
        {28, {KeyEntry (kLeftControlBit, 0x5A), kKeyRelease}},
        {29, {KeyEntry (kLeftControlBit, 0x59), kKeyRelease}},
    };
    // A static empty value, so an unknown id still returns a valid reference; callers treat empty
    // as unknown.
    static const MacroKeyData none;
    auto it = table.find (id);
    return it != table.end() ? it->second : none;
}

MacroKeyData GetPredefinedFunctionKeyData (int id)
{
    // An id outside 0 to 30 gives empty data, which makes WriteButtonMacro refuse the record.
    if (id < 0 || id > 30)
        return {};

    if (id == (int) PredefinedFunction::DoubleClick)
        return {{0, 0x01, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};

    switch (GetPredefinedFunctionGroup (id))
    {
        case 2:
        {
            const auto usage = PredefinedFunctionToConsumerUsage (id);
            // A consumer usage is split into two bytes, low byte first (0xCD gives 0xCD, 0x00),
            // followed by a type-2 release entry.
            return {{2, (uint8_t) (usage & 0xFF), (uint8_t) (usage >> 8), 0, 0, 0}, {2, 0, 0, 0, 0, 0}};
        }
        case 1:
            return GetPredefinedShortcutKeyData (id);
        default:
            // The mouse receives (0, 0x0F, 0, 0, 0, 0): bytes 2 to 5 of a type-0 entry go out as 0.
            return {{0, 0x0F, 0x02, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
    }
}

//==============================================================================
MacroKeyData MacroEventsToKeyData (const std::vector<MacroEvent>& events)
{
    // Modifier presses collect as bits in pending, and a non-modifier key press sends pending with
    // that key. A key release pays back a held modifier first; otherwise it adds a release entry.
    // Trace A down, A up: {1,0,A,0,0,0} then the release. Trace Ctrl down, C down, C up, Ctrl up:
    // the C release pays back Ctrl, and the Ctrl release adds the release entry.
    MacroKeyData result;
    MacroKeyEntry pending = kKeyRelease;
    int heldModifiers = 0;
    bool lastWasModifierPress = false;

    for (const auto& e : events)
    {
        switch (e.Type)
        {
            case MacroEventKeyDown:
            {
                const auto usage = VirtualKeyToHidUsage ((int) (e.Data & 0xFF));
                // HID usages 224 to 231 are the eight modifier keys, so usage minus 224 is the
                // bit.
                if (usage >= 224 && usage <= 231)
                {
                    pending[1] |= (uint8_t) (1u << (usage - 224));
                    ++heldModifiers;
                    lastWasModifierPress = true;
                }
                else
                {
                    lastWasModifierPress = false;
                    pending[2] = (uint8_t) (e.Data & 0xFF);
                    result.push_back (pending);
                    pending = kKeyRelease;
                }
                break;
            }
            case MacroEventKeyUp:
                if (heldModifiers > 0)
                {
                    --heldModifiers;
                }
                else
                {
                    result.push_back (pending);
                    pending = kKeyRelease;
                }
                break;
            case MacroEventDelay:
                // A delay straight after a modifier press is added to the wait of the last entry
                // already written. Any other delay replaces that wait. A delay before the first
                // entry is dropped.
                if (lastWasModifierPress)
                {
                    lastWasModifierPress = false;
                    if (!result.empty())
                        SetEntryWait (result.back(), (uint32_t) EntryWait (result.back()) + e.Data);
                }
                else if (!result.empty())
                {
                    SetEntryWait (result.back(), e.Data);
                }
                break;
            default:
                break;
        }
    }

    // Modifiers pressed with no key after them still go out, followed by a release entry.
    if (pending[1] != 0)
    {
        result.push_back (pending);
        result.push_back (kKeyRelease);
    }
    return result;
}

std::vector<MacroEvent> KeyDataToMacroEvents (const MacroKeyData& keyData, bool singleKey)
{
    // Only type-1 entries are read, and the second key byte is ignored. Each modifier bit becomes
    // a press, a release and a zero delay. A key byte becomes a press and a release, and its
    // entry's wait is not used. A keyless entry becomes a delay of its wait, except for a single
    // keystroke.
    std::vector<MacroEvent> events;
    for (const auto& entry : keyData)
    {
        if (entry[0] != 1)
            continue;

        for (int bit = 0; bit < 8; ++bit)
        {
            if ((entry[1] & (1 << bit)) == 0)
                continue;
            events.push_back ({MacroEventKeyDown, kModifierVirtualKeys[bit]});
            events.push_back ({MacroEventKeyUp, kModifierVirtualKeys[bit]});
            events.push_back ({MacroEventDelay, 0});
        }

        if (entry[2] != 0)
        {
            events.push_back ({MacroEventKeyDown, entry[2]});
            events.push_back ({MacroEventKeyUp, entry[2]});
        }
        else if (!singleKey)
        {
            events.push_back ({MacroEventDelay, EntryWait (entry)});
        }
    }

    // A trailing delay is dropped: {Ctrl+C},{release, wait 50} ends with the C release, not with a
    // 50 delay.
    if (!events.empty() && events.back().Type == MacroEventDelay)
        events.pop_back();
    return events;
}

//==============================================================================
bool ReadAMacroName (const SarvikMouseInfo& device, int macroIndex, bool& hasName, juce::String& name)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (device.devicePath);
    QzChar16 buffer[QZMOU_MACRO_NAME_UNITS + 1]{};
    int has = 0;
    const bool ok = RetryDeviceCall (
        [&]
        {
            int err = 0;
            uint16_t language = 0;
            // The buffer is cleared before each attempt, so text from a failed attempt cannot leak
            // into the name.
            std::fill (std::begin (buffer), std::end (buffer), (QzChar16) 0);
            return QzMouV1_GetMacroKeyNameInfo (path.c_str(), &err, (uint8_t) macroIndex, &has, &language, buffer) == 1;
        });

    if (!ok)
    {
        QZ_LOG_INFO ("ReadAMacroName fail{}", DescribeDeviceForLog (device));
        return false;
    }

    // Only a flag of exactly 1 counts as a name; name is filled either way.
    hasName = has == 1;
    name = FromDeviceText (buffer, QZMOU_MACRO_NAME_UNITS);
    return true;
}

bool WriteMacroName (const SarvikMouseInfo& device, int macroIndex, const MacroSet& record)
{
    ExpectOffMessageThread (__func__);
    const auto path = ToDeviceText (device.devicePath);
    const auto name = ToDeviceText (record.Name);
    int err = 0;
    // A single attempt, unlike the reads, which retry.
    return QzMouV1_SetMacroKeyNameInfo (path.c_str(), &err, (uint8_t) macroIndex, 1033, name.c_str()) == 1;
}

// A failed name read, key data read or button info read gives DeviceFailed, and no name gives
// NoMacro. A predefined name builds the record from its id alone and leaves keyData untouched.
// Otherwise the macro is a sequence when it has more than two entries or repeats; one key plus its
// release, with repeat byte 0, stays a keystroke.
MacroReadResult ReadButtonMacroChecked (const SarvikMouseInfo& device, int macroIndex, MacroSet& record,
                                        MacroKeyData& keyData)
{
    bool hasName = false;
    juce::String name;
    if (!ReadAMacroName (device, macroIndex, hasName, name))
        return MacroReadResult::DeviceFailed;
    if (!hasName)
        return MacroReadResult::NoMacro;

    const auto id = PredefinedIdFromMacroName (name);
    if (id != kPredefinedNone)
    {
        const bool doubleClick = id == (uint16_t) PredefinedFunction::DoubleClick;
        record.Name = juce::translate (GetPredefinedFunctionName (id));
        // A fresh id on every read, so ids never match between reads; the comparisons below do not
        // use them.
        record.ID = juce::Uuid().toDashedString();
        record.RepeatOption = doubleClick ? 2 : 1;
        record.RepeatData = doubleClick ? 2 : 0;
        record.MacroType = MacroTypePredefined;
        record.PredefinedMacroID = id;
        return MacroReadResult::Read;
    }

    if (!SarvikMouseManager::GetMacroData (device.devicePath, macroIndex, keyData))
        return MacroReadResult::DeviceFailed;

    const auto buttons = SarvikMouseManager::GetButtonInfo (device.devicePath);
    // Byte 0 of 0 is treated as a failed read.
    if (buttons[0] == 0)
        return MacroReadResult::DeviceFailed;

    // The repeat byte of the button that owns the slot sits at 7 plus its button type.
    const uint8_t repeat = buttons[(size_t) (7 + OwnerOfMacroSlot (macroIndex))];
    record.Name = name;
    record.ID = juce::Uuid().toDashedString();
    record.RepeatOption = repeat != 0 ? repeat : 1;
    record.RepeatData = repeat;
    record.MacroType = (keyData.size() > 2 || record.RepeatOption != 1) ? MacroTypeSequence : MacroTypeKeystroke;
    // A keystroke passes singleKey, so its release entry adds no delay event.
    record.Macro = KeyDataToMacroEvents (keyData, record.MacroType == MacroTypeKeystroke);
    record.PredefinedMacroID = kPredefinedNone;
    ApplyFixedDelay (record);
    return MacroReadResult::Read;
}

bool ReadButtonMacro (const SarvikMouseInfo& device, int macroIndex, MacroSet& record, MacroKeyData& keyData)
{
    // NoMacro and DeviceFailed both become false here.
    return ReadButtonMacroChecked (device, macroIndex, record, keyData) == MacroReadResult::Read;
}

bool WriteButtonMacro (const SarvikMouseInfo& device, int macroIndex, const MacroSet& record)
{
    // Only the key data is written; the name goes through WriteMacroName.
    MacroKeyData keyData;
    switch (record.MacroType)
    {
        case MacroTypeKeystroke:
        case MacroTypeSequence:
            keyData = MacroEventsToKeyData (record.Macro);
            break;
        case MacroTypePredefined:
            keyData = GetPredefinedFunctionKeyData (record.PredefinedMacroID);
            if (keyData.empty())
                return false;
            break;
        default:
            return false;
    }
    return SarvikMouseManager::SetMacroData (device.devicePath, macroIndex, keyData);
}

bool WriteAllMacrosToMouse (const std::vector<MacroSet>& records)
{
    ExpectOffMessageThread (__func__);
    const auto device = MouseDataCache::GetInstance()->GetMouseInfo();
    // An empty path in the cache means there is no mouse to write to.
    if (device.devicePath.isEmpty())
        return false;

    const auto path = ToDeviceText (device.devicePath);
    bool allWritten = true;
    // One failed record does not stop the others; the result is false when any write or store
    // failed.
    for (const auto& record : records)
    {
        if (!WriteButtonMacro (device, record.MacroNumber, record))
        {
            QZ_LOG_ERROR ("Write macro {} to mouse fail when write all macro to mouse{}", (int) record.MacroNumber,
                          DescribeDeviceForLog (device));
            allWritten = false;
            continue;
        }

        int err = 0;
        if (QzMouV1_StoreDataInExternalMemory (path.c_str(), &err, device.productId, 0, 0, 0, 1, record.MacroNumber, 0,
                                               record.MacroNumber) != 1)
        {
            QZ_LOG_ERROR ("Store macro info to external memory fail when write all macro to mouse{}",
                          DescribeDeviceForLog (device));
            allWritten = false;
        }
    }
    return allWritten;
}

//==============================================================================
bool PlaysLikeMouseMacro (const MacroSet& record, const MacroSet& mouse, const MacroKeyData& mouseKeyData)
{
    const bool recordPredefined = record.MacroType == MacroTypePredefined;
    const bool mousePredefined = mouse.MacroType == MacroTypePredefined;
    // A predefined function on either side matches only a predefined function with the same id on
    // the other.
    if (recordPredefined || mousePredefined)
        return recordPredefined && mousePredefined && record.PredefinedMacroID == mouse.PredefinedMacroID;

    // Only the record's type is checked; the mouse side is judged by its key data.
    if (record.MacroType != MacroTypeKeystroke && record.MacroType != MacroTypeSequence)
        return false;

    // The button's repeat byte: 0 and 1 both play the macro once.
    const auto plays = [] (int32_t repeatData) { return repeatData > 1 ? repeatData : 1; };
    // The names are not compared here; IsButtonMacroUnsaved adds that check itself.
    return plays (record.RepeatData) == plays (mouse.RepeatData) && KeyDataMatches (record, mouseKeyData);
}

bool IsMacroDifferentFromMouse (const MacroSet& record, int buttonType)
{
    // Checked first, so GetInstance, which would create the cache from the manager's mouse, is not
    // reached without a manager.
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return false;

    const auto cached = MouseDataCache::GetInstance()->GetMacro (buttonType);
    // A button with no cached macro is never called different.
    if (!cached)
        return false;

    return !PlaysLikeMouseMacro (record, cached->macro, cached->keyData);
}

bool IsButtonMacroUnsaved (int buttonType)
{
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return false;

    const auto cached = MouseDataCache::GetInstance()->GetMacro (buttonType);
    if (!cached)
        return false;

    const auto& mouse = cached->macro;
    // The mouse's macro counts as saved when any macro in mouse.json matches it. With no saved
    // macros, the result is true.
    for (const auto& record : GetMouseJson()->GetMacros())
    {
        // A predefined function is known on the mouse by its id alone; a macro by its name too.
        const bool sameName = record.MacroType == MacroTypePredefined || record.Name == mouse.Name;
        if (sameName && PlaysLikeMouseMacro (record, mouse, cached->keyData))
            return false;
    }
    return true;
}
} // namespace zov::sarvik
