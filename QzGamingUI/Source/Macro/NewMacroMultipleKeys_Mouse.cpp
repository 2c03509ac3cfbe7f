#include "NewMacroMultipleKeys_Mouse.h"

#include "MacroPanel.h"

#include "Common/Sarvik/KeyCodes.h"
#include "Common/logging/Logging.h"

namespace zov
{
NewMacroMultipleKeys_Mouse::NewMacroMultipleKeys_Mouse (const std::vector<sarvik::MacroEvent>& stored)
    : recordButton (TRANS ("Record"), true, true)
    , events (stored)
{
    list.onDelayChanged = [this] (int row, int ms) { SetRowDelay (row, ms); };
    // A delay event sets the delay shown with the following key downs.
    int delay = 0;
    for (const auto& e : events)
    {
        if (e.Type == sarvik::MacroEventDelay)
            delay = (int) juce::jmin<uint32_t> (e.Data, 0x7fffffff);
        else if (e.Type == sarvik::MacroEventKeyDown)
            list.AddItem (sarvik::GetKeyDisplayName ((int) e.Data), delay);
    }
    addAndMakeVisible (list);

    recordButton.onClick = [this] { ToggleRecording(); };
    addAndMakeVisible (recordButton);
}

void NewMacroMultipleKeys_Mouse::ToggleRecording()
{
    QZ_LOG_WARNING ("NewMacroMultipleKeys_Mouse: keyboard capture is not available, nothing is recorded");
}

void NewMacroMultipleKeys_Mouse::SetRowDelay (int row, int ms)
{
    int number = 0;
    for (auto& e : events)
    {
        if (e.Type == sarvik::MacroEventDelay && ++number == row)
        {
            e.Data = (uint32_t) ms;
            return;
        }
    }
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
