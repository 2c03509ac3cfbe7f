#include "HeldMouse.h"
#include "MousePagesFixture.h"

#include <MouseSettings/MouseFunctionComponent.h>

using namespace mousepagestest;

namespace
{
class FunctionPanelTest : public MousePagesTest
{
protected:
    std::vector<MacroSet> FileFunctions() const { return zov::sarvik::GetMouseJson()->GetFunctions(); }

    // Runs the message loop until the panel's write has reached the mouse.
    static void Settle (const MouseFunctionComponent& panel)
    {
        for (int i = 0; i < 1000 && panel.IsWriting(); ++i)
            qztest::DispatchMessagesFor (10);
        ASSERT_FALSE (panel.IsWriting()) << "the write never came back";
    }
};

constexpr uint8_t W = 0x40;

// Macro-data writes of the mouse, by slot (commands 0x20 to 0x2D carry slot 1 to 14).
std::set<int> WrittenSlots (const SimMouse& mouse)
{
    std::set<int> slots;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 2 && r[1] == W && r[2] >= 0x20 && r[2] <= 0x2D)
            slots.insert (r[2] - 0x20 + 1);
    return slots;
}
} // namespace

TEST_F (FunctionPanelTest, OkRewritesTheListAndEverySlot)
{
    auto mouse = Connect();
    MouseFunctionComponent panel (FileFunctions());

    // The editor sees the file as it is at the moment of the edit, not the panel's copy.
    auto changed = FileFunctions();
    changed[5].MacroNumber = 14;
    MouseFunctionComponent::SaveFunctions (changed);

    std::vector<MacroSet> seen;
    panel.runEditor = [&] (const juce::String& title, const MacroSet& record, const std::vector<MacroSet>& existing,
                           juce::Component*, MouseFunctionComponent::Finished finished)
    {
        EXPECT_EQ (title, "Edit Macro");
        EXPECT_EQ (record.PredefinedMacroID, 26);
        seen = existing;
        auto edited = Predefined (19);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    panel.EditFunction (2, panel.GetRecords()[2]);
    Settle (panel);

    ASSERT_EQ (seen.size(), 6u);
    EXPECT_EQ (seen[5].MacroNumber, 14);
    EXPECT_EQ (panel.GetRows()[2]->GetMacroSet().PredefinedMacroID, 19);
    const auto stored = FileFunctions();
    ASSERT_EQ (stored.size(), 6u);
    EXPECT_EQ (stored[2].PredefinedMacroID, 19);
    EXPECT_EQ (stored[5].MacroNumber, 13) << "the whole panel list is stored";
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ (CountCommands (*mouse, W, 0x60), 6);
}

TEST_F (FunctionPanelTest, CancelLeavesFileAndMouseAlone)
{
    auto mouse = Connect();
    MouseFunctionComponent panel (FileFunctions());
    const auto before = mouseJson.loadFileAsString();
    panel.runEditor = [] (const juce::String&, const MacroSet&, const std::vector<MacroSet>&, juce::Component*,
                          MouseFunctionComponent::Finished finished) { finished (std::nullopt); };
    panel.EditFunction (0, panel.GetRecords()[0]);
    Settle (panel);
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
    MouseFunctionComponent panel (functions);
    panel.runEditor = [] (const juce::String&, const MacroSet& r, const std::vector<MacroSet>&, juce::Component*,
                          MouseFunctionComponent::Finished finished) { finished (r); };
    LogCapture logCapture;
    panel.EditFunction (0, panel.GetRecords()[0]);
    Settle (panel);
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 10, 11, 13}));
    EXPECT_TRUE (logCapture.WaitFor ("macro number 3, outside 8 to 14", [] { qztest::DispatchMessagesFor (10); }))
        << logCapture.All();
}

TEST_F (FunctionPanelTest, LayoutAndOddLists)
{
    auto functions = FileFunctions();
    MouseFunctionComponent panel (functions);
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
    MouseFunctionComponent shorter (functions);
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
    MouseFunctionComponent::SaveFunctions (functions);

    MouseFunctionComponent panel (FileFunctions());
    ASSERT_EQ (panel.GetRecords().size(), 8u);
    panel.runEditor = [] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&, juce::Component*,
                          MouseFunctionComponent::Finished finished)
    {
        auto edited = Predefined (15);
        edited.MacroNumber = record.MacroNumber;
        finished (edited);
    };
    panel.EditFunction (0, panel.GetRecords()[0]);
    Settle (panel);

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
    MouseFunctionComponent panel (FileFunctions());
    int editorsOpened = 0;
    panel.runEditor = [&editorsOpened] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&,
                                        juce::Component*, MouseFunctionComponent::Finished finished)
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
    Settle (panel);
    EXPECT_TRUE (panel.GetRows()[0]->isEnabled());
    EXPECT_EQ (panel.GetRows()[2]->GetMacroSet().PredefinedMacroID, 19);
    EXPECT_EQ (WrittenSlots (*mouse), (std::set<int>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ (CountCommands (*mouse, W, 0x60), 6);
}
