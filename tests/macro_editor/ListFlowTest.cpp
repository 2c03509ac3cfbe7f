/*
 * Tests for the mouse macro list. Each block writes a library with WriteMacros, then builds a
 * MacroListBox_Mouse, which reads that library when it is built, so the write must come first.
 * ListOnPage swaps the list's editor for a script. The block then drives the list through
 * CreateNewMacro, row menus, AddSavedMacro, ReplaceSavedMacro or ClearMacros. Checks cover the
 * stored records, the rows' indices, text and places, the New button and the events HubRecorder
 * caught. Deletions from a row menu are posted, so tests dispatch pending messages before checking
 * them.
 */
#include "MacroTestSupport.h"

#include "LogCapture.h"
#include "MessagePump.h"
#include <Macro/MacroListBox_Mouse.h>

#include <regex>

using namespace macrotest;
using zov::MacroEditComponent_Mouse;
using zov::MacroListBox_Mouse;
using zov::MacroListComponent_Mouse;

namespace
{
// What a scripted editor does before OK or Cancel.
using Script = std::function<void (MacroEditComponent_Mouse&)>;

// The list on a page, with the editor run by a script instead of the user.
struct ListOnPage
{
    // Places the list at (0, 553) on a HostPage and replaces its runEditor hook. The script and
    // the OK or Cancel choice are stored after the hook is installed. This works because the hook
    // reads them only when an editor is run.
    explicit ListOnPage (Script script = {}, bool ok = true)
    {
        page.addAndMakeVisible (list);
        list.setTopLeftPosition (0, 553);
        // Runs synchronously, so CreateNewMacro or a menu Edit returns with the outcome already
        // applied. The editor is shown and its title read from its first child. The script runs,
        // then SaveMacro or Cancel follows, and finished gets the editor's result.
        list.runEditor = [this] (MacroEditComponent_Mouse& editor, std::function<void (int)> finished)
        {
            ++editorRuns;
            page.addAndMakeVisible (editor);
            editor.centreWithSize (606, 810);
            shownTitle = editor.getChildComponent (0)->getName();
            shownCount = editorCount;
            // An empty script skips straight to OK or Cancel. Tests may also set next after
            // construction, as the edit block does, because it is read here at run time.
            if (next)
                next (editor);
            if (accept)
                editor.SaveMacro();
            else
                editor.Cancel();
            finished (editor.GetResult());
        };
        next = std::move (script);
        accept = ok;
    }

    HostPage page;
    MacroListBox_Mouse list;
    Script next;
    bool accept = true;
    int editorRuns = 0;
    int editorCount = 0, shownCount = 0;
    juce::String shownTitle;
};

// Toggles the Command tab with synchronous notification, then toggles every page-3 button whose
// component ID is the decimal id. For id 25, the new-macro block expects a predefined record named
// "Copy" with PredefinedMacroID 25. An id no button carries chooses nothing.
void ChooseCommand (MacroEditComponent_Mouse& editor, uint16_t id)
{
    editor.GetTabButton (MacroEditComponent_Mouse::CommandTab).setToggleState (true, juce::sendNotificationSync);
    for (auto& b : editor.GetPage3().GetButtons())
        if (b->getComponentID() == juce::String (id))
            b->setToggleState (true, juce::sendNotificationSync);
}

std::vector<int> Numbers (const std::vector<MacroSet>& records)
{
    std::vector<int> n;
    for (const auto& r : records)
        n.push_back (r.MacroNumber);
    return n;
}

std::vector<juce::String> Names (const std::vector<MacroSet>& records)
{
    std::vector<juce::String> n;
    for (const auto& r : records)
        n.push_back (r.Name);
    return n;
}

// Chooses a row's menu item the way a user does: a right click, then the item.
void ChooseFromMenu (MacroListComponent_Mouse& row, int item, std::vector<juce::String>* offered = nullptr)
{
    // No popup opens. The hook copies each offered item's text into offered when asked, then
    // reports item as chosen right away, whether or not the menu holds it.
    row.showMenu = [item, offered] (juce::PopupMenu& menu, std::function<void (int)> chosen)
    {
        if (offered != nullptr)
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                offered->push_back (it.getItem().text);
        chosen (item);
    };
    // A right-button mouseDown is what makes the row call showMenu.
    row.mouseDown (AnyMouseEvent (row, juce::ModifierKeys::rightButtonModifier));
}
} // namespace

