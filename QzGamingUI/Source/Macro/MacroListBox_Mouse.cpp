/*
 * Keeps the user's mouse macros as two lists kept in step by position: `records`, read from and
 * saved to the mouse JSON store, and one row component per record. Creating, editing and deleting
 * all go through OpenEditor, which allows one editor at a time and calls back only on OK. Each
 * change rewrites the whole list with StoreRecords and then emits a signal on the hub. Row
 * deletion is queued on the message thread, and deferred flows find their row again by pointer
 * through PositionOf. resized places the title, the button and up to fifteen tiles on three lines.
 */
#include "MacroListBox_Mouse.h"

#include "MacroArt.h"
#include "MacroPanel.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/Boxes.h>
#include <Controls/ControlSeams.h>

namespace zov
{
namespace
{
// Tile size, tiles per line, spacing, and the height of the title line and of the blank line below
// it, all in pixels.
constexpr int kRowWidth = 324, kRowHeight = 40, kPerLine = 5, kGap = 16, kLineHeight = 33;

// Returns the stored library by value on each call, so callers see the file's state at that moment
// and not `records`.
std::vector<sarvik::MacroSet> ReadMacros()
{
    return sarvik::GetMouseJson()->GetMacros();
}
} // namespace

MacroListBox_Mouse::MacroListBox_Mouse()
    : newMacroButton (TRANS ("New Macro"))
{
    // Default editor runner, replaceable through the public member.
    runEditor = [this] (MacroEditComponent_Mouse& editor, std::function<void (int)> finished)
    {
        // The editor joins the page when the list has a parent, so it can be centred over the
        // page; without a parent it joins the list itself.
        auto* host = getParentComponent() != nullptr ? getParentComponent() : this;
        host->addAndMakeVisible (editor);
        editor.centreWithSize (editor.kWidth, editor.kHeight);
        // Not deleted by the toolkit: the list owns it (a page going away takes it along). Only its
        // own OK or Cancel ends it; a minimised window does not.
        juce::Component::SafePointer<MacroEditComponent_Mouse> safe (&editor);
        // Modality lasts until the predicate is true: once the editor has been destroyed or its
        // GetResult is no longer -1.
        zov::Boxes::KeepModal (
            editor, [safe] { return safe == nullptr || safe->GetResult() != -1; }, std::move (finished));
    };

    const auto font = ControlSeams::GetInterfaceFont (32.0f);
    titleLabel.setText (TRANS ("Macro"), juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff00b1ff));
    titleLabel.setFont (font);
    addAndMakeVisible (titleLabel);

    newMacroButton.SetLabelFont (font);
    // The same white plus is used for the normal and the down image, and the blue plus for hover.
    const auto plain = MacroArt::Get (MacroPictureId::PlusWhite);
    newMacroButton.setImages (false, true, false, plain, 1.0f, {}, MacroArt::Get (MacroPictureId::PlusBlue), 1.0f, {},
                              plain, 1.0f, {});
    newMacroButton.onClick = [this] { CreateNewMacro(); };
    addAndMakeVisible (newMacroButton);

    // Records are loaded before the rows are built, so the button state and the rows both reflect
    // the file at startup.
    records = ReadMacros();
    UpdateNewMacroButton();
    for (const auto& record : records)
        addNewMacroComponent (record);
    // Fits the layout in resized: 1716 minus 2 x 16 margin gives 1684, exactly five 324-pixel
    // tiles with four 16-pixel gaps.
    setSize (1716, 284);
}

MacroListBox_Mouse::~MacroListBox_Mouse() = default;

