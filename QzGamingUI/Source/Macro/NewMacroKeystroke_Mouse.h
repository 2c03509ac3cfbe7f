#pragma once

#include "KeystrokeListBoxComponent_Mouse.h"
#include "MouseChangeSubscription.h"
#include "OnScreenWatcher.h"
#include "RecordButtonState.h"
#include "RecorderHook.h"
#include "UnplayableKeyGuard.h"

#include <Common/Mouse/SarvikMouseInfo.h>
#include <Common/Settings/MacroSet.h>
#include <Controls/GUIButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

namespace zov
{
// Records one key combination (modifiers plus at most one main key) through the keyboard hook,
// which consumes every key while it records.
class NewMacroKeystroke_Mouse : public juce::Component, public KeyboardKeyHook<NewMacroKeystroke_Mouse>::Listener
{
public:
    using Hook = KeyboardKeyHook<NewMacroKeystroke_Mouse>;

    // The stored combination: the key-down events of a keystroke macro (or none).
    explicit NewMacroKeystroke_Mouse (const std::vector<sarvik::MacroEvent>& events);
    ~NewMacroKeystroke_Mouse() override;

    void ToggleRecording();
    bool IsRecording() const { return recording; }

    // The key downs in order, then their ups in reverse order.
    std::vector<sarvik::MacroEvent> GetMacroEvents() const;

    void OnKeyEvent (int vkCode, int scanCode, bool isKeyDown, bool isSystemKey, int flags, int time) override;
    void OnMouseConnect (const SarvikMouseInfo& record);
    void OnMouseDisconnect (const SarvikMouseInfo& record);

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    KeystrokeListBoxComponent_Mouse& GetKeystrokeList() { return keystrokeList; }
    GUIButton& GetRecordButton() { return recordButton; }

    static bool IsModifierKey (int virtualKey);

    // Seam: how a refused key is told.
    Prompter prompter{*this};

private:
    void ClearRecording();
    // After the refusal's box: the keyboard is taken again while the recording goes on; a
    // capture that cannot be had again ends it.
    void ResumeAfterBox();

    KeystrokeListBoxComponent_Mouse keystrokeList;
    GUIButton recordButton;
    RecorderHook<NewMacroKeystroke_Mouse> hook{*this, "Keystroke recording"};
    std::vector<sarvik::MacroEvent> events;
    std::map<int, int> pressCount;
    int mainKey = 0;
    bool recording = false;
    UnplayableKeyGuard unplayableKeys;
    // A recording ends whenever the recorder leaves the screen: the keyboard of every program
    // is held while it records.
    OnScreenWatcher screenWatcher{*this, [this] { visibilityChanged(); }};
    // Last, so it goes first: no mouse change reaches a recorder being destroyed.
    MouseChangeSubscription<NewMacroKeystroke_Mouse> mouseChanges{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewMacroKeystroke_Mouse)
};
} // namespace zov
