/*
 * Checks and carries out changes to a mouse button's function, and copies a button's macro into
 * the local macro library. The public methods run on the message thread: they reject unusable
 * records and clashing names using the MouseDataCache, then chain steps through Done callbacks.
 * Ask puts a question to the user through the Prompter, and RunOnMouse hands a job to the
 * MouseWork client. Each job returns an Outcome: its message is shown through Tell, its unanswered
 * flag fires onUnanswered, and only an ok outcome lets the chain go on. The caller's Done is
 * called once with the final result, except when the object is gone before the user answers.
 */
#include "ButtonAssignmentRules.h"

#include "ClickGuards.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/Prompter.h>

namespace zov
{
using namespace sarvik;

namespace
{
// Title of every prompt. Tell and Ask translate it with TRANS at each use.
const char* const kTitle = "Mouse Macro";

// A record the mouse cannot run: no events, no function, or a type or function id it does not know.
bool IsUnusable (const MacroSet& record)
{
    // Keystroke and sequence records need at least one event. A predefined record needs an id
    // below kPredefinedNone. Any other type is refused.
    switch (record.MacroType)
    {
        case MacroTypeKeystroke:
        case MacroTypeSequence:
            return record.Macro.empty();
        case MacroTypePredefined:
            return record.PredefinedMacroID > kPredefinedNone - 1;
        default:
            return true;
    }
}

bool IsClickOf (const MacroSet& record, PredefinedFunction function)
{
    // Lets the Left and Right buttons be given back their own click even when no other button
    // clicks.
    return record.MacroType == MacroTypePredefined && record.PredefinedMacroID == (uint16_t) function;
}

void LogFailedStore (const SarvikMouseInfo& device, const MacroSet& record, int macroIndex)
{
    // Only logged: when the store fails the button still works until power-off, so the assignment
    // is not undone.
    QZ_LOG_ERROR ("Store macro info and button info to external memory fail when macro dropped{}, macro type = {}, "
                  "macro number = {}",
                  DescribeDeviceForLog (device), (int) record.MacroType, macroIndex);
}

// The device side of the rules, run on MouseWork: no component, no prompt.
using Outcome = ButtonAssignmentRules::Outcome;

// Why the button may not lose its function (its click would be gone), or nullptr.
const char* ClickGuardRefusal (int buttonType)
{
    // The left-click test comes first, so a button that carries both clicks gets the left-click
    // message.
    if (HasLeftClickFunction (buttonType) && !HasAlternativeLeftClick (buttonType))
        return "If there is no other alternative left-clicking method, this macro cannot be deleted.";
    if (HasRightClickFunction (buttonType) && !HasAlternativeRightClick (buttonType))
        return "If there is no other alternative right-clicking method, this macro cannot be deleted.";
    // No refusal. CheckClickGuards turns this into an ok Outcome with nothing to tell.
    return nullptr;
}

// How far an assignment got on the mouse.
enum class Written
{
    Nothing,   // the first write was not answered: the mouse took nothing
    MacroOnly, // it took the macro data or name, then did not answer the button's function
    Button     // the button runs the record
};

// Macro data (when the record has any), name, button function, store. A refused data or button
// write is a failed assignment; a refused store leaves the button working until the mouse
// powers off, so it is logged and the assignment stands. A write that failed after an earlier
// one was answered leaves the macro in the button's slot, unused: the caller says so.
// A button that already runs its slot's macro goes back to its own function first: a mouse
// falling silent part-way would otherwise leave it playing the new keys under the old name.
Written WriteToMouse (int buttonType, const MacroSet& record)
{
    // The cache's current mouse is the one written to. AssignOnMouse has already matched it
    // against the mouse the user was asked about.
    auto* cache = MouseDataCache::GetInstance();
    const auto device = cache->GetMouseInfo();
    const auto& path = device.devicePath;
    const int m = ToMacroIndex (buttonType);
    const uint8_t d = ToDeviceButtonIndex (buttonType);

    // If the reset is refused nothing has changed yet, so the result is Nothing and the cache
    // keeps the old macro.
    if (cache->GetMacro (buttonType).has_value())
    {
        if (!SarvikMouseManager::ResetButton (path, d))
            return Written::Nothing;
        cache->RemoveMacro (buttonType);
    }

    // Keystroke and sequence records: data, then name, then the button's function, then store.
    if (record.MacroType != MacroTypePredefined)
    {
        if (!WriteButtonMacro (device, m, record))
            return Written::Nothing;
        // The name write's result is not checked, so a refused name does not stop the button being
        // set.
        WriteMacroName (device, m, record);
        if (!SarvikMouseManager::SetButtonFunction (path, d, (uint8_t) m, (uint8_t) record.RepeatData))
            return Written::MacroOnly;
        // Only a store the mouse accepted makes the cache read the slot back. A refused store is
        // logged, and the result is still Button.
        if (SarvikMouseManager::StoreButton (path, device.productId, m, true))
            cache->ReloadMacro (buttonType);
        else
            LogFailedStore (device, record, m);
        return Written::Button;
    }

    // Double-click and predefined groups 1 and 2 need key data in the slot. Every other predefined
    // function sets the button's mouse function directly, and only a name is written to the slot.
    const int id = record.PredefinedMacroID;
    const auto group = GetPredefinedFunctionGroup (id);
    const bool withKeyData = id == (int) PredefinedFunction::DoubleClick || group == 1 || group == 2;

    // The slot's name comes from the function id, not from the record's own name. The key data is
    // still written from the unrenamed record.
    MacroSet named = record;
    named.Name = MakePredefinedMacroName (record.PredefinedMacroID);

    bool macroWritten = false;
    bool buttonWritten = false;
    if (withKeyData)
    {
        if (!WriteButtonMacro (device, m, record))
            return Written::Nothing;
        macroWritten = true;
        WriteMacroName (device, m, named);
        buttonWritten = SarvikMouseManager::SetButtonFunction (path, d, (uint8_t) m, (uint8_t) record.RepeatData);
    }
    else
    {
        // On this path the name write is the only macro write, so it decides between MacroOnly and
        // Nothing.
        macroWritten = WriteMacroName (device, m, named);
        buttonWritten = SarvikMouseManager::SetButtonMouseFunction (path, d, PredefinedFunctionToButton (id));
    }
    // Key-data path with the data accepted but the function refused gives MacroOnly. Name refused
    // and function refused gives Nothing. Name accepted and function refused gives MacroOnly.
    if (!buttonWritten)
        return macroWritten ? Written::MacroOnly : Written::Nothing;

    // withKeyData tells the store whether the slot holds macro data.
    if (SarvikMouseManager::StoreButton (path, device.productId, m, withKeyData))
        cache->ReloadMacro (buttonType);
    else
        LogFailedStore (device, record, m);
    return Written::Button;
}

// Kept untranslated here; Tell translates them when they are shown.
const char* const kMouseChanged = "The mouse changed before the button was written. Nothing was written to it.";
const char* const kUnanswered =
    "The mouse did not answer. The picture shows what the mouse holds once it answers again.";
const char* const kMacroOnly = "The mouse took the macro, but did not answer when the button was set to run it. The "
                               "picture shows what the mouse holds once it answers again.";

bool IsCurrentMouse (const SarvikMouseInfo& asked)
{
    // The mouse is identified by its device path, compared without regard to case.
    return MouseDataCache::GetInstance()->GetMouseInfo().devicePath.equalsIgnoreCase (asked.devicePath);
}

Outcome AssignOnMouse (const SarvikMouseInfo& asked, int buttonType, const MacroSet& record)
{
    // Written only to the mouse the user was asked about.
    if (!IsCurrentMouse (asked))
        return {false, kMouseChanged};
    const auto device = MouseDataCache::GetInstance()->GetMouseInfo();
    // Left may turn into anything other than a left click only while some other button
    // left-clicks. The same holds for Right on the next check.
    if (buttonType == LeftButton && !IsClickOf (record, PredefinedFunction::ClickLeftButton) &&
        !HasLeftClickOnOtherButton())
        return {false, "You cannot change the Left button if no other replacement."};
    if (buttonType == RightButton && !IsClickOf (record, PredefinedFunction::ClickRightButton) &&
        !HasRightClickOnOtherButton())
        return {false, "You cannot change the Right button if no other replacement."};

    // With no manager or no device path, the default Outcome is returned and the mouse is not
    // touched.
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr || device.devicePath.isEmpty())
        return {};
    switch (WriteToMouse (buttonType, record))
    {
        case Written::Nothing:
            // The third field marks the Outcome as unanswered, which makes RunOnMouse call
            // onUnanswered.
            return {false, kUnanswered, true};
        case Written::MacroOnly:
            QZ_LOG_WARNING ("Macro written to slot {} but the button's function was not answered{}",
                            ToMacroIndex (buttonType), DescribeDeviceForLog (device));
            return {false, kMacroOnly, true};
        case Written::Button:
            break;
    }
    return {true, nullptr};
}

Outcome RestoreOnMouse (const SarvikMouseInfo& asked, int buttonType)
{
    if (!IsCurrentMouse (asked))
        return {false, kMouseChanged};
    auto* cache = MouseDataCache::GetInstance();
    const auto device = cache->GetMouseInfo();
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr || device.devicePath.isEmpty())
        return {};

