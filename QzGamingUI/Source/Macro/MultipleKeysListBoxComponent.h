#pragma once

#include "MultipleKeysRow.h"

#include <Controls/SharedLookAndFeels.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace zov
{
// The key-sequence recorder's list: one row per key press with the key's name and the delay
// before it, whose delay the user can edit in place. It keeps only what it shows and reports
// each delay edit; the recorder owns the events.
class MultipleKeysListBoxComponent : public juce::Component, public juce::ListBoxModel, public juce::ChangeListener
{
public:
    MultipleKeysListBoxComponent();
    ~MultipleKeysListBoxComponent() override;

    // Called with (row, ms) after the user changed a row's delay.
    std::function<void (int row, int ms)> onDelayChanged;

    // Appends a row and scrolls so that it shows.
    void AddItem (const juce::String& text, int delay);
    void ClearItems();

    const std::vector<MultipleKeysRow>& GetItems() const { return rows; }
    juce::ListBox& GetListBox() { return listBox; }

    void paint (juce::Graphics&) override {}
    void resized() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

private:
    void StoreDelay (int row, int ms);

    LookAndFeel_Scrollbar scrollbarFeel;
    juce::ListBox listBox;
    std::vector<MultipleKeysRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultipleKeysListBoxComponent)
};
} // namespace zov