// The four blocks share one file: each new ListOnPage loads what the earlier blocks stored, so
// their order matters.
TEST (MacroList, NewEditAndDeleteSaveThenPublish)
{
    auto three = Numbered (3);
    three[1] = Sequence ("Macro 2", "id-2", 2, {{1, 0x41}, {2, 0x41}, {0, 150}, {1, 0x42}, {2, 0x42}});
    WriteMacros (three);
    HubRecorder hub;

    {
        SCOPED_TRACE ("new, cancelled: nothing changes, the file is untouched");
        // The file's exact text is kept, so the cancel check catches any rewrite, not only changed
        // records.
        const auto before = MouseJsonFile().loadFileAsString();
        ListOnPage host ([] (MacroEditComponent_Mouse& e) { ChooseCommand (e, 25); }, false);
        host.list.CreateNewMacro();
        EXPECT_EQ (host.shownTitle, "New Macro");
        EXPECT_EQ (host.list.GetRows().size(), 3u);
        EXPECT_EQ (MouseJsonFile().loadFileAsString(), before);
        EXPECT_TRUE (hub.events.empty());
    }
    {
        SCOPED_TRACE ("new, OK: appended with the next number and a fresh id, then channel 7");
        ListOnPage host ([] (MacroEditComponent_Mouse& e) { ChooseCommand (e, 25); });
        host.list.CreateNewMacro();
        const auto stored = StoredMacros();
        ASSERT_EQ (stored.size(), 4u);
        EXPECT_EQ (stored[3].Name, "Copy");
        EXPECT_EQ (stored[3].MacroType, zov::sarvik::MacroTypePredefined);
        EXPECT_EQ (stored[3].PredefinedMacroID, 25);
        EXPECT_EQ (stored[3].MacroNumber, 4);
        // Version-4 UUID shape: lowercase hex, "4" opening the third group, 8, 9, a or b opening
        // the fourth.
        EXPECT_TRUE (
            std::regex_match (stored[3].ID.toStdString(),
                              std::regex ("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
            << stored[3].ID;
        ASSERT_EQ (host.list.GetRows().size(), 4u);
        EXPECT_EQ (host.list.GetRows()[3]->GetIndex(), 3);
        EXPECT_EQ (host.list.GetRows()[3]->GetDisplayText(), "Copy");
        // Rows are 324 x 40 and 340 apart. Row 3 sits at x = 16 + 340 * 3 = 1036 on the first
        // line, y 98.
        EXPECT_EQ (host.list.GetRows()[3]->getBounds(), juce::Rectangle<int> (1036, 98, 324, 40));
        EXPECT_EQ (hub.events, (std::vector<std::string>{"7 Copy"}));
        hub.events.clear();
    }
    {
        SCOPED_TRACE ("edit under the same name: saved, then channel 8 with equal names");
        ListOnPage host;
        // The row pointer taken before the edit is still valid after it, and that same row holds
        // the saved record.
        auto* row = host.list.GetRows()[1];
        // Repeat box id 3 comes back as both RepeatOption 3 and RepeatData 3. Name, ID, type and
        // steps stay as written.
        host.next = [] (MacroEditComponent_Mouse& e) { e.GetPage1().GetRepeatBox().setSelectedId (3); };
        ChooseFromMenu (*row, MacroListComponent_Mouse::MenuEdit);
        EXPECT_EQ (host.shownTitle, "Edit Macro");
        const auto stored = StoredMacros();
        ASSERT_EQ (stored.size(), 4u);
        EXPECT_EQ (stored[1].Name, "Macro 2");
        EXPECT_EQ (stored[1].ID, "id-2");
        EXPECT_EQ (stored[1].MacroType, zov::sarvik::MacroTypeSequence);
        EXPECT_EQ (stored[1].Macro, three[1].Macro);
        EXPECT_EQ (stored[1].RepeatOption, 3);
        EXPECT_EQ (stored[1].RepeatData, 3);
        EXPECT_EQ (row->GetMacroSet(), stored[1]);
        EXPECT_EQ (host.list.GetRecords()[1], stored[1]);
        // For an edit, channel 8 carries the old and new names joined by ">".
        EXPECT_EQ (hub.events, (std::vector<std::string>{"8 Macro 2>Macro 2"}));
        hub.events.clear();
    }
    {
        SCOPED_TRACE ("delete the first: renumbered, rows move up, then channel 9");
        ListOnPage host;
        auto* first = host.list.GetRows()[0];
        ChooseFromMenu (*first, MacroListComponent_Mouse::MenuDelete);
        // Deferred: the row is still in its own mouse handler.
        EXPECT_EQ (host.list.GetRows().size(), 4u);
        // Runs the posted deletion. The row count above shows nothing happened before this.
        ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the posted deletion never ran";
        const auto stored = StoredMacros();
        EXPECT_EQ (Names (stored), (std::vector<juce::String>{"Macro 2", "Macro 3", "Copy"}));
        EXPECT_EQ (Numbers (stored), (std::vector<int>{1, 2, 3}));
        const auto rows = host.list.GetRows();
        ASSERT_EQ (rows.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (rows[(size_t) i]->GetIndex(), i);
            // After renumbering to 1..3, the rows move up to columns 0, 1 and 2: x 16, 356 and
            // 696.
            EXPECT_EQ (rows[(size_t) i]->getPosition(), juce::Point<int> (16 + 340 * i, 98));
        }
        EXPECT_EQ (hub.events, (std::vector<std::string>{"9 Macro 1"}));
    }
}

TEST (MacroList, LimitOfFifteenRowsKeepsEveryRecord)
{
    HubRecorder hub;
    {
        SCOPED_TRACE ("14 records: New is enabled until the fifteenth");
        WriteMacros (Numbered (14));
        ListOnPage host ([] (MacroEditComponent_Mouse& e) { ChooseCommand (e, 26); });
        EXPECT_TRUE (host.list.GetNewMacroButton().isEnabled());
        host.list.CreateNewMacro();
        EXPECT_EQ (host.list.GetRows().size(), 15u);
        EXPECT_FALSE (host.list.GetNewMacroButton().isEnabled());
        EXPECT_EQ (host.list.GetRows()[14]->getPosition(), juce::Point<int> (1376, 210));
    }
    {
        SCOPED_TRACE ("15 records: disabled, and enabled again after a deletion");
        WriteMacros (Numbered (15));
        ListOnPage host;
        EXPECT_FALSE (host.list.GetNewMacroButton().isEnabled());
        // Faded, text and plus alike; a click says why nothing opens.
        juce::StringArray told;
        // Captures the message instead of showing a box, so the click's explanation can be
        // checked.
        host.list.prompter.Message = [&told] (const juce::String& title, const juce::String& text)
        { told.add (title + ": " + text); };
        qztest::UiDriver driver (host.page);
        // The list's place on the page plus the button's centre inside the list gives the click
        // point in page coordinates.
        driver.click (host.list.getBoundsInParent().getPosition() +
                      host.list.GetNewMacroButton().getBounds().getCentre());
        EXPECT_EQ (host.editorRuns, 0);
        EXPECT_EQ (told, juce::StringArray ("Mouse Macro: Reach maximum macro number, please delete a macro."));
        const auto faded =
            host.list.GetNewMacroButton().createComponentSnapshot (host.list.GetNewMacroButton().getLocalBounds());
        // Every pixel of the disabled button, text and plus alike, must have alpha below 0x80.
        for (int x = 0; x < faded.getWidth(); ++x)
            for (int y = 0; y < faded.getHeight(); ++y)
                EXPECT_LT (faded.getPixelAt (x, y).getAlpha(), 0x80) << x << "," << y;
        // Deleting row 4 leaves 14 rows, which re-enables New.
        ChooseFromMenu (*host.list.GetRows()[4], MacroListComponent_Mouse::MenuDelete);
        ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the posted deletion never ran";
        EXPECT_TRUE (host.list.GetNewMacroButton().isEnabled());
    }
    {
        SCOPED_TRACE ("17 records: 15 rows, two ERROR lines, all kept through a deletion");
        auto seventeen = Numbered (17);
        WriteMacros (seventeen);
        qztest::LogCapture log;
        ListOnPage host;
        EXPECT_EQ (host.list.GetRows().size(), 15u);
        EXPECT_EQ (host.list.GetRecords().size(), 17u);
        // One error line for each record past the fifteenth: 17 - 15 = 2.
        EXPECT_EQ (log.Count ("MacroListBox_Mouse::addNewMacroComponent() too many macro list items"), 2);
        EXPECT_FALSE (host.list.GetNewMacroButton().isEnabled());

        ChooseFromMenu (*host.list.GetRows()[0], MacroListComponent_Mouse::MenuDelete);
        ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the posted deletion never ran";
        auto stored = StoredMacros();
        ASSERT_EQ (stored.size(), 16u);
        // The expected library is the original seventeen minus the first, renumbered from 1. The
        // two records with no row are kept unchanged.
        seventeen.erase (seventeen.begin());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            seventeen[i].MacroNumber = (uint8_t) (i + 1);
            EXPECT_EQ (stored[i], seventeen[i]) << i;
        }
        // The hidden records don't get rows after a deletion, and New stays disabled with 16
        // records stored.
        EXPECT_EQ (host.list.GetRows().size(), 14u);
        EXPECT_FALSE (host.list.GetNewMacroButton().isEnabled());
    }
}

TEST (MacroList, DefaultNameIsTheFirstFreeNumber)
{
    struct Case
    {
        std::vector<const char*> taken;
        const char* expected;
    };
    std::vector<const char*> all;
    // Owns the strings, so the c_str pointers in all stay valid while table is used.
    static std::vector<std::string> names;
    for (int i = 1; i <= 15; ++i)
        names.push_back ("Macro " + std::to_string (i));
    for (auto& n : names)
        all.push_back (n.c_str());
    // The name must match exactly, case and spacing included: "macro 1", "Macro 1 " and "Macro 01"
    // don't take "Macro 1". With all fifteen taken, the expected result is empty.
    const Case table[] = {
        {{}, "Macro 1"},
        {{"Macro 1", "Macro 3"}, "Macro 2"},
        {{"macro 1"}, "Macro 1"},
        {{"Macro 1 ", "Macro 01"}, "Macro 1"},
        {all, ""},
    };
    for (const auto& c : table)
    {
        std::vector<MacroSet> records;
        for (auto* name : c.taken)
            records.push_back (Keystroke (name, juce::Uuid().toDashedString(), (int) records.size() + 1));
        WriteMacros (records);
        MacroListBox_Mouse list;
        // A list built off-page is enough, since the name comes from the loaded records. The
        // failure message shows how many names were taken.
        EXPECT_EQ (list.MakeDefaultMacroName(), c.expected) << c.taken.size();
    }
}

TEST (MacroList, DeletionsThatFindNoRowDoNothing)
{
    HubRecorder hub;
    {
        SCOPED_TRACE ("Delete chosen twice before the posted call runs: one deletion");
        WriteMacros (Numbered (3));
        ListOnPage host;
        auto* row = host.list.GetRows()[1];
        ChooseFromMenu (*row, MacroListComponent_Mouse::MenuDelete);
        // The second Delete, chosen before dispatch, must not remove a second record: only "Macro
        // 2" goes, with one channel-9 event.
        ChooseFromMenu (*row, MacroListComponent_Mouse::MenuDelete);
        ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the posted deletion never ran";
        EXPECT_EQ (Names (StoredMacros()), (std::vector<juce::String>{"Macro 1", "Macro 3"}));
        EXPECT_EQ (hub.events, (std::vector<std::string>{"9 Macro 2"}));
        hub.events.clear();
    }
    {
        SCOPED_TRACE ("Delete, then a reset, before the posted call runs: the library stays empty");
        WriteMacros (Numbered (3));
        ListOnPage host;
        ChooseFromMenu (*host.list.GetRows()[2], MacroListComponent_Mouse::MenuDelete);
        // The reset empties the library before the posted deletion runs. That deletion then finds
        // no row and sends no event.
        host.list.ClearMacros();
        ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the posted deletion never ran";
        EXPECT_TRUE (StoredMacros().empty());
        EXPECT_TRUE (host.list.GetRows().empty());
        EXPECT_TRUE (host.list.GetNewMacroButton().isEnabled());
        EXPECT_TRUE (hub.events.empty());
    }
}

TEST (MacroList, SavedAndReplacedMacrosAreTakenOverWithoutSaving)
{
    WriteMacros (Numbered (2));
    ListOnPage host;

    auto appended = Numbered (2);
    appended.push_back (Keystroke ("From button", "id-b", 3, {0x42}));
    WriteMacros (appended);
    // The file's last record is "From button". A name it doesn't carry adds no row.
    host.list.AddSavedMacro ("Not the last");
    EXPECT_EQ (host.list.GetRows().size(), 2u);
    host.list.AddSavedMacro ("From button");
    ASSERT_EQ (host.list.GetRows().size(), 3u);
    EXPECT_EQ (host.list.GetRows()[2]->GetDisplayText(), "From button");
    // The taken-over row is placed like any third row: x 16 + 340 * 2 = 696.
    EXPECT_EQ (host.list.GetRows()[2]->getPosition(), juce::Point<int> (696, 98));

    appended[0] = Keystroke ("Macro 1", "id-1", 1, {0x43});
    WriteMacros (appended);
    // An unknown name leaves record 0 exactly as first loaded, with Numbered's original key rather
    // than the rewritten 0x43.
    host.list.ReplaceSavedMacro ("Unknown");
    EXPECT_EQ (host.list.GetRecords()[0], Numbered (1)[0]);
    host.list.ReplaceSavedMacro ("Macro 1");
    EXPECT_EQ (host.list.GetRecords()[0], appended[0]);
    EXPECT_EQ (host.list.GetRows()[0]->GetMacroSet(), appended[0]);
    // The file is unchanged from what the test wrote: the list takes records over without writing
    // them back.
    EXPECT_EQ (StoredMacros(), appended);
}