    // The cache keeps the button's macro until the mouse has really dropped it, so captions and
    // name checks keep telling the truth after a refusal.
    if (!SarvikMouseManager::ResetButton (device.devicePath, ToDeviceButtonIndex (buttonType)))
        return {false, kUnanswered, true};
    cache->RemoveMacro (buttonType);

    // A failed store is only logged: the reset has already taken effect on the mouse.
    if (!SarvikMouseManager::StoreButtons (device.devicePath, device.productId))
        QZ_LOG_ERROR ("Store button info to external memory fail when delete assigned button{}",
                      DescribeDeviceForLog (device));
    return {true, nullptr};
}
} // namespace

ButtonAssignmentRules::ButtonAssignmentRules (Prompter& p)
    : prompter (p)
{
    // Looks up onBusyChanged at each change, so a handler set after construction is still used.
    work.onBusyChanged = [this] (bool busy)
    {
        if (onBusyChanged)
            onBusyChanged (busy);
    };
}

void ButtonAssignmentRules::Tell (const char* text)
{
    // Without a Message handler nothing is shown.
    if (prompter.Message)
        prompter.Message (TRANS (kTitle), TRANS (text));
}

void ButtonAssignmentRules::Ask (const char* text, Done done, std::function<void (Done)> then)
{
    // The weak reference makes an answer that arrives after this object is destroyed do nothing,
    // and done is then never called. No calls done(false). Yes passes done on to the next step.
    prompter.Ask (TRANS (kTitle), TRANS (text),
                  [self = juce::WeakReference<ButtonAssignmentRules> (this), done = std::move (done),
                   then = std::move (then)] (bool ok) mutable
                  {
                      if (self == nullptr)
                          return;
                      if (!ok)
                          return done (false);
                      then (std::move (done));
                  });
}

