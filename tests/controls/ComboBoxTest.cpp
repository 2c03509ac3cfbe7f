/*
 * Checks how zov::CustomComboBox and its LookAndFeel_CustomComboBox draw and size things: the
 * box's colours when enabled, disabled and under a disabled parent, highlighted popup items, ideal
 * popup item sizes compared with juce::LookAndFeel_V4, and a real popup opened from a box on a
 * page. Pixel checks compare exact ARGB values at fixed points, so they depend on the box's
 * default 316 by 36 size.
 */
#include "MessagePump.h"
#include "Render.h"
#include "UiDriver.h"
#include <Controls/CustomComboBox.h>

#include <gtest/gtest.h>

#include <cmath>

using qztest::render;
using qztest::UiDriver;

TEST (CustomComboBox, BoxColoursEnabledDisabledAndUnderADisabledParent)
{
    enum State
    {
        Enabled,
        Disabled,
        ParentDisabled
    };
    // Disabling the box itself or only its parent must grey it in the same way; each state gets a
    // fresh parent and box.
    for (auto state : {Enabled, Disabled, ParentDisabled})
    {
        juce::Component parent;
        zov::CustomComboBox box;
        EXPECT_EQ (box.getBounds(), juce::Rectangle<int> (0, 0, 316, 36));
        parent.addAndMakeVisible (box);
        parent.setSize (316, 36);
        box.setEnabled (state != Disabled);
        parent.setEnabled (state != ParentDisabled);
        const auto image = render (box);
        const bool grey = state != Enabled;
        EXPECT_EQ (image.getPixelAt (1, 10).getARGB(), grey ? 0xFF525252u : 0xFF004F6Cu) << state;
        EXPECT_EQ (image.getPixelAt (150, 30).getARGB(), grey ? 0xFF525252u : 0xFF13191Cu) << state;
        EXPECT_EQ (image.getPixelAt (296, 16).getARGB(), grey ? 0xFF949494u : 0xFF00B1FFu) << state;
        // The bottom-left pixel stays fully transparent in every state.
        EXPECT_EQ (image.getPixelAt (1, 35).getAlpha(), 0) << state;
    }
}

TEST (CustomComboBox, HighlightedItemIsBlueFromEdgeToEdge)
{
    zov::CustomComboBox::LookAndFeel_CustomComboBox feel;
    juce::Image image (juce::Image::ARGB, 320, 34, true);
    juce::Graphics g (image);
    // The flags mark the item active and highlighted; the four points cover the left and right
    // edges and the top and bottom rows.
    feel.drawPopupMenuItem (g, {0, 0, 320, 34}, false, true, true, false, false, "English", {}, nullptr, nullptr);
    for (auto p :
         {juce::Point<int> (0, 17), juce::Point<int> (319, 17), juce::Point<int> (160, 1), juce::Point<int> (160, 33)})
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getARGB(), 0xFF00B1FFu);

    juce::Image plain (juce::Image::ARGB, 320, 34, true);
    juce::Graphics g2 (plain);
    // The same item without the highlight leaves the area near the corner transparent.
    feel.drawPopupMenuItem (g2, {0, 0, 320, 34}, false, true, false, false, false, "English", {}, nullptr, nullptr);
    EXPECT_EQ (plain.getPixelAt (2, 2).getAlpha(), 0);
}

TEST (CustomComboBox, PopupItemSizeTable)
{
    zov::CustomComboBox::LookAndFeel_CustomComboBox feel;
    juce::LookAndFeel_V4 toolkit;
    const auto font = feel.getPopupMenuFont();
    // Rounded up to whole pixels, matching the widths expected below.
    const int textWidth = (int) std::ceil (font.getStringWidthFloat ("Russian"));
    struct Row
    {
        bool separator;
        int standard, width, height;
    };
    int toolkitW = 0, toolkitH = 0;
    toolkit.getIdealPopupMenuItemSize ("Russian", false, 0, toolkitW, toolkitH);
    // A separator is 10 tall with no standard height and 3 tall with one. An item takes the
    // standard height and is 68 pixels wider than its text. With standard 0, an item takes the
    // toolkit's height plus 4, and twice that height as padding.
    const Row table[] = {{true, 0, 50, 10},
                         {true, 34, 50, 3},
                         {false, 34, textWidth + 68, 34},
                         {false, 0, textWidth + 2 * (toolkitH + 4), toolkitH + 4}};
    for (const auto& row : table)
    {
        int w = 0, h = 0;
        feel.getIdealPopupMenuItemSize ("Russian", row.separator, row.standard, w, h);
        EXPECT_EQ (w, row.width) << row.separator << " " << row.standard;
        EXPECT_EQ (h, row.height) << row.separator << " " << row.standard;
    }
}

TEST (CustomComboBox, OpenPopupHas34PixelItemsAndIsAtLeastAsWideAsTheBox)
{
    juce::Component page;
    zov::CustomComboBox box;
    box.addItemList ({"English", "Chinese (simplified)", "Russian"}, 1);
    box.setSelectedId (1, juce::dontSendNotification);
    page.addAndMakeVisible (box);
    box.setTopLeftPosition (10, 10);
    page.setSize (400, 200);
    UiDriver driver (page);

    const int before = juce::Desktop::getInstance().getNumComponents();
    box.showPopup();
    juce::Component* menu = nullptr;
    // The popup appears asynchronously, so the test polls up to 30 times at 10 ms each for a new
    // desktop component and takes the newest one.
    for (int i = 0; i < 30 && menu == nullptr; ++i)
    {
        UiDriver::pump (10);
        if (juce::Desktop::getInstance().getNumComponents() > before)
            menu = juce::Desktop::getInstance().getComponent (juce::Desktop::getInstance().getNumComponents() - 1);
    }
    ASSERT_NE (menu, nullptr);
    EXPECT_GE (menu->getWidth(), 316);
    int items = 0;
    for (auto* child : menu->getChildren())
    {
        // Only visible children at least 100 wide with a positive height count as items.
        if (child->getHeight() <= 0 || !child->isVisible() || child->getWidth() < 100)
            continue;
        EXPECT_EQ (child->getHeight(), 34);
        ++items;
    }
    EXPECT_EQ (items, 3);
    // Closes the menu and waits until the desktop holds only what it had before, so later tests
    // start without the menu.
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (
        qztest::DispatchMessagesUntil ([&] { return juce::Desktop::getInstance().getNumComponents() == before; }, 5000))
        << "the menu stays";
}
