#include "NewMacroMultipleKeys_Mouse.h"

#include "MacroPanel.h"

#include "RecordButtonState.h"

#include <Common/Interface/KeyCodes.h>
#include <Common/Logging/Logging.h>

#include <chrono>

namespace zov
{
namespace
{

int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
}
} // namespace

NewMacroMultipleKeys_Mouse::NewMacroMultipleKeys_Mouse (const std::vector<sarvik::MacroEvent>& stored)
    : clock (SteadyMilliseconds)
    , recordButton (TRANS ("Record"), true, true)
    , events (stored)
{
    addAndMakeVisible (list);
    list.onDelayChanged = [this] (int row, int ms) { SetRowDelay (row, ms); };
    // A row shows the last delay seen before its key, even when two keys follow each other
    // without a delay between them.
    int delay = 0;
    for (const auto& e : events)
    {
        if (e.Type == sarvik::MacroEventDelay)
            delay = static_cast<int> (e.Data);
        else if (e.Type == sarvik::MacroEventKeyDown)
            list.AddItem (sarvik::GetKeyDisplayName (static_cast<int> (e.Data)), delay);
    }

    recordButton.onClick = [this] { ToggleRecording(); };
    recordButton.SetActive (RecordButtonState::AllowedForCachedMouse());
    addAndMakeVisible (recordButton);
}

NewMacroMultipleKeys_Mouse::~NewMacroMultipleKeys_Mouse() = default;

void NewMacroMultipleKeys_Mouse::SetRowDelay (int row, int ms)
{
    int number = 0;
    for (auto& e : events)
    {
        if (e.Type == sarvik::MacroEventDelay && ++number == row)
        {
            e.Data = static_cast<uint32_t> (juce::jlimit (0, kMaxDelay, ms));
            return;
        }
    }
}

void NewMacroMultipleKeys_Mouse::ClearRecording()
{
    list.ClearItems();
    pressCount.clear();
    events.clear();
    keyEventCount = 0;
    lastKeyTime = clock();
}

void NewMacroMultipleKeys_Mouse::ToggleRecording()
{
    // Nothing would arrive from a refused capture: stay idle and keep what was recorded before.
    recording = hook.Toggle (recording, [this] { ClearRecording(); });
    capturing = recording;
    recordButton.SetText (recording ? TRANS ("Recording") : TRANS ("Record"));
}

void NewMacroMultipleKeys_Mouse::FollowScreen()
{
    if (!recording)
        return;
    if (!isShowing())
    {
        if (capturing)
            hook.Stop();
        capturing = false;
        return;
    }
    TakeKeyboard();
}

void NewMacroMultipleKeys_Mouse::TakeKeyboard()
{
    // The refusal's box has the keyboard until it is answered.
    if (!recording || capturing || unplayableKeys.IsTelling())
        return;
    capturing = hook.Start();
    if (!capturing)
    {
        recording = false;
        recordButton.SetText (TRANS ("Record"));
    }
}

void NewMacroMultipleKeys_Mouse::StopAtLimit()
{
    if (limitLock)
        return;
    limitLock = true;
    if (recording)
        ToggleRecording(); // the capture is released before the box opens
    QZ_LOG_INFO ("Key sequence recording reached its limit");
    // Events arriving while the box is open are dropped without a second box.
    prompter.Acknowledge (TRANS ("Mouse Macro"), TRANS ("The recorded events reach the limit."),
                          [safe = juce::Component::SafePointer<NewMacroMultipleKeys_Mouse> (this)]
                          {
                              if (safe != nullptr)
                                  safe->limitLock = false;
                          });
}

void NewMacroMultipleKeys_Mouse::OnKeyEvent (int vkCode, int, bool isKeyDown, bool, int, int)
{
    if (keyEventCount >= kMaxKeyEvents)
    {
        StopAtLimit();
        return;
    }
    const int64_t now = clock();
    if (!isKeyDown)
    {
        lastKeyTime = now;
        pressCount[vkCode] = 0;
        return;
    }
    if (sarvik::IsBlockedMacroKey (vkCode))
        return;
    if (++pressCount[vkCode] > 1)
        return; // a held key repeats
    if (!unplayableKeys.Admit (
            vkCode, *this, prompter,
            [this]
            {
                hook.Pause();
                capturing = false;
            },
            [this]
            {
                // Keys went to the box meanwhile: what was held before is not known to be held now.
                pressCount.clear();
                // The time spent in the box is no wait of the macro's.
                lastKeyTime = clock();
                // Off screen meanwhile, it waits to come back (FollowScreen).
                if (getPeer() == nullptr || isShowing())
                    TakeKeyboard();
            }))
        return;

    int delay = 0;
    if (!events.empty())
    {
        // The clock is monotonic, but a delay still fits what the mouse can play (16 bits)
        // and what a row can show.
        delay = fixedDelayEnabled ? static_cast<int> (fixedDelay)
                                  : static_cast<int> (juce::jlimit<int64_t> (0, kMaxDelay, now - lastKeyTime));
        events.push_back ({sarvik::MacroEventDelay, static_cast<uint32_t> (delay)});
    }
    lastKeyTime = now;
    events.push_back ({sarvik::MacroEventKeyDown, static_cast<uint32_t> (vkCode)});
    events.push_back ({sarvik::MacroEventKeyUp, static_cast<uint32_t> (vkCode)});
    keyEventCount += 2;
    list.AddItem (sarvik::GetKeyDisplayName (vkCode), delay);
}

void NewMacroMultipleKeys_Mouse::OnMouseConnect (const SarvikMouseInfo&)
{
    RecordButtonState::OnMouseConnect (recordButton);
}

void NewMacroMultipleKeys_Mouse::OnMouseDisconnect (const SarvikMouseInfo&)
{
    RecordButtonState::OnMouseDisconnect (recordButton);
}

void NewMacroMultipleKeys_Mouse::paint (juce::Graphics& g)
{
    PaintMacroPanel (g, getWidth(), getHeight());
}

void NewMacroMultipleKeys_Mouse::resized()
{
    auto area = getLocalBounds().reduced (16, 0);
    area.removeFromTop (juce::jmin (area.getHeight(), 14));
    list.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 504)));
    area.removeFromTop (juce::jmin (area.getHeight(), 36));
    recordButton.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 36)));
}
} // namespace zov
