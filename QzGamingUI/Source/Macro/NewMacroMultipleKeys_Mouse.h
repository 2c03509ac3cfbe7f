#pragma once

#include "MouseChangeSubscription.h"
#include "MultipleKeysListBoxComponent.h"
#include "OnScreenWatcher.h"
#include "RecordButtonState.h"
#include "RecorderHook.h"
#include "UnplayableKeyGuard.h"

#include <Common/Mouse/SarvikMouseInfo.h>
#include <Common/Settings/MacroSet.h>
#include <Controls/GUIButton.h>
#include <Controls/Prompter.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace zov
{
// Records a timed key sequence through the keyboard hook: each press becomes a key down and a
// key up, every press but the first preceded by its delay (measured, or the fixed delay). It
// stops by itself, with a message, at 90 key events.
class NewMacroMultipleKeys_Mouse : public juce::Component, public KeyboardKeyHook<NewMacroMultipleKeys_Mouse>::Listener
{
public:
    using Hook = KeyboardKeyHook<NewMacroMultipleKeys_Mouse>;
    using Clock = std::function<int64_t()>; // milliseconds, never going back

    static constexpr int kMaxKeyEvents = 90;
    static constexpr int kMaxDelay = 60000;

    explicit NewMacroMultipleKeys_Mouse (const std::vector<sarvik::MacroEvent>& events);
    ~NewMacroMultipleKeys_Mouse() override;

    void ToggleRecording();
    // Recording, even while the capture waits for the recorder to come back on screen.
    bool IsRecording() const { return recording; }
    // Whether the keyboard is held for this recorder now.
    bool IsCapturing() const { return capturing; }
    std::vector<sarvik::MacroEvent> GetEvents() const { return events; }

    bool IsFixedDelayEnabled() const { return fixedDelayEnabled; }
    void SetFixedDelayEnabled (bool enabled) { fixedDelayEnabled = enabled; }
    uint16_t GetFixedDelay() const { return fixedDelay; }
    void SetFixedDelay (uint16_t ms) { fixedDelay = ms; }

    // The delay before the row-th key (delay events counted from 1); nothing for row 0.
    void SetRowDelay (int row, int ms);

    void OnKeyEvent (int vkCode, int scanCode, bool isKeyDown, bool isSystemKey, int flags, int time) override;
    void OnMouseConnect (const SarvikMouseInfo& record);
    void OnMouseDisconnect (const SarvikMouseInfo& record);

    void paint (juce::Graphics&) override;
    void resized() override;

    MultipleKeysListBoxComponent& GetList() { return list; }
    GUIButton& GetRecordButton() { return recordButton; }

    // Seams: the time source, and the limit message and refused keys.
    Clock clock;
    Prompter prompter{*this};

private:
    void ClearRecording();
    void StopAtLimit();
    // Releases the keyboard while the recorder is off screen and takes it again when it comes
    // back; a capture that cannot be had again ends the recording.
    void FollowScreen();
    // Takes the keyboard for a running recording that does not hold it; a capture that cannot be
    // had ends the recording.
    void TakeKeyboard();

    MultipleKeysListBoxComponent list;
    GUIButton recordButton;
    RecorderHook<NewMacroMultipleKeys_Mouse> hook{*this, "Key sequence recording"};
    std::vector<sarvik::MacroEvent> events;
    int keyEventCount = 0;
    std::map<int, int> pressCount;
    int64_t lastKeyTime = 0;
    bool recording = false;
    bool capturing = false;
    bool fixedDelayEnabled = false;
    uint16_t fixedDelay = 0;
    // Held while the limit message is open: a key arriving meanwhile brings no second box.
    // A plain flag: the message thread is the only one that takes it, and it may re-enter.
    bool limitLock = false;
    UnplayableKeyGuard unplayableKeys;
    OnScreenWatcher screenWatcher{*this, [this] { FollowScreen(); }};
    // Last, so it goes first: no mouse change reaches a recorder being destroyed.
    MouseChangeSubscription<NewMacroMultipleKeys_Mouse> mouseChanges{this};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewMacroMultipleKeys_Mouse)
};
} // namespace zov
