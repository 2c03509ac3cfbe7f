#pragma once

#include "KeyNameLabelLookAndFeel.h"

#include <Common/Settings/MacroSet.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <set>

namespace zov
{
// One row of the keystroke recorder: the name of a key on a framed dark field.
class KeystrokeListBoxItem_Mouse : public juce::Component
{
public:
    using LeftLabelLookAndFeel = KeyNameLabelLookAndFeel;

    explicit KeystrokeListBoxItem_Mouse (const sarvik::MacroEvent& event);
    ~KeystrokeListBoxItem_Mouse() override;

    juce::String GetText() const { return label.getText(); }

private:
    sarvik::MacroEvent event;
    LeftLabelLookAndFeel feel;
    juce::Label label;
};

// The recorded combination: one row per modifier class held (CTRL, SHIFT, ALT, WIN, in that
// order) and one for the main key.
class KeystrokeListBoxComponent_Mouse : public juce::Component, private juce::ListBoxModel
{
public:
    class CustomScrollBarLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                            bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                            bool isMouseDown) override;
    };

    KeystrokeListBoxComponent_Mouse();
    ~KeystrokeListBoxComponent_Mouse() override;

    // Toggles the row of the event's key (a modifier's class row, or the main key).
    void UpdateKey (const sarvik::MacroEvent& event);
    // No rows, no main key.
    void Clear();

    juce::ListBox& GetListBox() { return listBox; }

    void resized() override;

private:
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    CustomScrollBarLookAndFeel scrollFeel;
    juce::ListBox listBox;
    std::set<int> classes;
    sarvik::MacroEvent mainKeyEvent{2, 0};
};
} // namespace zov
