/*
 * Tests the mouse macro editor with gtest tables. Each case builds a record with Typed or the
 * support helpers and places an editor on a HostPage through EditorOnPage. It may then switch tabs
 * and pick functions through the tab buttons and Choose. It checks the opening tab and pages, what
 * SaveMacro or Cancel returns, and the pixel layout. Message boxes are collected as text so
 * refusals can be compared, GetResult gives 1 for saved, 0 for cancelled and -1 when the dialog
 * did not end, and the last test checks the two predefined function pages on their own.
 */
#include "MacroTestSupport.h"

#include <Macro/MacroEditComponent_Mouse.h>

using namespace macrotest;
using zov::MacroEditComponent_Mouse;
using Tab = MacroEditComponent_Mouse::Tab;

namespace
{
// Sets only name, identity, type and function on the record; the defaults "Mine" and "me" let
// cases that share identity "me" count as one record in the duplicate checks.
MacroSet Typed (uint8_t type, uint16_t id, const juce::String& name = "Mine", const juce::String& uuid = "me")
{
    MacroSet m;
    m.Name = name;
    m.ID = uuid;
    m.MacroType = type;
    m.PredefinedMacroID = id;
    return m;
}

// Matches by component ID, not list position, so Choose (page, 15) finds the button whose ID is
// "15"; the synchronous notification lets the page's radio handling run before the caller checks
// anything, and an ID the page lacks changes nothing.
void Choose (zov::PredefinedFunctionPage& page, uint16_t id)
{
    for (auto& b : page.GetButtons())
        if (b->getComponentID() == juce::String (id))
            b->setToggleState (true, juce::sendNotificationSync);
}

// The editor on a page with its message boxes recorded.
struct EditorOnPage
{
    // page is declared before editor, so it is built first and destroyed last, and the editor has
    // a parent for the whole test.
    EditorOnPage (const MacroSet& record, std::vector<MacroSet> existing = {})
        : editor ("Edit Macro", record, existing)
    {
        page.addAndMakeVisible (editor);
        // The prompter's Message hook now stores each box as "title: text" instead of showing it,
        // which is the form of the refusal strings in the save test.
        editor.prompter.Message = [this] (const juce::String& title, const juce::String& text)
        { messages.push_back ((title + ": " + text).toStdString()); };
    }

    HostPage page;
    MacroEditComponent_Mouse editor;
    std::vector<std::string> messages;
};
} // namespace

// Types 1 and 2 open the key tab whatever the function, type 3 opens System or Command by
// function, and 7, 8, 31, unknown functions and any other type open no tab.
TEST (MacroEditor, InitialTabFollowsTypeAndFunction)
{
    struct Case
    {
        uint8_t type;
        uint16_t id;
        Tab tab;
    };
    const Case table[] = {
        {1, 31, Tab::KeyTab},     {2, 31, Tab::KeyTab},     {2, 25, Tab::KeyTab},     {3, 0, Tab::SystemTab},
        {3, 30, Tab::SystemTab},  {3, 6, Tab::SystemTab},   {3, 9, Tab::SystemTab},   {3, 15, Tab::SystemTab},
        {3, 16, Tab::CommandTab}, {3, 24, Tab::CommandTab}, {3, 29, Tab::CommandTab}, {3, 7, Tab::NoTab},
        {3, 8, Tab::NoTab},       {3, 31, Tab::NoTab},      {3, 999, Tab::NoTab},     {0, 25, Tab::NoTab},
        {9, 25, Tab::NoTab},
    };
    for (const auto& c : table)
    {
        EditorOnPage host (Typed (c.type, c.id));
        const auto trace = "type " + std::to_string (c.type) + " id " + std::to_string (c.id);
        // InitialTab is checked alone on a fresh record and then against the tab the constructed
        // editor actually opened.
        EXPECT_EQ (MacroEditComponent_Mouse::InitialTab (Typed (c.type, c.id)), c.tab) << trace;
        EXPECT_EQ (host.editor.GetActiveTab(), c.tab) << trace;
        // Exactly the active tab's page shows.
        EXPECT_EQ (host.editor.GetPage1().isVisible(), c.tab == Tab::KeyTab) << trace;
        EXPECT_EQ (host.editor.GetPage2().isVisible(), c.tab == Tab::SystemTab) << trace;
        EXPECT_EQ (host.editor.GetPage3().isVisible(), c.tab == Tab::CommandTab) << trace;
        // The predefined pages open with the record's function chosen when they offer it.
        const auto id = c.id;
        // A page that does not offer the ID reports 31; for example ID 30 leaves page two at 30
        // but page three at 31, as the last test also shows.
        EXPECT_EQ (host.editor.GetPage2().GetSelectedId(), host.editor.GetPage2().ContainsId (id) ? id : 31) << trace;
        EXPECT_EQ (host.editor.GetPage3().GetSelectedId(), host.editor.GetPage3().ContainsId (id) ? id : 31) << trace;
    }
}

