#include "NewMacroKeystroke_Mouse.h"

#include "MacroPanel.h"

#include "RecordButtonState.h"

#include <Common/Interface/KeyCodes.h>

#include <algorithm>

namespace zov
{
NewMacroKeystroke_Mouse::NewMacroKeystroke_Mouse (const std::vector<sarvik::MacroEvent>& stored)
    : recordButton (TRANS ("Record"), true, true)
{
    // Only the key downs make the combination: a macro read back from a button also carries
    // its releases and zero delays, which would come back as junk keys.
    for (const auto& e : stored)
        if (e.Type == sarvik::MacroEventKeyDown)
            events.push_back (e);
    addAndMakeVisible (keystrokeList);
    for (const auto& e : events)
        keystrokeList.UpdateKey (e);

    recordButton.onClick = [this] { ToggleRecording(); };
    recordButton.SetActive (RecordButtonState::AllowedForCachedMouse());
    addAndMakeVisible (recordButton);
}

NewMacroKeystroke_Mouse::~NewMacroKeystroke_Mouse() = default;

bool NewMacroKeystroke_Mouse::IsModifierKey (int virtualKey)
{
    return sarvik::VirtualKeyToModifierIndex (virtualKey).has_value() || virtualKey == 0x10 || virtualKey == 0x11 ||
           virtualKey == 0x12;
}

std::vector<sarvik::MacroEvent> NewMacroKeystroke_Mouse::GetMacroEvents() const
{
    auto result = events;
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        result.push_back ({sarvik::MacroEventKeyUp, it->Data});
    return result;
}

void NewMacroKeystroke_Mouse::ClearRecording()
{
    keystrokeList.Clear();
    pressCount.clear();
    events.clear();
    mainKey = 0;
}

void NewMacroKeystroke_Mouse::ToggleRecording()
{
    // Nothing would arrive from a refused capture: stay idle and keep what was recorded before.
    recording = hook.Toggle (recording, [this] { ClearRecording(); });
    recordButton.SetText (recording ? TRANS ("Recording") : TRANS ("Record"));
}

void NewMacroKeystroke_Mouse::OnKeyEvent (int vkCode, int, bool isKeyDown, bool, int, int)
{
    if (!isKeyDown)
    {
        pressCount[vkCode] = 0;
        return;
    }
    if (++pressCount[vkCode] > 1)
        return; // a held key repeats
    if (sarvik::IsBlockedMacroKey (vkCode))
        return;
    if (!unplayableKeys.Admit (
            vkCode, *this, prompter, [this] { hook.Pause(); }, [this] { ResumeAfterBox(); }))
        return;

    const sarvik::MacroEvent down{sarvik::MacroEventKeyDown, static_cast<uint32_t> (vkCode)};
    const auto sameKey = [vkCode] (const sarvik::MacroEvent& e) { return e.Data == static_cast<uint32_t> (vkCode); };
    if (std::any_of (events.begin(), events.end(), sameKey))
    {
        // Pressing a recorded key again takes it out of the combination.
        events.erase (std::remove_if (events.begin(), events.end(), sameKey), events.end());
        keystrokeList.UpdateKey (down);
        return;
    }
    if (!IsModifierKey (vkCode))
    {
        if (mainKey != 0)
        {
            const auto oldMain = static_cast<uint32_t> (mainKey);
            events.erase (std::remove_if (events.begin(), events.end(),
                                          [oldMain] (const sarvik::MacroEvent& e) { return e.Data == oldMain; }),
                          events.end());
        }
        mainKey = vkCode;
    }
    events.push_back (down);
    keystrokeList.UpdateKey (down);
}

void NewMacroKeystroke_Mouse::ResumeAfterBox()
{
    // Keys went to the box meanwhile: what was held before is not known to be held now.
    pressCount.clear();
    if (!recording || hook.Start())
        return;
    recording = false;
    recordButton.SetText (TRANS ("Record"));
}

void NewMacroKeystroke_Mouse::OnMouseConnect (const SarvikMouseInfo&)
{
    RecordButtonState::OnMouseConnect (recordButton);
}

void NewMacroKeystroke_Mouse::OnMouseDisconnect (const SarvikMouseInfo&)
{
    RecordButtonState::OnMouseDisconnect (recordButton);
}

void NewMacroKeystroke_Mouse::visibilityChanged()
{
    // Hidden itself, or inside a hidden page or window.
    if (recording && (!isVisible() || (getPeer() != nullptr && !isShowing())))
        ToggleRecording();
}

void NewMacroKeystroke_Mouse::paint (juce::Graphics& g)
{
    PaintMacroPanel (g, getWidth(), getHeight());
}

void NewMacroKeystroke_Mouse::resized()
{
    auto area = getLocalBounds().reduced (16, 14);
    keystrokeList.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 504)));
    area.removeFromTop (juce::jmin (area.getHeight(), 36));
    recordButton.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 36)));
}
} // namespace zov