void ButtonAssignmentRules::RunOnMouse (std::function<Outcome()> job, Done done, std::function<void (Done)> then)
{
    // Shared so that either the result callback or the not-queued branch below can call it.
    auto shared = std::make_shared<Done> (std::move (done));
    const bool queued = work.RunForUser<Outcome> (std::move (job),
                                                  [this, shared, then = std::move (then)] (Outcome outcome)
                                                  {
                                                      // Order: the message is shown first, then
                                                      // onUnanswered, then the chain goes on or ends.
                                                      if (outcome.tell != nullptr)
                                                          Tell (outcome.tell);
                                                      if (outcome.unanswered && onUnanswered)
                                                          onUnanswered();
                                                      if (!outcome.ok)
                                                          return (*shared) (false);
                                                      // With a next step, that step takes over done.
                                                      // Without one, done(true) ends the chain.
                                                      if (then)
                                                          return then (std::move (*shared));
                                                      (*shared) (true);
                                                  });
    // A job the worker would not queue ends the chain as a failure, with no message.
    if (!queued)
        (*shared) (false);
}

void ButtonAssignmentRules::CheckClickGuards (int buttonType, Done done, std::function<void (Done)> then)
{
    // The guard runs as a worker job like the writes, so its refusal reaches the user through the
    // same Tell.
    RunOnMouse (
        [buttonType]
        {
            const char* refusal = ClickGuardRefusal (buttonType);
            return Outcome{refusal == nullptr, refusal};
        },
        std::move (done), std::move (then));
}

