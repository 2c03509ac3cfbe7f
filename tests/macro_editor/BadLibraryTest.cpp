// mouse.json "Macros" as a user, an older version or a broken disk may leave it: the list
// shows what it can, the editor opens on every row, and saving keeps every other record.
#include "MacroTestSupport.h"
#include "MessagePump.h"

#include <Common/Settings/JsonFile.h>

#include <Macro/MacroListBox_Mouse.h>

using namespace macrotest;
using zov::MacroEditComponent_Mouse;
using zov::MacroListBox_Mouse;

namespace
{
// The list on a page; the editor is opened, looked at and closed by the given script.
struct ListOnPage
{
    ListOnPage()
    {
        page.addAndMakeVisible (list);
        list.runEditor = [this] (MacroEditComponent_Mouse& editor, std::function<void (int)> finished)
        {
            page.addAndMakeVisible (editor);
            editor.prompter.Message = [this] (const juce::String&, const juce::String& text) { messages.add (text); };
            ++opened;
            tabs.push_back (editor.GetActiveTab());
            if (accept)
                editor.SaveMacro();
            else
                editor.Cancel();
            finished (editor.GetResult());
        };
    }
    HostPage page;
    MacroListBox_Mouse list;
    bool accept = false;
    int opened = 0;
    std::vector<MacroEditComponent_Mouse::Tab> tabs;
    juce::StringArray messages;
};
} // namespace

// First in this program, so that the store's first read meets the broken file. A new macro
// starts a fresh document from the defaults; the broken file is kept aside, never lost.
TEST (BadLibrary, UnparsableFileIsKeptAsideWhenANewMacroStartsAFreshDocument)
{
    const juce::String garbage = "{\"Macros\": [ {\"Name\": \"Macro 1\", ";
    MouseJsonFile().replaceWithText (garbage);
    ListOnPage host;
    EXPECT_TRUE (host.list.GetRows().empty());
    EXPECT_TRUE (host.list.GetNewMacroButton().isEnabled());

    host.accept = true;
    host.list.runEditor = [&host] (MacroEditComponent_Mouse& editor, std::function<void (int)> finished)
    {
        host.page.addAndMakeVisible (editor);
        editor.GetTabButton (MacroEditComponent_Mouse::CommandTab).setToggleState (true, juce::sendNotificationSync);
        editor.GetPage3().GetButtons()[0]->setToggleState (true, juce::sendNotificationSync);
        editor.SaveMacro();
        finished (editor.GetResult());
    };
    juce::StringArray told;
    host.list.prompter.Message = [&told] (const juce::String&, const juce::String& text) { told.add (text); };
    host.list.CreateNewMacro();
    EXPECT_EQ (host.list.GetRows().size(), 1u);
    EXPECT_EQ (zov::sarvik::GetBadJsonFileCopy (MouseJsonFile()).loadFileAsString(), garbage);
    const auto saved = juce::JSON::parse (MouseJsonFile());
    EXPECT_EQ (saved["Macros"].size(), 1);
    EXPECT_TRUE (saved["Mouse"].isObject()) << "the defaults' document, not the macros alone";
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("; ");

    host.list.ClearMacros();
    EXPECT_EQ (juce::JSON::parse (MouseJsonFile())["Macros"].size(), 0);
    EXPECT_TRUE (juce::JSON::parse (MouseJsonFile())["Mouse"].isObject());
}

// A save that cannot be written is told, in the program's box.
TEST (BadLibrary, AFailedSaveIsTold)
{
    WriteMacros ({Keystroke ("One", "one", 1)});
    ListOnPage host;
    juce::StringArray told;
    host.list.prompter.Message = [&told] (const juce::String& title, const juce::String& text)
    { told.add (title + ": " + text); };
    // A folder in the file's place: the atomic rename fails, for root too.
    const auto folder = MouseJsonFile().getParentDirectory();
    const auto blocker = folder.getChildFile ("mouse.json");
    const auto moved = folder.getChildFile ("mouse.json.keep");
    ASSERT_TRUE (blocker.moveFileTo (moved));
    ASSERT_TRUE (blocker.createDirectory());
    ASSERT_TRUE (blocker.getChildFile ("inside").create());

    host.list.DeleteMacro (host.list.GetRows()[0], host.list.GetRecords()[0]);
    EXPECT_EQ (told, juce::StringArray ("Mouse Macro: The macro library could not be saved."));

    blocker.deleteRecursively();
    moved.moveFileTo (blocker);
}