TEST (MacroEditor, SaveRefusesEmptyAndDuplicateRecords)
{
    const std::string empty = "Mouse Macro: Empty macro content is not supported.";
    const std::string duplicate = "Mouse Macro: Duplicate macro name, please rename it.";
    struct Case
    {
        const char* what;
        MacroSet record;
        std::vector<MacroSet> existing;
        std::function<void (MacroEditComponent_Mouse&)> act;
        std::string message; // empty: accepted
        std::function<void (const MacroSet&)> check;
    };
    // Returns an action that clicks a tab button; the default 31 stands for no choice, so only the
    // tab changes.
    auto onTab = [] (Tab tab, uint16_t id = 31)
    {
        return [tab, id] (MacroEditComponent_Mouse& e)
        {
            e.GetTabButton (tab).setToggleState (true, juce::sendNotificationSync);
            if (id != 31)
                Choose (tab == Tab::SystemTab ? (zov::PredefinedFunctionPage&) e.GetPage2() : e.GetPage3(), id);
        };
    };
    // A keystroke record with repeat option and data set to 3, used to see which functions
    // overwrite repeat settings and events.
    auto repeatThree = Keystroke ("Mine", "me", 1);
    repeatThree.RepeatOption = 3;
    repeatThree.RepeatData = 3;

    // Name clashes are refused only against records with another identity, compared
    // case-sensitively ("macro 1" passes next to "Macro 1"), and a keystroke named like a
    // function's shown name ("Copy") clashes with a record using that function.
    const Case table[] = {
        {"new keystroke without keys", Typed (1, 31), {}, {}, empty, {}},
        {"System without a choice", Typed (1, 31), {}, onTab (Tab::SystemTab), empty, {}},
        {"type 0 with no tab", Typed (0, 31), {}, {}, empty, {}},
        {"double click repeats twice",
         repeatThree,
         {},
         onTab (Tab::SystemTab, 4),
         "",
         [] (const MacroSet& r)
         {
             EXPECT_EQ (r.MacroType, 3);
             EXPECT_EQ (r.PredefinedMacroID, 4);
             EXPECT_EQ (r.Name, "Double click");
             // Function 4 renames the record and forces repeat option and data to 2, while
             // function 15 in the next case renames it but keeps 3 and the events.
             EXPECT_EQ (r.RepeatOption, 2);
             EXPECT_EQ (r.RepeatData, 2);
         }},
        {"another function keeps repeat and events",
         repeatThree,
         {},
         onTab (Tab::SystemTab, 15),
         "",
         [&repeatThree] (const MacroSet& r)
         {
             EXPECT_EQ (r.Name, "Mute");
             EXPECT_EQ (r.RepeatOption, 3);
             EXPECT_EQ (r.RepeatData, 3);
             EXPECT_EQ (r.Macro, repeatThree.Macro);
         }},
        {"Copy while another record is Copy",
         Typed (1, 31),
         {Predefined (25, "other")},
         onTab (Tab::CommandTab, 25),
         duplicate,
         {}},
        {"Copy replacing itself",
         Predefined (25, "me"),
         {Predefined (25, "me")},
         {},
         "",
         [] (const MacroSet& r) { EXPECT_EQ (r.PredefinedMacroID, 25); }},
        {"own unchanged name", Keystroke ("Macro 1", "me", 1), {Keystroke ("Macro 1", "me", 1)}, {}, "", {}},
        {"another record's name",
         Keystroke ("Macro 1", "me", 2),
         {Keystroke ("Macro 1", "other", 1)},
         {},
         duplicate,
         {}},
        {"another record's name in other case",
         Keystroke ("macro 1", "me", 2),
         {Keystroke ("Macro 1", "other", 1)},
         {},
         "",
         {}},
        {"a function's shown name", Keystroke ("Copy", "me", 2), {Predefined (25, "other")}, {}, duplicate, {}},
        {"unknown function kept as it is",
         Typed (3, 999, "Odd"),
         {},
         {},
         "",
         [] (const MacroSet& r)
         {
             EXPECT_EQ (r.PredefinedMacroID, 999);
             EXPECT_EQ (r.Name, "Odd");
         }},
        {"scroll up kept as it is", Typed (3, 7, "Up"), {}, {}, "", {}},
    };

    for (const auto& c : table)
    {
        EditorOnPage host (c.record, c.existing);
        // Actions run before SaveMacro so tab clicks and function choices feed into the record
        // being saved.
        if (c.act)
            c.act (host.editor);
        host.editor.SaveMacro();
        if (c.message.empty())
        {
            // gtest streams the message only when the expectation fails, so front() is evaluated
            // only when at least one message was recorded.
            EXPECT_TRUE (host.messages.empty()) << c.what << ": " << host.messages.front();
            EXPECT_EQ (host.editor.GetResult(), 1) << c.what;
            EXPECT_FALSE (host.editor.isVisible()) << c.what;
            if (c.check)
                c.check (host.editor.GetMacro());
        }
        else
        {
            // A refused save must show exactly one message, leave the result at -1 and keep the
            // editor open.
            EXPECT_EQ (host.messages, std::vector<std::string> ({c.message})) << c.what;
            EXPECT_EQ (host.editor.GetResult(), -1) << c.what;
            EXPECT_TRUE (host.editor.isVisible()) << c.what;
        }
    }
}

