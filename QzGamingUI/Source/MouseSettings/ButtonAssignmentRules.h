#pragma once

#include <Common/Mouse/MouseWork.h>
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
// A question waits for the user's answer without blocking, and the checks and writes that talk to
// the mouse run on MouseWork: each operation hands its result to `done` (at once when refused
// before the mouse is asked), at most once; not at all when the rules are gone by the time the
// answer comes. While the mouse works on one (IsBusy) the owner refuses the next. A write goes only
// to the mouse that was current when the user acted; another mouse by then gets nothing.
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

    // A check or write of an operation is queued, running or not yet handed back.
    bool IsBusy() const { return work.IsBusy(); }
    // Called on the message thread when IsBusy() changes.
    std::function<void (bool busy)> onBusyChanged;
    // Called on the message thread after a write the mouse did not confirm (the owner reads the
    // mouse back once it answers again: it may carry out the write late).
    std::function<void()> onUnanswered;

    // What a device job hands back: whether it succeeded, what to tell the user first, and
    // whether the mouse left a write unconfirmed.
    struct Outcome
    {
        bool ok = false;
        const char* tell = nullptr;
        bool unanswered = false;
    };

    static constexpr int kMaxLibraryMacros = 15;
    static constexpr uint16_t kNameLanguage = 1033;

private:
    void Tell (const char* text);
    // Asks, and runs `then` with the rules still alive once the user said OK; `done (false)` on Cancel.
    void Ask (const char* text, Done done, std::function<void (Done)> then);
    // Runs job on the worker; on the message thread tells its text, then runs `then` when it
    // succeeded or hands `done (false)`. `done (false)` at once when the worker refuses the job.
    void RunOnMouse (std::function<Outcome()> job, Done done, std::function<void (Done)> then);
    // Reads the mouse's clicks on the worker and runs `then` when the button may lose its function.
    void CheckClickGuards (int buttonType, Done done, std::function<void (Done)> then);
    bool StoreInLibrary (std::vector<sarvik::MacroSet> library, const sarvik::MacroSet& record, int channel);

    Prompter& prompter;
    MouseWorkClient work;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ButtonAssignmentRules)
};
} // namespace zov
