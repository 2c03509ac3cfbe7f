#pragma once

#include <Common/Settings/MacroSet.h>

#include <functional>

namespace zov
{
struct Prompter;

// What happens when the user drops a macro or function on a button of the mouse picture,
// restores a button or saves its macro into the library: the checks that may refuse (each told
// through the prompter), the writes to the cached mouse and the library updates. No component
// is touched here; the picture changes its captions by the results.
class ButtonAssignmentRules
{
public:
    explicit ButtonAssignmentRules (Prompter& prompter);

    // True when the mouse took the record (macro data and button function written).
    bool AssignMacroToButton (int buttonType, const sarvik::MacroSet& record);
    // True when the mouse accepted the button's factory function.
    bool RestoreButtonDefault (int buttonType);
    // True when the button's macro went into mouse.json "Macros" (added or replacing one).
    bool SaveButtonMacroToLocal (int buttonType);

    static constexpr int kMaxLibraryMacros = 15;
    static constexpr uint16_t kNameLanguage = 1033;

private:
    void Tell (const char* text);
    bool Ask (const char* text);
    bool RefusedByClickGuards (int buttonType);
    bool WriteToMouse (int buttonType, const sarvik::MacroSet& record);

    Prompter& prompter;
};
} // namespace zov