// Cancel ends with 0 and hides the editor; an editor never placed on a component keeps -1 even
// when saving a record that has keys.
TEST (MacroEditor, CancelEndsWithZeroAndWithoutAParentNothingEnds)
{
    EditorOnPage host (Keystroke ("Mine", "me", 1));
    host.editor.Cancel();
    EXPECT_EQ (host.editor.GetResult(), 0);
    EXPECT_FALSE (host.editor.isVisible());

    MacroEditComponent_Mouse alone ("New Macro", Keystroke ("Mine", "me", 1), {});
    alone.SaveMacro();
    EXPECT_EQ (alone.GetResult(), -1);
}

TEST (MacroEditor, TabsShowOnePageAndLayoutMatches)
{
    EditorOnPage host (Keystroke ("Mine", "me", 1));
    qztest::UiDriver driver (host.page);
    host.editor.setTopLeftPosition (555, 70);
    auto& e = host.editor;
    // Cancel spans 274 to 428, leaving 8 pixels before OK at 436, and OK ends at 590, 16 pixels
    // inside the 606-pixel width.
    EXPECT_EQ (e.getBounds().getWidth(), 606);
    EXPECT_EQ (e.GetOkButton().getBounds(), juce::Rectangle<int> (436, 758, 154, 36));
    EXPECT_EQ (e.GetCancelButton().getBounds(), juce::Rectangle<int> (274, 758, 154, 36));
    // Three tabs of one width in a row at y 80, 72 pixels apart, centred.
    const auto a = e.GetTabButton (Tab::KeyTab).getBounds(), b = e.GetTabButton (Tab::SystemTab).getBounds(),
               c = e.GetTabButton (Tab::CommandTab).getBounds();
    EXPECT_EQ (a.getY(), 80);
    EXPECT_EQ (a.getHeight(), 46);
    EXPECT_EQ (a.getWidth(), b.getWidth());
    EXPECT_EQ (b.getX() - a.getRight(), 72);
    EXPECT_EQ (c.getX() - b.getRight(), 72);
    // The tolerance of 1 allows an odd leftover pixel when the tab row is centred.
    EXPECT_NEAR (a.getX(), 606 - c.getRight(), 1);

    driver.click (qztest::CentreIn (host.page, e.GetTabButton (Tab::CommandTab)));
    EXPECT_EQ (e.GetActiveTab(), Tab::CommandTab);
    EXPECT_TRUE (e.GetPage3().isVisible());
    EXPECT_FALSE (e.GetPage1().isVisible());
    // The first button of page three carries function ID 16, and the choice stays on that page
    // alone.
    driver.click (qztest::CentreIn (host.page, *e.GetPage3().GetButtons()[0]));
    EXPECT_EQ (e.GetPage3().GetSelectedId(), 16);
    EXPECT_EQ (e.GetPage2().GetSelectedId(), 31) << "the pages keep their own choice";

    // Dragged by an empty part far past the page's corner, the editor stops inside the page.
    const auto grab = host.page.getLocalPoint (&e, juce::Point<int> (300, 40));
    driver.press (grab);
    driver.press ({grab.x + 2000, grab.y + 2000});
    driver.release ({grab.x + 2000, grab.y + 2000});
    // The expected bottom-right corner is where the drag is stopped, and the containment check
    // confirms no part of the editor lies outside the page.
    EXPECT_EQ (e.getBounds().getBottomRight(), juce::Point<int> (1716, 951));
    EXPECT_TRUE (host.page.getLocalBounds().contains (e.getBounds()));
}