void MacroListBox_Mouse::addNewMacroComponent (const sarvik::MacroSet& record)
{
    // Past kMaxRows no row is created; the attempt is only logged.
    if ((int) rows.size() >= kMaxRows)
    {
        QZ_LOG_ERROR ("MacroListBox_Mouse::addNewMacroComponent() too many macro list items");
        return;
    }
    // Kind 0 marks a row that belongs to the macro list.
    auto row = std::make_unique<MacroListComponent_Mouse> (record, (uint8_t) 0);
    // The index is the row's position in `rows`; DeleteMacro renumbers it whenever a row before it
    // goes.
    row->SetIndex ((int) rows.size());
    // Lets the list hear the row's drag message and pass it on in changeListenerCallback.
    row->addChangeListener (this);
    addAndMakeVisible (*row);

    row->onEdit = [this] (int index, const sarvik::MacroSet& r) { EditMacro (index, r); };
    // The row is still inside its own mouse handler: it is removed later, from the queue.
    row->onDelete =
        [self = juce::Component::SafePointer<MacroListBox_Mouse> (this),
         target = juce::Component::SafePointer<MacroListComponent_Mouse> (row.get())] (int, sarvik::MacroSet& r)
    {
        // The record is captured by value because `r` is a local copy inside the row's menu
        // handler and ends with that call.
        juce::MessageManager::callAsync (
            [self, target, copy = r]
            {
                // If the list is gone, nothing runs; DeleteMacro itself handles a row that has
                // gone.
                if (self != nullptr)
                    self->DeleteMacro (target, copy);
            });
    };
    rows.push_back (std::move (row));
}

// Picks the first "Macro n", n from 1 to 15, whose name is not in the stored library. For example,
// with "Macro 1" and "Macro 3" stored it returns "Macro 2". The pattern goes through TRANS, so the
// translated form is what gets compared.
juce::String MacroListBox_Mouse::MakeDefaultMacroName() const
{
    const auto pattern = TRANS ("Macro %d");
    const auto stored = ReadMacros();
    for (int n = 1; n <= kMaxRows; ++n)
    {
        const auto candidate = pattern.replace ("%d", juce::String (n));
        if (std::none_of (stored.begin(), stored.end(), [&] (const auto& m) { return m.Name == candidate; }))
            return candidate;
    }
    // All fifteen default names are taken, and the result is empty.
    return {};
}

void MacroListBox_Mouse::CreateNewMacro()
{
    sarvik::MacroSet record;
    record.Name = MakeDefaultMacroName();
    record.ID = juce::Uuid().toDashedString();
    // Provisional number, for example 5 when four records exist; AddCreatedMacro assigns it again
    // once the editor returns OK.
    record.MacroNumber = (uint8_t) (records.size() + 1);
    record.RepeatOption = 1;
    record.RepeatData = 0;
    record.MacroType = sarvik::MacroTypeKeystroke;
    record.PredefinedMacroID = sarvik::kPredefinedNone;
    record.DelayTimeState = false;
    record.DelayTime = 0;

    // The editor gets the library as stored now, and the new record is added only on OK.
    OpenEditor (std::make_unique<MacroEditComponent_Mouse> (TRANS ("New Macro"), record, ReadMacros()),
                [this] (MacroEditComponent_Mouse& editor) { AddCreatedMacro (editor.GetMacro()); });
}

void MacroListBox_Mouse::AddCreatedMacro (sarvik::MacroSet created)
{
    // A reset during the edit may have emptied the library: number from what is there now.
    created.MacroNumber = (uint8_t) (records.size() + 1);
    addNewMacroComponent (created);
    // The row is added before the record, so both lists gain their entry at the same position.
    records.push_back (created);
    UpdateNewMacroButton();
    // The file is saved before the hub signal, so listeners that react to it read the new library.
    StoreRecords();
    resized();
    SignalHub::GetInstance().EmitText (MacroCreated, created.Name);
}

void MacroListBox_Mouse::EditMacro (int index, const sarvik::MacroSet& record)
{
    // Guards against an index from a row that has already been renumbered or removed.
    if (index < 0 || index >= (int) rows.size())
        return;

    // The row is tracked by pointer rather than by index, because deletions while the editor is
    // open can shift indexes.
    const juce::Component::SafePointer<MacroListComponent_Mouse> row (rows[(size_t) index].get());
    OpenEditor (std::make_unique<MacroEditComponent_Mouse> (TRANS ("Edit Macro"), record, ReadMacros()),
                [this, row, id = record.ID, oldName = record.Name] (MacroEditComponent_Mouse& editor)
                { TakeEditedMacro (row, id, oldName, editor.GetMacro()); });
}

