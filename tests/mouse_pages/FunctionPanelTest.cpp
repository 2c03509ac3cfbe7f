#include "FullDisk.h"
#include "HeldMouse.h"
#include "MousePagesFixture.h"
#include "StoppedMouse.h"

#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <MouseSettings/MouseFunctionComponent.h>

#include <cstring>

using namespace mousepagestest;

namespace
{
class FunctionPanelTest : public MousePagesTest
{
protected:
    std::vector<MacroSet> FileFunctions() const { return zov::sarvik::GetMouseJson()->GetFunctions(); }

    // Runs the message loop until the panel's write has reached the mouse.
    static void FinishWrite (const zov::MouseFunctionComponent& panel)
    {
        ASSERT_TRUE (qztest::DispatchMessagesUntil ([&panel] { return !panel.IsWriting(); }, 10000))
            << "the write never came back";
    }
};

// Macro-data writes of the mouse, by slot (commands 0x20 to 0x2D carry slot 1 to 14).
std::set<int> WrittenSlots (const SimMouse& mouse)
{
    std::set<int> slots;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 2 && r[1] == kWrite && r[2] >= 0x20 && r[2] <= 0x2D)
            slots.insert (r[2] - 0x20 + 1);
    return slots;
}
} // namespace

TEST_F (FunctionPanelTest, OkRewritesTheListAndEverySlot)
{
    auto mouse = Connect();
    zov::MouseFunctionComponent panel (FileFunctions());

    // The editor sees the file as it is at the moment of the edit, not the panel's copy.
    auto changed = FileFunctions();
    changed[5].MacroNumber = 14;
    zov::MouseFunctionComponent::SaveFunctions (changed);

    std::vector<MacroSet> seen;
    panel.runEditor = [&] (const juce::String& title, const MacroSet& record, const std::vector<MacroSet>& existing,
                           juce::Component*, zov::MouseFunctionComponent::Finished finished)
    {
        EXPECT_EQ (title, "Edit Macro");
        EXPECT_EQ (record.PredefinedMacroID, 26);
        seen = existing;
        auto edited = Predefined (19);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    panel.EditFunction (2, panel.GetRecords()[2]);
    FinishWrite (panel);

    ASSERT_EQ (seen.size(), 6u);
    EXPECT_EQ (seen[5].MacroNumber, 14);
    EXPECT_EQ (panel.GetRows()[2]->GetMacroSet().PredefinedMacroID, 19);
    const auto stored = FileFunctions();
    ASSERT_EQ (stored.size(), 6u);
    EXPECT_EQ (stored[2].PredefinedMacroID, 19);
    EXPECT_EQ (stored[5].MacroNumber, 13) << "the whole panel list is stored";
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ (CountCommands (*mouse, kWrite, 0x60), 6);
}

TEST_F (FunctionPanelTest, CancelLeavesFileAndMouseAlone)
{
    auto mouse = Connect();
    zov::MouseFunctionComponent panel (FileFunctions());
    const auto before = mouseJson.loadFileAsString();
    panel.runEditor = [] (const juce::String&, const MacroSet&, const std::vector<MacroSet>&, juce::Component*,
                          zov::MouseFunctionComponent::Finished finished) { finished (std::nullopt); };
    panel.EditFunction (0, panel.GetRecords()[0]);
    FinishWrite (panel);
    EXPECT_EQ (mouseJson.loadFileAsString(), before);
    EXPECT_TRUE (mouse->WrittenReports().empty());
}

// Records numbered for a button's slot never reach the mouse; the others still do.
TEST_F (FunctionPanelTest, ButtonSlotsAreNeverOverwritten)
{
    auto mouse = Connect();
    auto functions = FileFunctions();
    functions[1].MacroNumber = 3;
    functions[4].MacroNumber = 15;
    zov::MouseFunctionComponent panel (functions);
    panel.runEditor = [] (const juce::String&, const MacroSet& r, const std::vector<MacroSet>&, juce::Component*,
                          zov::MouseFunctionComponent::Finished finished) { finished (r); };
    LogCapture logCapture;
    panel.EditFunction (0, panel.GetRecords()[0]);
    FinishWrite (panel);
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 10, 11, 13}));
    EXPECT_TRUE (logCapture.WaitFor ("macro number 3, outside 8 to 14", [] { qztest::DispatchMessagesFor (10); }))
        << logCapture.All();
}