// Both pages are built asking for 30: page two offers it and selects it, page three does not and
// falls back to 31.
TEST (PredefinedPages, GroupsGeometryAndOneChoicePerPage)
{
    zov::MacroEditPage2 two (30);
    zov::MacroEditPage3 three (30);
    EXPECT_EQ (two.GetSelectedId(), 30);
    EXPECT_EQ (three.GetSelectedId(), 31);
    ASSERT_EQ (two.GetButtons().size(), 15u);
    ASSERT_EQ (three.GetButtons().size(), 14u);

    // Column flow: "Mouse shortcuts" fills its first column top to bottom.
    auto at = [] (zov::PredefinedFunctionPage& p, int i) { return p.GetButtons()[(size_t) i]->getBounds(); };
    EXPECT_EQ (at (two, 0).getX(), at (two, 1).getX());
    EXPECT_EQ (at (two, 1).getY() - at (two, 0).getY(), 56) << "rows of 40 with gaps of 16";
    EXPECT_GT (at (two, 3).getX(), at (two, 0).getX());
    EXPECT_EQ (at (two, 3).getY(), at (two, 0).getY());
    // 570 / 3 = 190 and 570 / 2 = 285, so the widths match three and two equal columns across the
    // 570-wide group area.
    EXPECT_EQ (at (two, 0).getWidth(), 190);
    EXPECT_EQ (at (three, 0).getWidth(), 285);
    EXPECT_EQ (at (two, 0).getHeight(), 24);
    // Centred in the first 40-pixel row of each group's area: (18, 186, 570, 152) on both pages,
    // (18, 546, 570, 152) for "Commonly used shortcuts".
    EXPECT_EQ (at (two, 0).getCentreY(), 186 + 20);
    // A centre of 186 + 20 = 206 with the height of 24 puts the button's top at 194.
    EXPECT_EQ (at (three, 0).getCentreY(), 186 + 20);
    EXPECT_EQ (at (three, 12).getCentreY(), 546 + 20) << "Undo starts the last group's second column";
    EXPECT_GT (at (three, 12).getX(), at (three, 9).getX());

    // One radio group across both groups of a page.
    Choose (two, 0);
    Choose (two, 15);
    EXPECT_EQ (two.GetSelectedId(), 15);
    EXPECT_FALSE (two.GetButtons()[0]->getToggleState());
    EXPECT_EQ (three.GetSelectedId(), 31);

    // These IDs have no button on either page, matching the type 3 rows that open no tab.
    for (uint16_t hidden : {7, 8, 31})
    {
        EXPECT_FALSE (two.ContainsId (hidden)) << hidden;
        EXPECT_FALSE (three.ContainsId (hidden)) << hidden;
    }
}
