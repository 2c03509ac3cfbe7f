#pragma once

#include "MacroEditComponent_Mouse.h"
#include "MacroListComponent_Mouse.h"

#include <Common/Settings/MacroSet.h>
#include <Controls/ImageLabelButtons.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace zov
{
// The user's macro library on the macro page: the records of mouse.json "Macros" in file
// order, up to 15 rows (three lines of five) and "New Macro". New, edit and delete run the
// editor, save mouse.json and then announce the change (channels 7, 8, 9). The list relays
// its rows' drag requests to its page by a change message.
//
// A factory reset (ClearMacros) may arrive while the editor is open or while a deletion waits
// in the message queue: the flows find their row again afterwards and do nothing when it, or
// its record, is gone.
//
// The list owns the open editor: it goes once its result has been handled, or with the list.
class MacroListBox_Mouse : public juce::Component, public juce::ChangeListener, public juce::ChangeBroadcaster
{
public:
    MacroListBox_Mouse();
    ~MacroListBox_Mouse() override;

    // Shows the editor and returns; its result (1 OK, 0 Cancel) goes to `finished` once it is
    // closed. By default it joins the list's parent (the page), centred at the editor's size,
    // and is modal. The list keeps the editor alive until `finished` has returned.
    std::function<void (MacroEditComponent_Mouse& editor, std::function<void (int result)> finished)> runEditor;
    // Tells the user when the library could not be saved or is full.
    Prompter prompter{*this};

    static constexpr int kMaxRows = 15;

    void addNewMacroComponent (const sarvik::MacroSet& record);
    void CreateNewMacro();
    // The edit flow of the row at index, whose record is given: the row and the library take the
    // edited record on OK.
    void EditMacro (int index, const sarvik::MacroSet& record);
    // The editor while it is open.
    MacroEditComponent_Mouse* GetOpenEditor() const { return openEditor.get(); }
    // The deferred deletion; nothing happens when the row has gone meanwhile.
    void DeleteMacro (juce::Component::SafePointer<MacroListComponent_Mouse> row, const sarvik::MacroSet& record);
    juce::String MakeDefaultMacroName() const;
    void AddSavedMacro (const juce::String& name);
    void ReplaceSavedMacro (const juce::String& name);
    void ClearMacros();
    void UpdateNewMacroButton();

    std::vector<MacroListComponent_Mouse*> GetRows() const;
    const std::vector<sarvik::MacroSet>& GetRecords() const { return records; }
    ImageLabelButton& GetNewMacroButton() { return newMacroButton; }

    void paint (juce::Graphics&) override;
    void resized() override;
    // A click on "New Macro" while the library is full: the user is told why nothing happens.
    void mouseUp (const juce::MouseEvent&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    // Saves the records into mouse.json; a failure is logged and told through the prompter.
    bool StoreRecords();
    int PositionOf (const MacroListComponent_Mouse* row) const;
    // Opens the editor (unless one is open); `accepted` runs after OK, with the editor still there.
    void OpenEditor (std::unique_ptr<MacroEditComponent_Mouse> editor,
                     std::function<void (MacroEditComponent_Mouse&)> accepted);
    void AddCreatedMacro (sarvik::MacroSet created);
    void TakeEditedMacro (juce::Component::SafePointer<MacroListComponent_Mouse> row, const juce::String& id,
                          const juce::String& oldName, const sarvik::MacroSet& edited);

    std::vector<sarvik::MacroSet> records;
    std::vector<std::unique_ptr<MacroListComponent_Mouse>> rows;
    juce::Label titleLabel;
    ImageLabelButton newMacroButton;
    std::unique_ptr<MacroEditComponent_Mouse> openEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroListBox_Mouse)
};
} // namespace zov
