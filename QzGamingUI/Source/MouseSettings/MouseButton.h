#pragma once

#include <Common/Settings/MacroSet.h>
#include <Macro/MacroListComponent_Mouse.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// One labelled hotspot of the mouse picture: shows what the mouse runs for its button, takes
// macro and function rows dropped on it, and offers "Restore defaults" / "Save macro to local"
// on a right click. The rules sit behind the three callbacks; it only changes its caption by
// their results.
class MouseButton : public juce::Component, public juce::DragAndDropTarget, public juce::SettableTooltipClient
{
public:
    // The same menu look as the macro rows'.
    using CustomPopUpMenuLookAndFeel = zov::MacroListComponent_Mouse::CustomPopUpMenuLookAndFeel;

    enum MenuItem
    {
        RestoreDefaultsItem = 1,
        SaveToLocalItem = 2
    };

    MouseButton (int buttonType, const juce::String& caption);
    ~MouseButton() override;

    // Each hands whether it succeeded to the Done it is given, perhaps later (after a question).
    using Done = std::function<void (bool)>;
    std::function<void (int, const zov::sarvik::MacroSet&, Done)> dropCallback;
    std::function<void (int, Done)> restoreCallback;
    std::function<void (int, Done)> saveCallback;

    // Shows the menu and hands the chosen item to its argument once chosen (0 when dismissed).
    // Tests put their own choice here.
    std::function<void (std::function<void (int)>)> ShowPopupMenu;

    void SetAssignedCaption (const juce::String& caption, bool assigned, bool unsaved);
    void ResetCaption();
    int GetButtonType() const { return buttonType; }

    const juce::String& GetCaption() const { return caption; }
    bool IsAssigned() const { return assigned; }
    bool IsUnsaved() const { return unsaved; }

    // The real menu: "Restore defaults", and "Save macro to local" while the mark is set.
    void ShowMenu (std::function<void (int)> chosen);
    void MenuItemChosen (int choice);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    const int buttonType;
    juce::String caption;
    bool assigned = false;
    bool unsaved = false;
    bool tipAfterDrop = false;
    CustomPopUpMenuLookAndFeel menuLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseButton)
};
} // namespace zov