TEST_F (FunctionPanelTest, LayoutAndOddLists)
{
    auto functions = FileFunctions();
    zov::MouseFunctionComponent panel (functions);
    panel.setSize (427, 336);
    std::vector<int> ys;
    for (auto& row : panel.GetRows())
    {
        ys.push_back (row->getY());
        EXPECT_EQ (row->getHeight(), 40);
        EXPECT_EQ (row->getWidth(), 427);
    }
    EXPECT_EQ (ys, (std::vector<int>{0, 56, 112, 168, 224, 280}));

    panel.setSize (427, 130); // two rows and a bit: the rest get no height
    std::vector<int> heights;
    for (auto& row : panel.GetRows())
        heights.push_back (row->getHeight());
    EXPECT_EQ (heights, (std::vector<int>{40, 40, 18, 0, 0, 0}));

    functions.resize (2);
    zov::MouseFunctionComponent shorter (functions);
    shorter.setSize (427, 336);
    EXPECT_EQ (shorter.GetRows()[2], nullptr);
}

// A list longer than the panel: the unshown records stay in the file as they were, and only the
// shown rows go to the mouse.
TEST_F (FunctionPanelTest, EditKeepsRecordsBeyondTheRows)
{
    auto mouse = Connect();
    auto functions = FileFunctions();
    ASSERT_EQ (functions.size(), 6u);
    for (int id : {15, 9})
    {
        auto extra = Predefined (id);
        extra.MacroNumber = 14;
        functions.push_back (extra);
    }
    zov::MouseFunctionComponent::SaveFunctions (functions);

    zov::MouseFunctionComponent panel (FileFunctions());
    ASSERT_EQ (panel.GetRecords().size(), 8u);
    panel.runEditor = [] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&, juce::Component*,
                          zov::MouseFunctionComponent::Finished finished)
    {
        auto edited = Predefined (15);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    panel.EditFunction (0, panel.GetRecords()[0]);
    FinishWrite (panel);

    const auto stored = FileFunctions();
    ASSERT_EQ (stored.size(), 8u);
    EXPECT_EQ (stored[0].PredefinedMacroID, 15);
    EXPECT_EQ (stored[6], functions[6]);
    EXPECT_EQ (stored[7], functions[7]);
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13}));
}

// The write after an edit waits for a mouse that stopped answering on the device worker: the
// window goes on, the rows take no edit or drag meanwhile, and the mouse gets the list once it
// answers.
TEST_F (FunctionPanelTest, AWriteOnAStalledMouseLeavesTheWindowAlive)
{
    auto mouse = Connect();
    zov::MouseFunctionComponent panel (FileFunctions());
    int editorsOpened = 0;
    panel.runEditor = [&editorsOpened] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&,
                                        juce::Component*, zov::MouseFunctionComponent::Finished finished)
    {
        ++editorsOpened;
        auto edited = Predefined (19);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    {
        mousecoretest::HeldMouse held (*mouse);
        panel.EditFunction (2, panel.GetRecords()[2]);
        ASSERT_TRUE (held.WaitForACommand()) << "the panel wrote nothing";
        EXPECT_TRUE (mousecoretest::MessageThreadAnswersWithin (500)) << "the window cannot repaint";
        EXPECT_TRUE (panel.IsWriting());
        EXPECT_FALSE (panel.GetRows()[0]->isEnabled()) << "no input while the mouse works";
        panel.EditFunction (0, panel.GetRecords()[0]);
        EXPECT_EQ (editorsOpened, 1) << "a second edit is refused";
        EXPECT_EQ (FileFunctions()[2].PredefinedMacroID, 19) << "the file has the edit at once";
    }
    FinishWrite (panel);
    EXPECT_TRUE (panel.GetRows()[0]->isEnabled());
    EXPECT_EQ (panel.GetRows()[2]->GetMacroSet().PredefinedMacroID, 19);
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ (CountCommands (*mouse, kWrite, 0x60), 6);
}

