/*
 * Tests for the macro page and the settings page, which share the single MouseComponent picture:
 * it is moved onto whichever page is shown, its button marks follow library signals, and the macro
 * list starts a drag from its first row flagged as dragging. Each test builds its pages into the
 * fixture fields so TearDown can destroy them in a fixed order.
 */
#include "MousePagesFixture.h"

#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseMacroPageContainer.h>
#include <MouseSettings/MouseSettingPageContainer.h>

using namespace mousepagestest;

namespace
{
class MacroPageTest : public MousePagesTest
{
protected:
    void TearDown() override
    {
        // Pages are reset before the picture instance is deleted, so the picture has already left
        // them, as the first test checks, when it is destroyed.
        macroPage.reset();
        settingsPage.reset();
        zov::MouseComponent::DeleteInstance();
        MousePagesTest::TearDown();
    }

    std::unique_ptr<zov::MouseMacroPageContainer> macroPage;
    std::unique_ptr<zov::MouseSettingPageContainer> settingsPage;
};
} // namespace

TEST_F (MacroPageTest, ThePictureFollowsThePageShown)
{
    settingsPage = std::make_unique<zov::MouseSettingPageContainer>();
    macroPage = std::make_unique<zov::MouseMacroPageContainer>();
    auto* picture = zov::MouseComponent::GetInstance();

    settingsPage->setVisible (true);
    // The same picture instance moves between pages; only its position changes (696,230 on the
    // settings page, 408,27 on the macro page), while its size stays 815 by 500.
    EXPECT_EQ (picture->getParentComponent(), &settingsPage->GetPage());
    EXPECT_EQ (picture->getBounds(), juce::Rectangle<int> (696, 230, 815, 500));

    settingsPage->setVisible (false);
    macroPage->setVisible (true);
    EXPECT_EQ (picture->getParentComponent(), &macroPage->GetPage());
    EXPECT_EQ (picture->getBounds(), juce::Rectangle<int> (408, 27, 815, 500));
    EXPECT_TRUE (picture->isVisible());

    // The pages go before the picture; it survives them.
    macroPage.reset();
    settingsPage.reset();
    EXPECT_EQ (picture->getParentComponent(), nullptr);
}

// A button's macro deleted from the library gets its mark; saved again from the button it loses
// it and joins the list; a factory reset empties list and library.
TEST_F (MacroPageTest, MarksAndListFollowTheLibrary)
{
    // With an empty library, the macro the mouse holds for button 5 is unknown locally, so the
    // button starts marked unsaved and the list has no rows.
    SetLibrary ({});
    Connect (SimKind::Cable,
             [] (SimState& s)
             {
                 PutMacro (s, 5, u"F", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                 ButtonRunsMacro (s, 5, 5, 0);
             });
    macroPage = std::make_unique<zov::MouseMacroPageContainer>();
    auto& page = macroPage->GetPage();
    auto* picture = zov::MouseComponent::GetInstance();
    PromptLog log;
    log.Attach (picture->GetPrompter());
    ASSERT_TRUE (picture->GetButton (5).IsUnsaved());
    ASSERT_TRUE (page.GetList().GetRows().empty());

    bool saved = false;
    // Saving from the button puts the macro into the library, which adds the list row and clears
    // the mark.
    picture->SaveButtonMacroToLocal (5, [&saved] (bool ok) { saved = ok; }); // publishes channel 10
    ASSERT_TRUE (saved);
    EXPECT_FALSE (picture->GetButton (5).IsUnsaved());
    ASSERT_EQ (page.GetList().GetRows().size(), 1u);
    EXPECT_EQ (page.GetList().GetRows()[0]->GetMacroSet().Name, "F");

    // The library is emptied before the deletion signal, so the picture finds the name gone and
    // marks the button again.
    SetLibrary ({});
    zov::SignalHub::GetInstance().EmitText (zov::MacroDeleted, "F");
    EXPECT_TRUE (picture->GetButton (5).IsUnsaved());

    // A replacement for a name the list lacks still clears the picture's mark.
    zov::SignalHub::GetInstance().EmitText (zov::MacroReplaced, "F");
    EXPECT_FALSE (picture->GetButton (5).IsUnsaved());

    // A factory reset with empty mouse info clears both the list and the library without raising
    // any prompt.
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {});
    EXPECT_TRUE (page.GetList().GetRows().empty());
    EXPECT_TRUE (LibraryMacros().empty());
    EXPECT_TRUE (log.texts.empty());
}

TEST_F (MacroPageTest, ARowDragStartsFromTheFirstRowThatAsks)
{
    auto a = Keystroke ("A", {0x41}), b = Keystroke ("B", {0x42});
    a.MacroNumber = 1, b.MacroNumber = 2;
    SetLibrary ({a, b});
    macroPage = std::make_unique<zov::MouseMacroPageContainer>();
    auto& page = macroPage->GetPage();
    std::vector<std::pair<int, juce::String>> drags;
    page.startRowDrag = [&] (int index, zov::MacroListComponent_Mouse& row)
    { drags.emplace_back (index, row.GetMacroSet().Name); };

    auto rows = page.GetList().GetRows();
    ASSERT_EQ (rows.size(), 2u);
    // Row 1 is flagged before row 0, so the chosen drag follows list order, not flag order; only
    // the started row's flag is cleared.
    rows[1]->SetDragging (true);
    rows[0]->SetDragging (true);
    page.changeListenerCallback (nullptr);
    EXPECT_EQ (drags, (std::vector<std::pair<int, juce::String>>{{0, "A"}}));
    EXPECT_FALSE (rows[0]->IsDragging());
    EXPECT_TRUE (rows[1]->IsDragging());
}
