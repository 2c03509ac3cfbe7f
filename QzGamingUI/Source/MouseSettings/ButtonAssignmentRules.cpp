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
const char* const kTitle = "Mouse Macro";

// A record the mouse cannot run: no events, no function, or a type or function id it does not know.
bool IsUnusable (const MacroSet& record)
{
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
    return record.MacroType == MacroTypePredefined && record.PredefinedMacroID == (uint16_t) function;
}

void LogFailedStore (const SarvikMouseInfo& device, const MacroSet& record, int macroIndex)
{
    QZ_LOG_ERROR ("Store macro info and button info to external memory fail when macro dropped{}, macro type = {}, "
                  "macro number = {}",
                  DescribeDeviceForLog (device), (int) record.MacroType, macroIndex);
}
} // namespace

ButtonAssignmentRules::ButtonAssignmentRules (Prompter& p)
    : prompter (p)
{
}

void ButtonAssignmentRules::Tell (const char* text)
{
    if (prompter.Message)
        prompter.Message (TRANS (kTitle), TRANS (text));
}

bool ButtonAssignmentRules::Ask (const char* text)
{
    return prompter.Confirm && prompter.Confirm (TRANS (kTitle), TRANS (text));
}

bool ButtonAssignmentRules::RefusedByClickGuards (int buttonType)
{
    if (HasLeftClickFunction (buttonType) && !HasAlternativeLeftClick (buttonType))
    {
        Tell ("If there is no other alternative left-clicking method, this macro cannot be deleted.");
        return true;
    }
    if (HasRightClickFunction (buttonType) && !HasAlternativeRightClick (buttonType))
    {
        Tell ("If there is no other alternative right-clicking method, this macro cannot be deleted.");
        return true;
    }
    return false;
}

bool ButtonAssignmentRules::AssignMacroToButton (int buttonType, const MacroSet& record)
{
    if (IsUnusable (record))
    {
        Tell ("Empty macro content is not supported.");
        return false;
    }

    auto* cache = MouseDataCache::GetInstance();
    const auto device = cache->GetMouseInfo();
    const auto names = cache->GetMacroNames();

    // The same name on another button is fine only for the same macro.
    for (const auto& [other, name] : names)
        if (other != buttonType && name == record.Name && IsMacroDifferentFromMouse (record, other))
        {
            Tell ("Duplicate macro name, please rename it.");
            return false;
        }

    if (RefusedByClickGuards (buttonType))
        return false;

    if (names.count (buttonType) != 0 &&
        !Ask ("The macro assigned to this key will be replaced. Do you want to continue?"))
        return false;

    if (buttonType == LeftButton && !IsClickOf (record, PredefinedFunction::ClickLeftButton) &&
        !HasLeftClickOnOtherButton())
    {
        Tell ("You cannot change the Left button if no other replacement.");
        return false;
    }
    if (buttonType == RightButton && !IsClickOf (record, PredefinedFunction::ClickRightButton) &&
        !HasRightClickOnOtherButton())
    {
        Tell ("You cannot change the Right button if no other replacement.");
        return false;
    }

    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr || device.devicePath.isEmpty())
        return false;

    return WriteToMouse (buttonType, record);
}

// Macro data (when the record has any), name, button function, store. A refused data or button
// write is a failed assignment; a refused store leaves the button working until the mouse
// powers off, so it is logged and the assignment stands.
bool ButtonAssignmentRules::WriteToMouse (int buttonType, const MacroSet& record)
{
    auto* cache = MouseDataCache::GetInstance();
    const auto device = cache->GetMouseInfo();
    const auto& path = device.devicePath;
    const int m = ToMacroIndex (buttonType);
    const uint8_t d = ToDeviceButtonIndex (buttonType);

    if (record.MacroType != MacroTypePredefined)
    {
        if (!WriteButtonMacro (device, m, record))
            return false;
        WriteMacroName (device, m, record);
        if (!SarvikMouseManager::SetButtonFunction (path, d, (uint8_t) m, (uint8_t) record.RepeatData))
            return false;
        if (SarvikMouseManager::StoreButton (path, device.productId, m, true))
            cache->ReloadMacro (buttonType);
        else
            LogFailedStore (device, record, m);
        return true;
    }

    const int id = record.PredefinedMacroID;
    const auto group = GetPredefinedFunctionGroup (id);
    const bool withKeyData = id == (int) PredefinedFunction::DoubleClick || group == 1 || group == 2;

    MacroSet named = record;
    named.Name = MakePredefinedMacroName (record.PredefinedMacroID);

    bool buttonWritten = false;
    if (withKeyData)
    {
        if (!WriteButtonMacro (device, m, record))
            return false;
        WriteMacroName (device, m, named);
        buttonWritten = SarvikMouseManager::SetButtonFunction (path, d, (uint8_t) m, (uint8_t) record.RepeatData);
    }
    else
    {
        WriteMacroName (device, m, named);
        buttonWritten = SarvikMouseManager::SetButtonMouseFunction (path, d, PredefinedFunctionToButton (id));
    }
    if (!buttonWritten)
        return false;

    if (SarvikMouseManager::StoreButton (path, device.productId, m, withKeyData))
        cache->ReloadMacro (buttonType);
    else
        LogFailedStore (device, record, m);
    return true;
}

bool ButtonAssignmentRules::RestoreButtonDefault (int buttonType)
{
    if (RefusedByClickGuards (buttonType))
        return false;
    if (!Ask ("The macro assigned to this key will be erased. Do you want to continue?"))
        return false;

    auto* cache = MouseDataCache::GetInstance();
    const auto device = cache->GetMouseInfo();
    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr || device.devicePath.isEmpty())
        return false;

    // The cache keeps the button's macro until the mouse has really dropped it, so captions and
    // name checks keep telling the truth after a refusal.
    if (!SarvikMouseManager::ResetButton (device.devicePath, ToDeviceButtonIndex (buttonType)))
        return false;
    cache->RemoveMacro (buttonType);

    if (!SarvikMouseManager::StoreButtons (device.devicePath, device.productId))
        QZ_LOG_ERROR ("Store button info to external memory fail when delete assigned button{}",
                      DescribeDeviceForLog (device));
    return true;
}

bool ButtonAssignmentRules::SaveButtonMacroToLocal (int buttonType)
{
    auto* json = GetMouseJson();
    auto library = json->GetMacros();
    if ((int) library.size() >= kMaxLibraryMacros)
    {
        Tell ("Reach maximum macro number, please delete a macro.");
        return false;
    }

    if (SarvikMouseManager::GetInstanceWithoutCreating() == nullptr)
        return false;
    const auto cached = MouseDataCache::GetInstance()->GetMacro (buttonType);
    if (!cached)
        return false;

    auto copy = cached->macro;
    const auto same =
        std::find_if (library.begin(), library.end(), [&copy] (const MacroSet& r) { return r.Name == copy.Name; });
    int channel = MacroSavedToLocal;
    if (same == library.end())
    {
        copy.MacroNumber = (uint8_t) (library.size() + 1);
        library.push_back (copy);
    }
    else
    {
        if (!Ask ("Duplicate macro name, replace it?"))
            return false;
        copy.MacroNumber = same->MacroNumber;
        *same = copy;
        channel = MacroReplaced;
    }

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
