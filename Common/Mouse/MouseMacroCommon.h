#pragma once

#include "MacroKeyData.h"
#include "SarvikMouseInfo.h"

#include <Common/Settings/MacroSet.h>

#include <vector>

namespace zov::sarvik
{
// The buttons on the mouse picture; the device's button index is the type minus 1.
enum MouseButtonType : uint8_t
{
    LeftButton = 1,
    RightButton = 2,
    MiddleButton = 3,
    BackwardButton = 4,
    ForwardButton = 5,
    DpiUpButton = 6,
    DpiDownButton = 7
};

// A button's function in the library's button calls; 1 to 7 run the macro with that index.
enum ButtonFunctionCode : uint8_t
{
    ButtonFunctionMouse = 15,
    ButtonFunctionDpiUp = 16,
    ButtonFunctionDpiDown = 17,
    ButtonFunctionDefault = 18
};

// The macro slot a button owns: right and middle are crossed; 1 for values outside 2 to 7.
int ToMacroIndex (int buttonType);
// The translated button name; empty for other values.
juce::String GetButtonName (int buttonType);

// Tables of the predefined functions.
uint8_t PredefinedFunctionToButton (int id);
uint16_t PredefinedFunctionToConsumerUsage (int id);
const MacroKeyData& GetPredefinedShortcutKeyData (int id);
// The key data a predefined function is written as; empty for ids outside 0 to 30.
MacroKeyData GetPredefinedFunctionKeyData (int id);

// Conversions between a record's events and the mouse's key data (virtual keys).
MacroKeyData MacroEventsToKeyData (const std::vector<MacroEvent>& events);
std::vector<MacroEvent> KeyDataToMacroEvents (const MacroKeyData& keyData, bool singleKey);

// Device transfers; the reads make up to 6 attempts with a sleep after each failure.
bool ReadAMacroName (const SarvikMouseInfo& device, int macroIndex, bool& hasName, juce::String& name);
bool WriteMacroName (const SarvikMouseInfo& device, int macroIndex, const MacroSet& record);

enum class MacroReadResult
{
    Read,        // the slot holds a named macro; record and key data are filled
    NoMacro,     // the mouse answered: the slot has no name
    DeviceFailed // a read failed after all its attempts
};
MacroReadResult ReadButtonMacroChecked (const SarvikMouseInfo& device, int macroIndex, MacroSet& record,
                                        MacroKeyData& keyData);
// True when the slot holds a macro and it was read; MacroNumber keeps the caller's value.
bool ReadButtonMacro (const SarvikMouseInfo& device, int macroIndex, MacroSet& record, MacroKeyData& keyData);
// Writes a record's key data into one macro slot (not its name, not the button, no store).
bool WriteButtonMacro (const SarvikMouseInfo& device, int macroIndex, const MacroSet& record);
// Writes and stores every record in the slot of its MacroNumber on the cache's current mouse.
// False (logged) when there is no mouse or any write or store failed; the others still go out.
bool WriteAllMacrosToMouse (const std::vector<MacroSet>& records);

// Whether the mouse, running the macro read back from a button (its record and key data), plays
// what the record would make it play: the same predefined function, or the same keys and delays
// the same number of times. Names are not compared, and neither is how the read-back classified
// the macro (it calls any macro with a repeat a sequence, a short sequence a keystroke).
bool PlaysLikeMouseMacro (const MacroSet& record, const MacroSet& mouse, const MacroKeyData& mouseKeyData);
// Whether the record differs from the macro cached for the button (names are not compared).
bool IsMacroDifferentFromMouse (const MacroSet& record, int buttonType);
// Whether the button's cached macro is missing from the macro library in mouse.json: no record
// of the same name plays like it (a predefined function matches by its id).
bool IsButtonMacroUnsaved (int buttonType);
} // namespace zov::sarvik
