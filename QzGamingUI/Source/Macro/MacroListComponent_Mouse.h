#pragma once

#include <Common/Settings/MacroSet.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// One macro as a 324 x 40 tile: icon, body and display name. The macro list (kind 0) and the
// common-function panel (kind 1) own rows; a right click offers "Edit" and "Delete" through
// the owner's callbacks, and a drag asks the owner's page, by a change message, to start the
// toolkit drag with this row as the source.
class MacroListComponent_Mouse : public juce::Component, public juce::ChangeBroadcaster
{
public:
    // The menu's look: black with a thin frame, the interface font at 24.
    class CustomPopUpMenuLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        juce::Font getPopupMenuFont() override;
    };

    enum MenuItem
    {
        MenuEdit = 1,
        MenuDelete = 2
    };

    MacroListComponent_Mouse (const sarvik::MacroSet& record, uint8_t kind);
    ~MacroListComponent_Mouse() override;

    // Owner callbacks (index, record); an empty one removes its menu item. The edit callback
    // may change the record it is given; the row takes the change over once it returns.
    using Callback = std::function<void (int index, sarvik::MacroSet& record)>;
    Callback onEdit;
    Callback onDelete;

    // Shows the menu and hands the chosen item id (0 when dismissed) to `chosen` once the user
    // has chosen; by default the toolkit's menu beside the pointer.
    std::function<void (juce::PopupMenu&, std::function<void (int)> chosen)> showMenu;

    // What a chosen menu item does.
    void MenuItemChosen (int chosen);

    void SetIndex (int newIndex);
    int GetIndex() const { return index; }
    sarvik::MacroSet GetMacroSet() const { return record; }
    // Replaces the record without touching the label (the owner's name did not change).
    void SetMacroSet (const sarvik::MacroSet& newRecord) { record = newRecord; }
    // Replaces the record and shows its name.
    void ShowMacroSet (const sarvik::MacroSet& newRecord);
    uint8_t GetKind() const { return kind; }
    bool IsDragging() const { return dragging; }
    void SetDragging (bool shouldDrag);
    juce::String GetDisplayText() const { return nameLabel.getText(); }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void ShowDisplayName();

    sarvik::MacroSet record;
    const uint8_t kind;
    int index = 0;
    bool dragging = false;
    CustomPopUpMenuLookAndFeel menuFeel;
    juce::Label nameLabel;
    juce::Image icon, body;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroListComponent_Mouse)
};
} // namespace zov
