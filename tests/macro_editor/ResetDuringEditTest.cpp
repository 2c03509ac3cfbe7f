// A factory reset while the editor is open deletes the row being edited and empties the library;
// OK afterwards must save and publish nothing and touch no freed row. Runs with the real modal
// editor and message loop, also in the AddressSanitizer build.
#include "MacroTestSupport.h"
#include "MessagePump.h"

#include <Controls/CustomAlertWindow.h>
#include <Controls/Prompter.h>
#include <Macro/MacroListBox_Mouse.h>

#include <thread>

using namespace macrotest;
using zov::MacroEditComponent_Mouse;
using zov::MacroListBox_Mouse;
using zov::MacroListComponent_Mouse;

namespace
{
// The macro page as far as a reset goes: channel 0 empties the list.
struct ResetPage : HostPage
{
    ResetPage()
    {
        addAndMakeVisible (list);
        list.setTopLeftPosition (0, 553);
        resetKey = zov::SignalHub::GetInstance().AddMouseInfoListener (
            zov::FactoryReset, [this] (const zov::SarvikMouseInfo&) { list.ClearMacros(); });
    }
    ~ResetPage() override { zov::SignalHub::GetInstance().RemoveListener (resetKey); }

    MacroListBox_Mouse list;
    juce::String resetKey;
};

// The editor opens and the call returns; the script closes it from the message loop (a click's
// own pumping may already have let it).
void RunUntilTheEditorCloses (const WhenEditorIsModal& script, const MacroListBox_Mouse& list)
{
    for (int waited = 0; waited < 15000 && (!script.Acted() || list.GetOpenEditor() != nullptr); waited += 10)
        qztest::UiDriver::pump (10);
}

enum class Publisher
{
    DeviceThreadUnderLock, // as the shell publishes a reset notice of the mouse
    MessageQueue           // as the main settings page publishes after its own reset
};

struct Case
{
    Publisher publisher;
    bool fromRowMenu;
};
} // namespace

class ResetDuringEdit : public ::testing::TestWithParam<Case>
{
};

TEST_P (ResetDuringEdit, OkAfterTheResetSavesAndPublishesNothing)
{
    WriteMacros (Numbered (3));
    HubRecorder hub;
    ResetPage page;
    qztest::UiDriver driver (page);

    std::thread publisher;
    const WhenEditorIsModal script (
        [&] (MacroEditComponent_Mouse& editor)
        {
            const auto ok = qztest::CentreIn (page, editor.GetOkButton());
            auto clickOk = [&driver, ok] { driver.click (ok); };
            if (GetParam().publisher == Publisher::DeviceThreadUnderLock)
            {
                publisher = std::thread (
                    [clickOk]
                    {
                        {
                            const juce::MessageManagerLock lock;
                            zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {});
                        }
                        juce::MessageManager::callAsync (clickOk);
                    });
            }
            else
            {
                juce::MessageManager::callAsync (
                    [] { zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {}); });
                juce::MessageManager::callAsync (clickOk);
            }
        });

    if (GetParam().fromRowMenu)
    {
        auto* row = page.list.GetRows()[1];
        row->showMenu = [] (juce::PopupMenu&, std::function<void (int)> chosen)
        { chosen (MacroListComponent_Mouse::MenuEdit); };
        driver.click (qztest::CentreIn (page, *row), juce::ModifierKeys::rightButtonModifier);
    }
    else
    {
        auto record = page.list.GetRecords()[1];
        page.list.EditMacro (1, record);
    }
    RunUntilTheEditorCloses (script, page.list);
    if (publisher.joinable())
        publisher.join();

    EXPECT_TRUE (script.Acted());
    EXPECT_FALSE (script.TimedOut());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE (page.list.GetRows().empty());
    EXPECT_TRUE (page.list.GetRecords().empty());
    EXPECT_TRUE (StoredMacros().empty());
    const auto stored = juce::JSON::parse (MouseJsonFile());
    EXPECT_TRUE (stored["Macros"].isArray());
    EXPECT_EQ (stored["Macros"].size(), 0);
    EXPECT_TRUE (hub.events.empty()) << hub.events.front();
}

INSTANTIATE_TEST_SUITE_P (Publishers, ResetDuringEdit,
                          ::testing::Values (Case{Publisher::DeviceThreadUnderLock, false},
                                             Case{Publisher::DeviceThreadUnderLock, true},
                                             Case{Publisher::MessageQueue, false},
                                             Case{Publisher::MessageQueue, true}));