TEST (BadLibrary, HostileRecordsAreShownEditedAndKept)
{
    juce::String manyEvents;
    for (int i = 0; i < 2500; ++i)
        manyEvents << (i > 0 ? "," : "") << "{\"Type\":1,\"Data\":\"41\"},{\"Type\":2,\"Data\":\"41\"}";
    const auto longName = juce::String::repeatedString ("N", 10000);
    const juce::StringArray records{
        R"({"Name":"Good","ID":"g","MacroNumber":1,"RepeatOption":1,"RepeatData":0,"MacroType":1,"Macro":[{"Type":1,"Data":"41"},{"Type":2,"Data":"41"}],"PredefinedMacroID":31,"DelayTimeState":false,"DelayTime":0})",
        R"({"Name":"Dup A","ID":"same","MacroNumber":2,"MacroType":3,"PredefinedMacroID":25})",
        R"({"Name":"Dup B","ID":"same","MacroNumber":3,"MacroType":3,"PredefinedMacroID":26})",
        R"({"Name":"Type 0","ID":"t0","MacroType":0})",
        R"({"Name":"Type 9","ID":"t9","MacroType":9})",
        R"({"Name":"Up","ID":"p7","MacroType":3,"PredefinedMacroID":7})",
        R"({"Name":"Down","ID":"p8","MacroType":3,"PredefinedMacroID":8})",
        R"({"Name":"Odd","ID":"p999","MacroType":3,"PredefinedMacroID":999})",
        "{\"Name\":\"" + longName + "\",\"ID\":\"long\",\"MacroType\":1,\"Macro\":[]}",
        R"({"Name":"Two\nlines","ID":"nl","MacroType":2,"Macro":[{"Type":1,"Data":"41"}]})",
        R"({"Name":5,"ID":[1],"MacroNumber":"x","RepeatOption":{"a":1},"MacroType":"2","Macro":"none","DelayTime":"soon"})",
        "{\"Name\":\"Many\",\"ID\":\"many\",\"MacroType\":2,\"Macro\":[" + manyEvents + "]}",
        R"("not an object")",
        R"({"Name":"Negative delay","ID":"neg","MacroType":2,"Macro":[{"Type":1,"Data":"41"},{"Type":0,"Data":"-5"},{"Type":1,"Data":"42"}],"DelayTimeState":true,"DelayTime":-7})",
        R"({"Name":"Fifteen","ID":"f15","MacroType":1,"Macro":[{"Type":1,"Data":"42"}]})",
        R"({"Name":"Sixteen","ID":"f16","MacroType":1,"Macro":[{"Type":1,"Data":"43"}]})",
        R"({"Name":"Seventeen","ID":"f17","MacroType":1,"Macro":[{"Type":1,"Data":"44"}]})",
    };
    MouseJsonFile().replaceWithText ("{\"Language\":1,\"Macros\":[" + records.joinIntoString (",") + "]}");
    const auto before = StoredMacros();
    ASSERT_EQ (before.size(), 17u);

    ListOnPage host;
    qztest::UiDriver driver (host.page);
    ASSERT_EQ (host.list.GetRows().size(), 15u);

    // Every row opens the editor; unknown types and functions open on no tab.
    for (int i = 0; i < 15; ++i)
    {
        auto record = host.list.GetRecords()[(size_t) i];
        host.list.EditMacro (i, record);
    }
    EXPECT_EQ (host.opened, 15);
    using Tab = MacroEditComponent_Mouse::Tab;
    EXPECT_EQ (host.tabs[1], Tab::CommandTab);
    EXPECT_EQ (host.tabs[3], Tab::NoTab);
    EXPECT_EQ (host.tabs[4], Tab::NoTab);
    EXPECT_EQ (host.tabs[5], Tab::NoTab);
    EXPECT_EQ (host.tabs[7], Tab::NoTab);
    EXPECT_EQ (StoredMacros(), before) << "cancelled edits change nothing";

    // OK on an unknown function keeps it as it is; the file keeps every other record.
    host.accept = true;
    auto odd = host.list.GetRecords()[7];
    host.list.EditMacro (7, odd);
    EXPECT_TRUE (host.messages.isEmpty()) << host.messages.joinIntoString ("; ");
    EXPECT_EQ (StoredMacros(), before);

    // OK on a type 9 record is refused as empty; the dialog's record is what the user sees.
    auto nine = host.list.GetRecords()[4];
    host.list.EditMacro (4, nine);
    EXPECT_EQ (host.messages, juce::StringArray ("Empty macro content is not supported."));

    // Deleting a row renumbers and keeps all the others, beyond the fifteen shown too.
    host.list.DeleteMacro (host.list.GetRows()[0], before[0]);
    auto after = StoredMacros();
    ASSERT_EQ (after.size(), 16u);
    for (size_t i = 0; i < after.size(); ++i)
    {
        auto expected = before[i + 1];
        expected.MacroNumber = (uint8_t) (i + 1);
        EXPECT_EQ (after[i], expected) << i;
    }
    EXPECT_EQ (after[7].Macro.size(), before[8].Macro.size());
    EXPECT_EQ (after[10].Macro.size(), 5000u);
    EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "what the deletion posted never ran";
}