void MacroListBox_Mouse::OpenEditor (std::unique_ptr<MacroEditComponent_Mouse> editor,
                                     std::function<void (MacroEditComponent_Mouse&)> accepted)
{
    // A second editor request is dropped while one is open, and the new editor is destroyed when
    // this call returns.
    if (openEditor != nullptr)
        return;
    openEditor = std::move (editor);
    runEditor (*openEditor,
               [self = juce::Component::SafePointer<MacroListBox_Mouse> (this), accepted = std::move (accepted)] (int result)
               {
                   if (self == nullptr)
                       return;
                   // Deleted when this call ends, after the result is handled.
                   const std::unique_ptr<MacroEditComponent_Mouse> closed = std::move (self->openEditor);
                   // Only result 1 (OK) calls `accepted`. Because `openEditor` has already been
                   // emptied, GetOpenEditor reports no editor while `accepted` runs.
                   if (closed != nullptr && result == 1)
                       accepted (*closed);
               });
}

void MacroListBox_Mouse::TakeEditedMacro (juce::Component::SafePointer<MacroListComponent_Mouse> row,
                                          const juce::String& id, const juce::String& oldName,
                                          const sarvik::MacroSet& edited)
{
    // Messages were dispatched while the editor was open: a reset may have emptied the library,
    // or a deletion moved the rows. OK counts only when the row and its record are still there.
    const int position = PositionOf (row.getComponent());
    if (position < 0 || position >= (int) records.size() || records[(size_t) position].ID != id)
    {
        QZ_LOG_WARNING ("MacroListBox_Mouse::EditMacro() the macro was removed while it was edited, nothing saved");
        return;
    }

    // The position found for the row also indexes `records`, since both lists share positions.
    records[(size_t) position] = edited;
    StoreRecords();
    row->ShowMacroSet (edited);
    // The pair carries the old and the new name, so listeners can follow a rename.
    SignalHub::GetInstance().EmitTextPair (oldName, edited.Name);
}

void MacroListBox_Mouse::DeleteMacro (juce::Component::SafePointer<MacroListComponent_Mouse> row,
                                      const sarvik::MacroSet& record)
{
    const int position = PositionOf (row.getComponent());
    // A row cleared by ClearMacros, or one no longer in `rows`, gives -1 here, and nothing is
    // deleted.
    if (position < 0 || position >= (int) records.size())
        return;

    records.erase (records.begin() + position);
    UpdateNewMacroButton();
    // MacroNumber is renumbered to position + 1. For example, deleting the second of three leaves
    // the former third numbered 2.
    for (size_t i = 0; i < records.size(); ++i)
        records[i].MacroNumber = (uint8_t) (i + 1);
    // The library is saved before the row is destroyed; erasing the unique_ptr deletes the row
    // component.
    StoreRecords();
    rows.erase (rows.begin() + position);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->SetIndex ((int) i);
    resized();
    // `record` is the copy captured at queue time, so the name is still valid after the row is
    // gone.
    SignalHub::GetInstance().EmitText (MacroDeleted, record.Name);
}

// Mirrors a macro that was saved to the store elsewhere. It appends only when the file's last
// record carries that name, and it does not save again.
void MacroListBox_Mouse::AddSavedMacro (const juce::String& name)
{
    const auto stored = ReadMacros();
    if (stored.empty() || stored.back().Name != name)
        return;
    addNewMacroComponent (stored.back());
    records.push_back (stored.back());
    UpdateNewMacroButton();
    resized();
}

void MacroListBox_Mouse::ReplaceSavedMacro (const juce::String& name)
{
    const auto stored = ReadMacros();
    // The first stored record with that name is matched, and its file position is used as the
    // index into `records` and `rows`.
    const auto found = std::find_if (stored.begin(), stored.end(), [&] (const auto& m) { return m.Name == name; });
    if (found == stored.end())
        return;
    const auto i = (size_t) (found - stored.begin());
    if (i < records.size())
        records[i] = *found;
    if (i < rows.size())
        rows[i]->SetMacroSet (*found);
}

// Saves an empty library. Destroying the rows clears every SafePointer to them, so pending edit
// and delete flows then do nothing.
void MacroListBox_Mouse::ClearMacros()
{
    records.clear();
    rows.clear();
    StoreRecords();
    UpdateNewMacroButton();
    repaint();
}

void MacroListBox_Mouse::UpdateNewMacroButton()
{
    // The button is enabled while fewer than kMaxRows records exist, for example 14 of 15.
    const bool room = records.size() < (size_t) kMaxRows;
    newMacroButton.setEnabled (room);
    // Disabled, the toolkit draws the plus at 30 %: the text goes with it. A click then falls
    // through to the list, which says why nothing happens.
    const juce::uint32 faint = 0x4dffffff;
    if (room)
        newMacroButton.SetTextColours (0xffffffff, 0xff00b1ff, 0xffffffff);
    else
        newMacroButton.SetTextColours (faint, faint, faint);
    newMacroButton.setInterceptsMouseClicks (room, false);
}

