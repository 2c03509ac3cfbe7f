/*
 * Drives the multi-key event list through a UiDriver as a user would. ListPage hosts the list and
 * records each (row, delay) pair its onDelayChanged callback reports. Fill adds keys K0, K1 and so
 * on, and TypeDelay clicks a row's delay label, replaces its text and commits with Return. The
 * tests cover input filtering and clamping, the read-only first row, reused row components
 * reporting the row they show now, editing with no callback, and row geometry.
 */
#include "MessagePump.h"
#include "UiDriver.h"
#include <Macro/MultipleKeysListBoxComponent.h>
#include <Macro/MultipleKeysListBoxItem.h>

#include <gtest/gtest.h>

using qztest::UiDriver;
using zov::MultipleKeysListBoxComponent;
using zov::MultipleKeysListBoxItem;

namespace
{
struct ListPage : juce::Component
{
    ListPage()
    {
        addAndMakeVisible (list);
        list.setTopLeftPosition (0, 0);
        list.onDelayChanged = [this] (int row, int ms) { reported.push_back ({row, ms}); };
        setSize (210, 468);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // getComponentForRowNumber gives null for a row not on screen, and the cast gives null for any
    // other component type, so callers check before use.
    MultipleKeysListBoxItem* Item (int row)
    {
        return dynamic_cast<MultipleKeysListBoxItem*> (list.GetListBox().getComponentForRowNumber (row));
    }

    MultipleKeysListBoxComponent list;
    std::vector<std::pair<int, int>> reported;
};

void Fill (MultipleKeysListBoxComponent& list, int count)
{
    // Row 0 gets delay 0 and row i gets 100 + i, so row 1 holds 101 as the delay test checks.
    for (int i = 0; i < count; ++i)
        list.AddItem ("K" + juce::String (i), i == 0 ? 0 : 100 + i);
}

// Edits a row's delay the way a user does: click the delay, replace the text, Return.
juce::String TypeDelay (UiDriver& driver, ListPage& page, int row, const juce::String& typed)
{
    // The returned strings "<no row>" and "<not editable>" let a test compare a failed edit like
    // any other result.
    auto* item = page.Item (row);
    if (item == nullptr)
        return "<no row>";
    auto& label = item->GetDelayLabel();
    driver.click (qztest::CentreIn (page, label));
    if (!label.isBeingEdited())
        return "<not editable>";
    driver.key (juce::KeyPress (juce::KeyPress::backspaceKey)); // the whole text starts selected
    driver.type (typed);
    // The text is read before Return because committing ends editing, after which the label has no
    // current editor.
    juce::String shown;
    if (auto* editor = label.getCurrentTextEditor())
        shown = editor->getText();
    driver.key (juce::KeyPress (juce::KeyPress::returnKey));
    return shown;
}
} // namespace

TEST (MultipleKeysList, DelayEditsAreFilteredClampedAndReported)
{
    struct Case
    {
        const char* typed;
        const char* inEditor; // what the filter let through
        int stored;
    };
    // Non-digits are dropped ("12ab3" gives "123", "-5" gives "5"), at most five characters pass
    // ("123456" gives "12345"), and committing clamps to 60000 and stores empty text as 0.
    const Case table[] = {
        {"99999", "99999", 60000},
        {"", "", 0},
        {"0", "0", 0},
        {"123456", "12345", 12345},
        {"-5", "5", 5},
        {"1e9", "19", 19},
        {"12ab3", "123", 123},
        {"\xef\xbc\x91\xef\xbc\x92", "", 0}, // full-width digits
        {"60001", "60001", 60000},
    };

    ListPage page;
    Fill (page.list, 3);
    UiDriver driver (page);

    for (const auto& c : table)
    {
        page.reported.clear();
        const auto typed = juce::String::fromUTF8 (c.typed);
        EXPECT_EQ (TypeDelay (driver, page, 2, typed), juce::String::fromUTF8 (c.inEditor)) << c.typed;
        // Each commit reports exactly once, including empty text stored as 0.
        ASSERT_EQ (page.reported.size(), 1u) << c.typed;
        EXPECT_EQ (page.reported[0], std::make_pair (2, c.stored)) << c.typed;
        EXPECT_EQ (page.list.GetItems()[2].delay, c.stored) << c.typed;
        EXPECT_EQ (page.Item (2)->GetDelayLabel().getText(), juce::String (c.stored)) << c.typed;
        // Row 1 is untouched by edits of row 2.
        EXPECT_EQ (page.list.GetItems()[1].delay, 101);
        // Reset for the next case so that an unchanged text still notifies.
        page.Item (2)->SetDelayText (7);
    }
}

TEST (MultipleKeysList, TheEditorOffersNoMenuAndTheFirstRowIsNotEditable)
{
    ListPage page;
    Fill (page.list, 3);
    UiDriver driver (page);

    auto& second = page.Item (1)->GetDelayLabel();
    driver.click (qztest::CentreIn (page, second));
    ASSERT_TRUE (second.isBeingEdited());
    // Row 1's delay opens for editing on one click, and its text editor has its popup menu
    // disabled.
    EXPECT_FALSE (second.getCurrentTextEditor()->isPopupMenuEnabled());
    // Escape drops the edit, so nothing is reported before the row 0 check.
    driver.key (juce::KeyPress (juce::KeyPress::escapeKey));

    // Nothing precedes the first key, so its delay could never be saved.
    EXPECT_EQ (TypeDelay (driver, page, 0, "500"), "<not editable>");
    EXPECT_TRUE (page.reported.empty());
    EXPECT_EQ (page.list.GetItems()[0].delay, 0);
}

TEST (MultipleKeysList, RecycledRowsReportTheRowTheyShowNow)
{
    ListPage page;
    Fill (page.list, 30);
    UiDriver driver (page);

    // Adding scrolled to the end: the last row is fully in view.
    auto& box = page.list.GetListBox();
    auto* viewport = box.getViewport();
    // Rows are 52 tall, so 30 rows put the view top at 1560 minus the view height, the lowest
    // position that still shows row 29 in full.
    EXPECT_EQ (viewport->getViewPositionY(), 30 * 52 - viewport->getViewHeight());
    ASSERT_NE (page.Item (29), nullptr);
    EXPECT_TRUE (viewport->getViewArea().contains (juce::Rectangle<int> (0, 29 * 52, 10, 52)));

    TypeDelay (driver, page, 27, "270");
    // Scroll back: the components made for the last rows now show the first ones.
    box.scrollToEnsureRowIsOnscreen (0);
    // Scrolling happens through the message loop, so messages are dispatched until row 3 has a
    // component again.
    qztest::DispatchMessagesUntil ([&] { return page.Item (3) != nullptr; }, 5000);
    ASSERT_NE (page.Item (3), nullptr);
    EXPECT_EQ (page.Item (3)->GetKeyLabel().getText(), "K3");
    TypeDelay (driver, page, 3, "33");
    // Scroll forth again: the edited value of row 27 is shown by whichever component shows it.
    box.scrollToEnsureRowIsOnscreen (27);
    qztest::DispatchMessagesUntil ([&] { return page.Item (27) != nullptr; }, 5000);
    ASSERT_NE (page.Item (27), nullptr);
    EXPECT_EQ (page.Item (27)->GetDelayLabel().getText(), "270");

    // The reports give the row each component showed when it was edited, 27 and then 3, not the
    // row it was first made for.
    const std::vector<std::pair<int, int>> expected{{27, 270}, {3, 33}};
    EXPECT_EQ (page.reported, expected);
    EXPECT_EQ (page.list.GetItems()[3].delay, 33);
    EXPECT_EQ (page.list.GetItems()[27].delay, 270);

    // A component recycled from another row onto row 0 is read-only there.
    page.list.ClearItems();
    Fill (page.list, 2);
    qztest::DispatchMessagesUntil (
        [&]
        {
            return page.Item (0) != nullptr && page.Item (1) != nullptr &&
                   page.Item (0)->GetKeyLabel().getText() == "K0" && page.Item (1)->GetKeyLabel().getText() == "K1";
        },
        5000);
    ASSERT_NE (page.Item (0), nullptr);
    EXPECT_FALSE (page.Item (0)->GetDelayLabel().isEditableOnSingleClick());
    EXPECT_TRUE (page.Item (1)->GetDelayLabel().isEditableOnSingleClick());
}

TEST (MultipleKeysList, WithoutACallbackAnEditChangesOnlyTheRow)
{
    ListPage page;
    // With no callback, an edit still updates the stored item and the label text.
    page.list.onDelayChanged = nullptr;
    Fill (page.list, 2);
    UiDriver driver (page);
    TypeDelay (driver, page, 1, "42");
    EXPECT_EQ (page.list.GetItems()[1].delay, 42);
    EXPECT_EQ (page.Item (1)->GetDelayLabel().getText(), "42");
}

TEST (MultipleKeysList, RowLayout)
{
    MultipleKeysListBoxItem item ("A", 10, 1);
    // Children sit at y 8 with height 36, leaving 8 pixels below in the 52-pixel row, and their
    // widths 108, 50 and 44 end at x 202.
    EXPECT_EQ (item.getBounds(), juce::Rectangle<int> (0, 0, 210, 52));
    const juce::Rectangle<int> expected[] = {{0, 8, 108, 36}, {108, 8, 50, 36}, {158, 8, 44, 36}};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (item.getChildComponent (i)->getBounds(), expected[i]) << i;
}