// An edit whose save or write fails is told: a mouse.json that cannot be written (a folder in its
// place, which stops root too) keeps the row, the file and the panel's list on the previous
// function, so a later save does not carry the failed edit along; a mouse that falls
// silent gets the saved list written again once it answers.
TEST_F (FunctionPanelTest, AFailedSaveOrWriteIsToldAndTheRowShowsWhatIsHeld)
{
    const std::string unsaved = "The common function was not saved: the settings file cannot be written.";
    const std::string unanswered = "The mouse did not answer. The common function is saved on this PC and is written "
                                   "to the mouse once it answers again.";
    auto mouse = Connect();
    zov::MouseFunctionComponent panel (FileFunctions());
    PromptLog log;
    log.Attach (panel.prompter);
    int nextFunction = 19;
    panel.runEditor = [&] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&, juce::Component*,
                           zov::MouseFunctionComponent::Finished finished)
    {
        auto edited = Predefined ((uint16_t) nextFunction);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    const auto before = FileFunctions();

    // mouse.json cannot be replaced.
    const auto original = mouseJson.loadFileAsString();
    ASSERT_TRUE (mouseJson.deleteFile());
    ASSERT_TRUE (mouseJson.getChildFile ("kept").create().wasOk());
    panel.EditFunction (2, panel.GetRecords()[2]);
    FinishWrite (panel);
    EXPECT_EQ (log.texts, std::vector<std::string>{unsaved});
    EXPECT_EQ (panel.GetRows()[2]->GetMacroSet().PredefinedMacroID, before[2].PredefinedMacroID);
    EXPECT_EQ (panel.GetRecords()[2].PredefinedMacroID, before[2].PredefinedMacroID) << "the panel's list too";
    EXPECT_TRUE (WrittenSlots (*mouse).empty()) << "nothing unsaved reaches the mouse";

    // Writable again: the next edit saves itself alone.
    ASSERT_TRUE (mouseJson.deleteRecursively());
    ASSERT_TRUE (mouseJson.replaceWithText (original));
    nextFunction = 20;
    panel.EditFunction (4, panel.GetRecords()[4]);
    FinishWrite (panel);
    EXPECT_EQ (log.texts.size(), 1u);
    const auto stored = juce::JSON::parse (mouseJson)["Functions"];
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ ((int) stored[2]["PredefinedMacroID"], (int) before[2].PredefinedMacroID);
    EXPECT_EQ ((int) stored[4]["PredefinedMacroID"], 20);

    // The mouse falls silent: the user is told, the edit stays saved, and the mouse gets it once
    // it answers again.
    {
        StoppedMouse stopped (*mouse);
        stopped.Stop();
        nextFunction = 21;
        panel.EditFunction (1, panel.GetRecords()[1]);
        EXPECT_FALSE (panel.GetRows()[0]->isEnabled()) << "no input while the mouse is asked";
        FinishWrite (panel);
        EXPECT_EQ (log.texts.back(), unanswered);
        EXPECT_EQ (panel.GetRows()[1]->GetMacroSet().PredefinedMacroID, 21);
        EXPECT_EQ (FileFunctions()[1].PredefinedMacroID, 21);
        EXPECT_TRUE (panel.IsWaitingForMouse());
        mouse->ClearWritten();
    }
    for (int i = 0; i < 1000 && panel.IsWaitingForMouse(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_FALSE (panel.IsWaitingForMouse());
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13})) << "written again once it answered";
    EXPECT_EQ (log.texts.size(), 2u) << "told once";
}

