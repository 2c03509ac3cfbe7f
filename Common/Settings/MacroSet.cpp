/*
 * Converts macro records and their events between MacroSet values and JSON objects, and maps
 * predefined function ids to names, groups and the names stored on buttons. ReadRecord is the one
 * reader behind both MacroSetFromJson and FunctionSetFromJson, and MacroSetToJson writes the same
 * property names back. Each event's Data is kept as text: hexadecimal for key events, decimal for
 * delays. MacroEventToJson writes that text and MacroEventsFromJson reads it back, using
 * ParseLeadingDecimal for delays, which also reads the id inside a predefined name.
 */
#include "MacroSet.h"

#include "JsonFile.h"

#include <array>

namespace zov::sarvik
{
// Defined here with external linkage so the extern declarations in the header refer to these two
// texts.
const char* const kPredefinedNameOpen = "<{";
const char* const kPredefinedNameClose = "}>";

namespace
{
// Leading white space, an optional sign, digits up to the first other character; 0 without
// digits. Wraps to 32 bits like the stored unsigned value.
uint32_t ParseLeadingDecimal (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        // Unsigned arithmetic wraps modulo 2^32 instead of overflowing, so "4294967296" reads as 0
        // and longer texts keep only their low 32 bits.
        value = value * 10u + (uint32_t) (*p - '0');
        ++p;
    }
    // A minus sign negates in unsigned arithmetic, so "-1" gives 4294967295.
    return negative ? 0u - value : value;
}

MacroSet ReadRecord (const juce::var& value)
{
    MacroSet m;
    m.Name = GetStringProperty (value, "Name", "");
    m.ID = GetStringProperty (value, "ID", "");
    // The int from the document is cast down and keeps only its low 8 bits, so 300 is stored as
    // 44.
    m.MacroNumber = (uint8_t) GetIntProperty (value, "MacroNumber", 0);
    m.RepeatOption = GetIntProperty (value, "RepeatOption", 1);
    m.RepeatData = GetIntProperty (value, "RepeatData", 0);
    m.MacroType = (uint8_t) GetIntProperty (value, "MacroType", 0);
    // A Macro property that is missing or not an array gives an empty event list.
    m.Macro = MacroEventsFromJson (GetObjectProperty (value, "Macro"));
    // A missing id reads as kPredefinedNone (31); the cast keeps the low 16 bits of larger values.
    m.PredefinedMacroID = (uint16_t) GetIntProperty (value, "PredefinedMacroID", kPredefinedNone);
    m.DelayTimeState = GetBoolProperty (value, "DelayTimeState", false);
    m.DelayTime = GetIntProperty (value, "DelayTime", 0);
    return m;
}
} // namespace

bool MacroSet::IsEmpty() const
{
    // Any type other than the three known ones counts as empty, whatever events or id it holds.
    switch (MacroType)
    {
        case MacroTypeKeystroke:
        case MacroTypeSequence:
            return Macro.empty();
        case MacroTypePredefined:
            return PredefinedMacroID == kPredefinedNone;
        default:
            return true;
    }
}

bool MacroSet::operator== (const MacroSet& o) const
{
    return Name == o.Name && ID == o.ID && MacroNumber == o.MacroNumber && RepeatOption == o.RepeatOption &&
           RepeatData == o.RepeatData && MacroType == o.MacroType && Macro == o.Macro &&
           PredefinedMacroID == o.PredefinedMacroID && DelayTimeState == o.DelayTimeState && DelayTime == o.DelayTime;
}

std::vector<MacroEvent> MacroEventsFromJson (const juce::var& array)
{
    std::vector<MacroEvent> events;
    if (auto* items = array.getArray())
    {
        events.reserve ((size_t) items->size());
        for (const auto& item : *items)
        {
            MacroEvent e;
            e.Type = (uint8_t) GetIntProperty (item, "Type", 0);
            const auto data = GetStringProperty (item, "Data", "0");
            // A missing Data reads as "0". A key event's "a2" means virtual key 0xA2, while a
            // delay's "250" means 250 milliseconds.
            e.Data = e.Type != MacroEventDelay ? (uint32_t) data.getHexValue32() : ParseLeadingDecimal (data);
            events.push_back (e);
        }
    }
    return events;
}

juce::var MacroEventToJson (const MacroEvent& event)
{
    juce::var obj;
    SetIntProperty (obj, "Type", event.Type);
    // This mirrors the reader. Key 0xA2 is written as "a2" by toHexString and read back by
    // getHexValue32, and a delay of 250 is written as "250".
    SetStringProperty (obj, "Data",
                       event.Type != MacroEventDelay ? juce::String::toHexString (event.Data)
                                                     : juce::String (event.Data));
    return obj;
}

MacroSet MacroSetFromJson (const juce::var& value)
{
    return ReadRecord (value);
}

