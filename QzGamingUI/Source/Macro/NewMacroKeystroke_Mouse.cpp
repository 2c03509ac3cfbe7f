#include "NewMacroKeystroke_Mouse.h"

#include "MacroPanel.h"

#include "Common/Sarvik/KeyCodes.h"
#include "Common/logging/Logging.h"

#include <set>

namespace zov
{
NewMacroKeystroke_Mouse::NewMacroKeystroke_Mouse (const std::vector<sarvik::MacroEvent>& events)
    : recordButton (TRANS ("Record"), true, true)
{
    for (const auto& e : events)
        if (e.Type == sarvik::MacroEventKeyDown)
            keys.push_back (e);

    // One row per modifier class held, then the main key, as the recorder lists them.
    static const int classKeys[] = {0x11, 0x10, 0x12, 0x5B};
    std::set<int> classes;
    int mainKey = 0;
    for (const auto& e : keys)
    {
        const int c = sarvik::GetModifierClass ((int) e.Data);
        if (c < 4)
            classes.insert (c);
        else
            mainKey = (int) e.Data;
    }
    auto addRow = [this] (int key)
    {
        auto label = std::make_unique<juce::Label>();
        label->setText (sarvik::GetKeyDisplayName (key), juce::dontSendNotification);
        label->setLookAndFeel (&rowFeel);
        addAndMakeVisible (*label);
        rows.push_back (std::move (label));
    };
    for (const int c : classes)
        addRow (classKeys[c]);
    if (mainKey != 0)
        addRow (mainKey);

    recordButton.onClick = [this] { ToggleRecording(); };
    addAndMakeVisible (recordButton);
}

NewMacroKeystroke_Mouse::~NewMacroKeystroke_Mouse()
{
    for (auto& row : rows)
        row->setLookAndFeel (nullptr);
}

std::vector<sarvik::MacroEvent> NewMacroKeystroke_Mouse::GetMacroEvents() const
{
    auto events = keys;
    for (auto it = keys.rbegin(); it != keys.rend(); ++it)
        events.push_back ({sarvik::MacroEventKeyUp, it->Data});
    return events;
}

void NewMacroKeystroke_Mouse::ToggleRecording()
{
    QZ_LOG_WARNING ("NewMacroKeystroke_Mouse: keyboard capture is not available, nothing is recorded");
}

void NewMacroKeystroke_Mouse::visibilityChanged() {}

void NewMacroKeystroke_Mouse::paint (juce::Graphics& g)
{
    PaintMacroPanel (g, getWidth(), getHeight());
}

void NewMacroKeystroke_Mouse::resized()
{
    auto area = getLocalBounds().reduced (16, 14);
    auto list = area.removeFromTop (juce::jmin (area.getHeight(), 504));
    for (auto& row : rows)
        row->setBounds (list.removeFromTop (52).withHeight (36));
    area.removeFromTop (juce::jmin (area.getHeight(), 36));
    recordButton.setBounds (area.removeFromTop (juce::jmin (area.getHeight(), 36)));
}
} // namespace zov