void MacroListBox_Mouse::mouseUp (const juce::MouseEvent& event)
{
    // The prompt needs the button to be disabled and the left button to have been pressed and
    // released inside the button's bounds.
    if (newMacroButton.isEnabled() || !newMacroButton.getBounds().contains (event.getMouseDownPosition()) ||
        !newMacroButton.getBounds().contains (event.getPosition()) || !event.mods.isLeftButtonDown())
        return;
    if (prompter.Message)
        prompter.Message (TRANS ("Mouse Macro"), TRANS ("Reach maximum macro number, please delete a macro."));
}

std::vector<MacroListComponent_Mouse*> MacroListBox_Mouse::GetRows() const
{
    std::vector<MacroListComponent_Mouse*> list;
    for (const auto& row : rows)
        list.push_back (row.get());
    return list;
}

bool MacroListBox_Mouse::StoreRecords()
{
    auto* store = sarvik::GetMouseJson();
    // StartFreshIfNoDocument is called before the records are set, then the whole list is written
    // in one Save.
    store->StartFreshIfNoDocument();
    store->SetMacros (records);
    if (store->Save())
        return true;

    QZ_LOG_ERROR ("MacroListBox_Mouse: the macro library could not be saved to {}", store->GetFile());
    if (prompter.Message)
        prompter.Message (TRANS ("Mouse Macro"), TRANS ("The macro library could not be saved."));
    // On failure the in-memory `records` stay changed even though the file was not written.
    return false;
}

// Linear search by pointer; a null pointer, from a SafePointer whose row was destroyed, returns
// -1.
int MacroListBox_Mouse::PositionOf (const MacroListComponent_Mouse* row) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (row != nullptr && rows[i].get() == row)
            return (int) i;
    return -1;
}

void MacroListBox_Mouse::paint (juce::Graphics& g)
{
    PaintMacroPanel (g, getWidth(), getHeight());
}

void MacroListBox_Mouse::resized()
{
    // After the 16-pixel margin and the top gap, the title line is 33 pixels, followed by 33 blank
    // pixels.
    auto area = getLocalBounds().reduced (16);
    // Every cut is clamped to the space left, so a small component gets shrunken or empty bounds
    // rather than negative ones.
    auto cut = [] (juce::Rectangle<int>& from, int amount)
    { return from.removeFromTop (juce::jmin (amount, from.getHeight())); };
    cut (area, kGap);

    auto titleLine = cut (area, kLineHeight);
    const auto font = titleLabel.getFont();
    const auto border = titleLabel.getBorderSize();
    // The title label is sized to its text width plus its border, and the button follows it after
    // a 16-pixel gap.
    const int titleWidth =
        (int) std::ceil (font.getStringWidthFloat (titleLabel.getText())) + border.getLeft() + border.getRight();
    titleLabel.setBounds (titleLine.removeFromLeft (juce::jmin (titleWidth, titleLine.getWidth())));
    titleLine.removeFromLeft (juce::jmin (kGap, titleLine.getWidth()));
    newMacroButton.setBounds (titleLine.withWidth (juce::jmin (titleLine.getWidth(), newMacroButton.GetBestWidth())));
    cut (area, kLineHeight);

    // Three 40-pixel lines with 16-pixel gaps use 152 of the 170 pixels left at the default size.
    std::array<juce::Rectangle<int>, 3> lines;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (i > 0)
            cut (area, kGap);
        lines[i] = cut (area, kRowHeight);
    }
    for (size_t i = 0; i < rows.size() && i < (size_t) kMaxRows; ++i)
    {
        // Row i goes on line i / 5; for example, row 7 is the third tile of the second line.
        auto& line = lines[i / kPerLine];
        rows[i]->setBounds (line.removeFromLeft (juce::jmin (line.getWidth(), kRowWidth)));
        // The gap after the fifth tile is clamped to the 0 pixels left.
        line.removeFromLeft (juce::jmin (line.getWidth(), kGap));
    }
}

void MacroListBox_Mouse::changeListenerCallback (juce::ChangeBroadcaster*)
{
    sendChangeMessage();
}
} // namespace zov