MacroSet FunctionSetFromJson (const juce::var& value)
{
    auto m = ReadRecord (value);
    // For predefined records the stored Name is discarded, so the translated name follows the
    // user's language.
    if (m.MacroType == MacroTypePredefined)
        m.Name = juce::translate (GetPredefinedFunctionName (m.PredefinedMacroID));
    return m;
}

juce::var MacroSetToJson (const MacroSet& record)
{
    juce::var obj;
    SetStringProperty (obj, "Name", record.Name);
    SetStringProperty (obj, "ID", record.ID);
    SetIntProperty (obj, "MacroNumber", record.MacroNumber);
    SetIntProperty (obj, "RepeatOption", record.RepeatOption);
    SetIntProperty (obj, "RepeatData", record.RepeatData);
    SetIntProperty (obj, "MacroType", record.MacroType);

    juce::Array<juce::var> events;
    for (const auto& e : record.Macro)
        events.add (MacroEventToJson (e));
    // obj is already an object here, because the setters above made it one, so getDynamicObject is
    // not null. A record without events is written with an empty array.
    obj.getDynamicObject()->setProperty ("Macro", juce::var (events));

    SetIntProperty (obj, "PredefinedMacroID", record.PredefinedMacroID);
    SetBoolProperty (obj, "DelayTimeState", record.DelayTimeState);
    SetIntProperty (obj, "DelayTime", record.DelayTime);
    return obj;
}

uint16_t PredefinedIdFromMacroName (const juce::String& name)
{
    // Both delimiters must be present, otherwise the result is None (31). "<{7}>" passes this
    // test.
    if (!name.startsWith (kPredefinedNameOpen) || !name.endsWith (kPredefinedNameClose))
        return kPredefinedNone;

    // Every occurrence of the delimiters is removed, then only the leading digits are read.
    // "<{abc}>" gives 0, not 31, and "<{70000}>" wraps to 4464 through the uint16_t cast.
    const auto inner = name.replace (kPredefinedNameOpen, "").replace (kPredefinedNameClose, "");
    return (uint16_t) ParseLeadingDecimal (inner);
}

juce::String MakePredefinedMacroName (uint16_t id)
{
    return juce::String (kPredefinedNameOpen) + juce::String (id) + kPredefinedNameClose;
}

juce::String GetPredefinedFunctionName (int id)
{
    // Index order follows PredefinedFunction, so id 30 is "Click middle button" and None (31)
    // falls outside the table.
    static const std::array<const char*, 31> names{"Click left button",
                                                   "Click right button",
                                                   "Backward",
                                                   "Forward",
                                                   "Double click",
                                                   "DPI increase",
                                                   "DPI decrease",
                                                   "Scroll up",
                                                   "Scroll down",
                                                   "Play/Pause",
                                                   "Stop",
                                                   "Increase volume",
                                                   "Decrease volume",
                                                   "Next music",
                                                   "Previous music",
                                                   "Mute",
                                                   "Close window",
                                                   "Maximize window",
                                                   "Minimize window",
                                                   "Show desktop",
                                                   "Next window",
                                                   "Previous window",
                                                   "Zoom in",
                                                   "Zoom out",
                                                   "Full screen",
                                                   "Copy",
                                                   "Cut",
                                                   "Paste",
                                                   "Undo",
                                                   "Redo",
                                                   "Click middle button"};
    // Negative ids and ids from 31 up give an empty name, which GetMacroDisplayName then passes to
    // translate.
    if (id < 0 || id >= (int) names.size())
        return {};
    return names[(size_t) id];
}

uint8_t GetPredefinedFunctionGroup (int id)
{
    // Ids 9 to 15 run from Play/Pause to Mute, the media keys.
    if (id >= 9 && id <= 15)
        return 2;
    // Ids 16 to 29 run from Close window to Redo, the keyboard shortcuts. Ids 0 to 8 and 30 are
    // mouse functions.
    if (id >= 16 && id <= 29)
        return 1;
    return 0;
}

juce::String GetMacroDisplayName (uint8_t macroType, uint16_t predefinedId, const juce::String& name)
{
    if (macroType == MacroTypePredefined)
        return juce::translate (GetPredefinedFunctionName (predefinedId));
    return name;
}

uint8_t GetModifierClass (int virtualKey)
{
    switch (virtualKey)
    {
        // Each modifier is matched by its Windows virtual-key code, either the generic one or the
        // left or right variant. 0x11, 0xA2 and 0xA3 are control, and 0x5B and 0x5C are the left
        // and right Windows keys.
        case 0x11:
        case 0xA2:
        case 0xA3:
            return 0;
        case 0x10:
        case 0xA0:
        case 0xA1:
            return 1;
        case 0x12:
        case 0xA4:
        case 0xA5:
            return 2;
        case 0x5B:
        case 0x5C:
            return 3;
        default:
            return 4;
    }
}
} // namespace zov::sarvik
