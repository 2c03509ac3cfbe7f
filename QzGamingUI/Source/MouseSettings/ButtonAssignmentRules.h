#pragma once

#include <Common/Settings/MacroSet.h>

#include <juce_core/juce_core.h>

#include <functional>

namespace zov
{
struct Prompter;

// What happens when the user drops a macro or function on a button of the mouse picture,
// restores a button or saves its macro into the library: the checks that may refuse (each told
// through the prompter), the writes to the cached mouse and the library updates. No component
// is touched here; the picture changes its captions by the results.
//
// A question waits for the user's answer without blocking: each operation hands its result to
// `done` (at once when refused before any question), at most once; not at all when the rules are
// gone by the time the answer comes.
class ButtonAssignmentRules
{
public:
    explicit ButtonAssignmentRules (Prompter& prompter);

    using Done = std::function<void (bool)>;

    // True when the mouse took the record (macro data and button function written).
    void AssignMacroToButton (int buttonType, const sarvik::MacroSet& record, Done done);
    // True when the mouse accepted the button's factory function.
    void RestoreButtonDefault (int buttonType, Done done);
    // True when the button's macro went into mouse.json "Macros" (added or replacing one).
    void SaveButtonMacroToLocal (int buttonType, Done done);

    static constexpr int kMaxLibraryMacros = 15;
    static constexpr uint16_t kNameLanguage = 1033;

private:
    void Tell (const char* text);
    // Asks, and runs `then` with the rules still alive once the user said OK; `done (false)` on Cancel.
    void Ask (const char* text, Done done, std::function<void (Done)> then);
    bool RefusedByClickGuards (int buttonType);
    bool AssignAfterQuestion (int buttonType, const sarvik::MacroSet& record);
    bool RestoreAfterQuestion (int buttonType);
    bool StoreInLibrary (std::vector<sarvik::MacroSet> library, const sarvik::MacroSet& record, int channel);
    bool WriteToMouse (int buttonType, const sarvik::MacroSet& record);

    Prompter& prompter;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ButtonAssignmentRules)
};
} // namespace zov