// No space left where mouse.json is written: the edit is told, the row and the file keep the
// function held before, and the mouse is sent nothing; with space again the next edit saves.
TEST_F (FunctionPanelTest, AnEditOnAFullDiskIsToldAndKeepsWhatIsHeld)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    if (where == qztest::MountNamespace::Unavailable)
        GTEST_SKIP() << "no mount namespace for a full disk: " << noNamespace;
    auto mouse = Connect();
    zov::MouseFunctionComponent panel (FileFunctions());
    PromptLog log;
    log.Attach (panel.prompter);
    panel.runEditor = [] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&, juce::Component*,
                          zov::MouseFunctionComponent::Finished finished)
    {
        auto edited = Predefined (19);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    const auto before = mouseJson.loadFileAsString();
    const auto held = panel.GetRecords()[3].PredefinedMacroID;
    {
        qztest::FullDisk disk (mouseJson.getParentDirectory().getFullPathName().toStdString());
        ASSERT_TRUE (disk.Ok()) << disk.Why();
        disk.Fill();
        panel.EditFunction (3, panel.GetRecords()[3]);
        FinishWrite (panel);
        disk.Free();
        EXPECT_EQ (log.texts,
                   std::vector<std::string>{"The common function was not saved: the settings file cannot be written."});
        EXPECT_EQ (panel.GetRows()[3]->GetMacroSet().PredefinedMacroID, held);
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (mouseJson)),
                   juce::JSON::toString (juce::JSON::parse (before)));
        EXPECT_TRUE (WrittenSlots (*mouse).empty());
        panel.EditFunction (3, panel.GetRecords()[3]);
        FinishWrite (panel);
        EXPECT_EQ (FileFunctions()[3].PredefinedMacroID, 19) << "saved once there is room";
    }
}

// A mouse silent for a long stretch is asked a bounded number of times: one read per quiet try,
// then nothing more, and the user is told the list waits for the mouse. Once the mouse runs again
// and shows itself (an arrival or one of its notices) the list is written, and the mouse's slots
// hold what mouse.json holds.
TEST_F (FunctionPanelTest, ASilentMouseIsAskedABoundedNumberOfTimes)
{
    const std::string unanswered = "The mouse did not answer. The common function is saved on this PC and is written "
                                   "to the mouse once it answers again.";
    const std::string gaveUp = "The mouse still does not answer. The common functions are saved on this PC and are "
                               "written to the mouse when it is connected again.";
    for (const int channel : {zov::MouseConnect, zov::DeviceDPIChanged, zov::MouseNotification})
    {
        SCOPED_TRACE (channel);
        auto mouse = Connect();
        zov::MouseFunctionComponent panel (FileFunctions());
        panel.rewriteDelaysMs = {20, 40, 80};
        PromptLog log;
        log.Attach (panel.prompter);
        panel.runEditor = [] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&,
                              juce::Component*, zov::MouseFunctionComponent::Finished finished)
        {
            auto edited = Predefined (21);
            edited.MacroNumber = record.MacroNumber;
            finished (edited);
        };
        {
            StoppedMouse stopped (*mouse);
            stopped.Stop();
            panel.EditFunction (1, panel.GetRecords()[1]);
            FinishWrite (panel);
            const int afterEdit = stopped.Kept();
            for (int i = 0; i < 3000 && !panel.IsWaitingForArrival(); ++i)
                qztest::DispatchMessagesFor (10);
            ASSERT_TRUE (panel.IsWaitingForArrival()) << "the tries never ran out";
            EXPECT_EQ (stopped.Kept() - afterEdit, 3) << "one read per try";
            qztest::DispatchMessagesFor (1500); // a long stretch, as far as the tries go
            EXPECT_EQ (stopped.Kept() - afterEdit, 3) << "no command after the last try";
            EXPECT_EQ (log.texts, (std::vector<std::string>{unanswered, gaveUp}));
            EXPECT_TRUE (panel.IsWaitingForMouse());
        } // runs again, carrying out what it was sent
        mouse->ClearWritten();
        zov::SignalHub::GetInstance().EmitMouseInfo (channel, zov::MouseDataCache::GetInstance()->GetMouseInfo());
        for (int i = 0; i < 1000 && panel.IsWaitingForMouse(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_FALSE (panel.IsWaitingForMouse());
        EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13})) << "written once it showed itself";
        const auto stored = FileFunctions();
        EXPECT_EQ (stored[1].PredefinedMacroID, 21);
        for (size_t i = 0; i < (size_t) zov::MouseFunctionComponent::kRowCount; ++i)
            EXPECT_TRUE (SlotHolds (*mouse, stored[i])) << "slot " << (int) stored[i].MacroNumber;
        EXPECT_EQ (log.texts.size(), 2u) << "nothing more told";
        TearDown();
        SetUp();
    }
}