// Without a reset the same real loop saves the edit: the test above is not passing by accident.
TEST (ResetDuringEditControl, OkWithoutAResetSaves)
{
    WriteMacros (Numbered (3));
    HubRecorder hub;
    ResetPage page;
    qztest::UiDriver driver (page);
    const WhenEditorIsModal script ([&] (MacroEditComponent_Mouse& editor)
                                    { driver.click (qztest::CentreIn (page, editor.GetOkButton())); });
    page.list.EditMacro (1, page.list.GetRecords()[1]);
    RunUntilTheEditorCloses (script, page.list);
    EXPECT_EQ (hub.events, (std::vector<std::string>{"8 Macro 2>Macro 2"}));
    EXPECT_EQ (StoredMacros().size(), 3u);
    EXPECT_FALSE (script.TimedOut());
}

// Nothing waits for the editor or a box: the page that opened one may go while it is open. The
// editor goes with its list (no result is taken), and a box answered after its page went hands
// its answer to a callback that finds the page gone.
TEST (OpenWhileThePageGoes, TheEditorGoesWithItsListAndABoxAnswersIntoNothing)
{
    WriteMacros (Numbered (3));
    HubRecorder hub;
    auto page = std::make_unique<ResetPage>();
    page->setVisible (true);
    page->addToDesktop (0);
    page->list.CreateNewMacro();
    const juce::Component::SafePointer<MacroEditComponent_Mouse> editor (page->list.GetOpenEditor());
    ASSERT_NE (editor.getComponent(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), editor.getComponent());
    page.reset();
    qztest::DispatchMessagesUntil (
        [&] { return editor == nullptr && juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000);
    EXPECT_EQ (editor.getComponent(), nullptr);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (StoredMacros(), Numbered (3));
    EXPECT_TRUE (hub.events.empty());

    auto owner = std::make_unique<HostPage>();
    owner->setVisible (true);
    owner->addToDesktop (0);
    zov::Prompter prompter (*owner);
    std::vector<bool> answers;
    prompter.Confirm ("Mouse Macro", "Sure?",
                      [&answers, alive = juce::Component::SafePointer<HostPage> (owner.get())] (bool ok)
                      { answers.push_back (ok && alive != nullptr); });
    auto* box = dynamic_cast<zov::CustomAlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr) << "the box is open and the call has returned";
    const juce::Component::SafePointer<juce::Component> shownBox (box);
    owner.reset();
    ASSERT_NE (box->GetOkButton(), nullptr);
    box->GetOkButton()->onClick();
    for (int waited = 0; shownBox != nullptr && waited < 5000; waited += 10)
        qztest::UiDriver::pump (10);
    EXPECT_EQ (answers, std::vector<bool>{false}) << "answered once, the page gone";
    EXPECT_EQ (shownBox.getComponent(), nullptr) << "the box is deleted once closed";
}

// Minimising the window behind the editor is no answer: the editor, its typed name and its modal
// state are there again when the window comes back (the toolkit ends a modal state whose window
// is minimised, which the list takes back).
TEST (OpenWhileTheWindowIsMinimised, TheEditorAndItsTypedNameStay)
{
    WriteMacros (Numbered (1));
    auto page = std::make_unique<ResetPage>();
    page->setBounds (0, 0, 1200, 800);
    page->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    page->setVisible (true);
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return page->isShowing(); }, 5000)) << "the window never showed";
    page->list.CreateNewMacro();
    const juce::Component::SafePointer<MacroEditComponent_Mouse> editor (page->list.GetOpenEditor());
    ASSERT_NE (editor.getComponent(), nullptr);
    editor->GetPage1().GetNameField().setText ("Typed name", true);

    for (const bool iconic : {true, false})
    {
        qztest::SetWindowManagerState (*page, iconic);
        // Shown again, the editor is modal again (the list takes back the state the toolkit ended).
        qztest::DispatchMessagesUntil (
            [&]
            {
                return page->isShowing() == !iconic &&
                       (iconic || juce::Component::getCurrentlyModalComponent() == editor.getComponent());
            },
            5000);
        EXPECT_EQ (page->isShowing(), !iconic);
        ASSERT_NE (editor.getComponent(), nullptr) << "the editor stays";
    }
    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), editor.getComponent())
        << "and keeps the page from clicks";
    EXPECT_EQ (editor->GetPage1().GetNameField().getText(), "Typed name");
    EXPECT_EQ (StoredMacros(), Numbered (1)) << "nothing was answered";
    editor->Cancel();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return editor == nullptr; }, 5000)) << "the editor stayed";
    EXPECT_EQ (StoredMacros(), Numbered (1));
}
