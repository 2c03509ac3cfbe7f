#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace zov::sarvik
{
// What a MacroSet holds (its MacroType field).
enum MacroType : uint8_t
{
    MacroTypeNone = 0,
    MacroTypeKeystroke = 1, // held modifier keys plus one key
    MacroTypeSequence = 2,  // a timed list of key presses and releases
    MacroTypePredefined = 3 // one of the predefined functions below
};

// The ids of the predefined functions (PredefinedMacroID); None means "no predefined function".
enum class PredefinedFunction : uint16_t
{
    ClickLeftButton = 0,
    ClickRightButton = 1,
    Backward = 2,
    Forward = 3,
    DoubleClick = 4,
    DpiIncrease = 5,
    DpiDecrease = 6,
    ScrollUp = 7,
    ScrollDown = 8,
    PlayPause = 9,
    Stop = 10,
    IncreaseVolume = 11,
    DecreaseVolume = 12,
    NextMusic = 13,
    PreviousMusic = 14,
    Mute = 15,
    CloseWindow = 16,
    MaximizeWindow = 17,
    MinimizeWindow = 18,
    ShowDesktop = 19,
    NextWindow = 20,
    PreviousWindow = 21,
    ZoomIn = 22,
    ZoomOut = 23,
    FullScreen = 24,
    Copy = 25,
    Cut = 26,
    Paste = 27,
    Undo = 28,
    Redo = 29,
    ClickMiddleButton = 30,
    None = 31
};

constexpr uint16_t kPredefinedNone = 31;

// Delimiters of the name under which a predefined function on a button is stored on the mouse.
extern const char* const kPredefinedNameOpen;  // "<{"
extern const char* const kPredefinedNameClose; // "}>"

enum MacroEventType : uint8_t
{
    MacroEventDelay = 0,   // Data: milliseconds
    MacroEventKeyDown = 1, // Data: Windows virtual key
    MacroEventKeyUp = 2
};

struct MacroEvent
{
    uint8_t Type = 0;
    uint32_t Data = 0;

    bool operator== (const MacroEvent& o) const { return Type == o.Type && Data == o.Data; }
    bool operator!= (const MacroEvent& o) const { return !(*this == o); }
};

// A recorded keystroke, a timed key sequence or a predefined function, as the macro library,
// the common functions and the buttons keep it.
struct MacroSet
{
    juce::String Name;
    juce::String ID;
    uint8_t MacroNumber = 0;
    int32_t RepeatOption = 1; // 1 none, 2 repeat once, 3 repeat twice
    int32_t RepeatData = 0;   // what the mouse receives: 0, 2 or 3
    uint8_t MacroType = MacroTypeNone;
    std::vector<MacroEvent> Macro;
    uint16_t PredefinedMacroID = kPredefinedNone;
    bool DelayTimeState = false;
    int32_t DelayTime = 0;

    // A record the macro editor refuses to save.
    bool IsEmpty() const;

    bool operator== (const MacroSet& o) const;
    bool operator!= (const MacroSet& o) const { return !(*this == o); }
};

MacroSet MacroSetFromJson (const juce::var& value);
// Like MacroSetFromJson; a predefined function takes its translated name, whatever was stored.
MacroSet FunctionSetFromJson (const juce::var& value);
juce::var MacroSetToJson (const MacroSet& record);
std::vector<MacroEvent> MacroEventsFromJson (const juce::var& array);
juce::var MacroEventToJson (const MacroEvent& event);

// The id stored in a macro name made of the delimiters around decimal digits, or 31.
uint16_t PredefinedIdFromMacroName (const juce::String& name);
// The stored name of a predefined function: "<{" + id + "}>".
juce::String MakePredefinedMacroName (uint16_t id);

// The untranslated name of a predefined function; empty for ids outside 0 to 30.
juce::String GetPredefinedFunctionName (int id);
// 0 mouse function, 1 keyboard shortcut, 2 media key; 0 for unknown ids.
uint8_t GetPredefinedFunctionGroup (int id);
// For a predefined function its translated name, otherwise the given name.
juce::String GetMacroDisplayName (uint8_t macroType, uint16_t predefinedId, const juce::String& name);
// 0 control, 1 shift, 2 alt, 3 Windows key, 4 any other key.
uint8_t GetModifierClass (int virtualKey);
} // namespace zov::sarvik