void ButtonAssignmentRules::AssignMacroToButton (int buttonType, const MacroSet& record, Done done)
{
    // Order: usability, then the name clash, then the click guards, then the question on
    // replacing, then the write.
    if (IsUnusable (record))
    {
        Tell ("Empty macro content is not supported.");
        return done (false);
    }

    const auto names = MouseDataCache::GetInstance()->GetMacroNames();

    // The same name on another button is fine only for the same macro.
    for (const auto& [other, name] : names)
        if (other != buttonType && name == record.Name && IsMacroDifferentFromMouse (record, other))
        {
            Tell ("Duplicate macro name, please rename it.");
            return done (false);
        }

    // A button that already has a cached name asks before it is overwritten.
    const bool replaces = names.count (buttonType) != 0;
    // Taken before any question, so a mouse swapped while the user answers ends in kMouseChanged
    // instead of a write.
    const auto asked = MouseDataCache::GetInstance()->GetMouseInfo();
    CheckClickGuards (buttonType, std::move (done),
                      [this, buttonType, record, replaces, asked] (Done checked)
                      {
                          auto write = [this, buttonType, record, asked] (Done answered)
                          { RunOnMouse ([buttonType, record, asked] { return AssignOnMouse (asked, buttonType, record); },
                                        std::move (answered), {}); };
                          if (!replaces)
                              return write (std::move (checked));
                          Ask ("The macro assigned to this key will be replaced. Do you want to continue?",
                               std::move (checked), std::move (write));
                      });
}

void ButtonAssignmentRules::RestoreButtonDefault (int buttonType, Done done)
{
    const auto asked = MouseDataCache::GetInstance()->GetMouseInfo();
    // Restoring always asks, after the click guards pass.
    CheckClickGuards (buttonType, std::move (done),
                      [this, buttonType, asked] (Done checked)
                      {
                          Ask ("The macro assigned to this key will be erased. Do you want to continue?",
                               std::move (checked),
                               [this, buttonType, asked] (Done answered)
                               {
                                   RunOnMouse ([buttonType, asked] { return RestoreOnMouse (asked, buttonType); },
                                               std::move (answered), {});
                               });
                      });
}

void ButtonAssignmentRules::SaveButtonMacroToLocal (int buttonType, Done done)
{
    auto library = GetMouseJson()->GetMacros();
    // A full library is refused before anything else is checked.
    if ((int) library.size() >= kMaxLibraryMacros)
    {
        Tell ("Reach maximum macro number, please delete a macro.");
        return done (false);
    }

    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return done (false);
    const auto cached = MouseDataCache::GetInstance()->GetMacro (buttonType);
    if (!cached)
        return done (false);

    auto copy = cached->macro;
    const auto same =
        std::find_if (library.begin(), library.end(), [&copy] (const MacroSet& r) { return r.Name == copy.Name; });
    if (same == library.end())
    {
        // A new name is appended and numbered after the last entry: with 3 macros, the copy
        // becomes number 4.
        copy.MacroNumber = (uint8_t) (library.size() + 1);
        library.push_back (copy);
        return done (StoreInLibrary (std::move (library), copy, MacroSavedToLocal));
    }

    // A name already in the library keeps its number and replaces the entry in this local list.
    // Nothing is saved unless the user agrees.
    copy.MacroNumber = same->MacroNumber;
    *same = copy;
    Ask ("Duplicate macro name, replace it?", std::move (done),
         [this, library = std::move (library), copy] (Done answered) mutable
         { answered (StoreInLibrary (std::move (library), copy, MacroReplaced)); });
}

bool ButtonAssignmentRules::StoreInLibrary (std::vector<MacroSet> library, const MacroSet& copy, int channel)
{
    auto* json = GetMouseJson();
    // Writes the whole list. Only a save that succeeded emits the macro's name on the given
    // channel.
    json->StartFreshIfNoDocument();
    json->SetMacros (library);
    if (!json->Save())
    {
        Tell ("The macro library could not be saved.");
        return false;
    }
    SignalHub::GetInstance().EmitText (channel, copy.Name);
    return true;
}
} // namespace zov
