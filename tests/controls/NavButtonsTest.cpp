/*
 * Paints the navigation buttons offscreen and checks them. It covers the back button's width from
 * its title font and its single arrow after a resize, and the shadow button's group centring and
 * bottom-left glow. It also covers the image-label button's empty state and best width, and the
 * tab button's caption colour, underline and disabled alpha. Layout numbers come from a
 * ControlSeams provider that tests set and then reset.
 */
#include "Render.h"
#include "UiDriver.h"
#include <Controls/CategoryTabButton.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>
#include <Controls/ImageLabelButtons.h>
#include <Controls/PreviousPageButton.h>

#include <gtest/gtest.h>

#include <cmath>

using qztest::render;

namespace
{
// True for a mostly opaque pixel within 7 per channel of 0x00A8F1.
bool isTitleBlue (juce::Colour c)
{
    return c.getAlpha() > 200 && std::abs (c.getRed() - 0x00) < 8 && std::abs (c.getGreen() - 0xA8) < 8 &&
           std::abs (c.getBlue() - 0xF1) < 8;
}
} // namespace

TEST (PreviousPageButton, BestWidthIsTheTitleInItsFontPlus28)
{
    zov::PreviousPageButton button ("Mouse lighting");
    button.setSize (100, 48);
    const auto at48 = zov::ControlSeams::GetInterfaceFont (48.0f).getStringWidthFloat ("Mouse lighting");
    // The best width is the title's width at 48 pixels, rounded up, plus 28, whatever width the
    // button was given.
    EXPECT_EQ (button.GetBestWidth(), (int) std::ceil (at48) + 28);

    // With Lighting/TitleFontSize reported as 40, the same button's best width follows at once, so
    // the size is not fixed when the button is built.
    zov::ControlSeams::SetLayoutNumberProvider (
        [] (const juce::String& section, const juce::String& key, int fallback)
        { return section == "Lighting" && key == "TitleFontSize" ? 40 : fallback; });
    const auto at40 = zov::ControlSeams::GetInterfaceFont (40.0f).getStringWidthFloat ("Mouse lighting");
    EXPECT_EQ (button.GetBestWidth(), (int) std::ceil (at40) + 28);
    zov::ControlSeams::SetLayoutNumberProvider ({});
}

TEST (PreviousPageButton, OneArrowCentredOnTheCurrentHeight)
{
    zov::PreviousPageButton button ("Setting");
    button.setSize (200, 48);
    for (int i = 0; i < 3; ++i)
        render (button);
    button.setSize (200, 80);
    render (button);
    const auto image = render (button);
    // At height 80 the arrow is centred on y 40. y 24, the centre at height 48, must be clear, so
    // nothing from the earlier paints remains.
    EXPECT_TRUE (isTitleBlue (image.getPixelAt (3, 40)));
    EXPECT_EQ (image.getPixelAt (3, 24).getAlpha(), 0);
    // Only one chevron in the arrow's column: blue rows lie within its 22-pixel height.
    int first = -1, last = -1;
    for (int y = 0; y < 80; ++y)
        if (image.getPixelAt (13, y).getAlpha() > 0)
        {
            if (first < 0)
                first = y;
            last = y;
        }
    // The 22-pixel chevron spans 29 to 51 around 40. The bounds 27 and 53 leave two pixels each
    // side and would still catch a second arrow.
    EXPECT_GE (first, 40 - 13);
    EXPECT_LE (last, 40 + 13);
}

TEST (ShadowImageLabelButton, GroupCentringAndGlowAtTheBottomLeft)
{
    struct Row
    {
        int width, label, image;
        bool hasImage, hasLabel;
        int expected;
    };
    // GroupX centres image and label with no gap between them. Both give (300 − 124) / 2 = 88, the
    // image alone (300 − 24) / 2 = 138 and the label alone (300 − 100) / 2 = 100. A group of 144
    // in a width of 100 is pinned to 0.
    const Row table[] = {{300, 100, 24, true, true, 88},
                         {300, 100, 24, true, false, 138},
                         {300, 100, 24, false, true, 100},
                         {100, 120, 24, true, true, 0}};
    for (const auto& r : table)
        EXPECT_EQ (zov::ShadowImageLabelButton::GroupX (r.width, r.label, r.image, r.hasImage, r.hasLabel), r.expected);

    zov::ShadowImageLabelButton button ("Mouse", 0);
    button.setSize (500, 60);
    const auto image = render (button);
    // The glow sits at the left, aligned to the bottom, and is narrower than 400 pixels; the
    // top-left stays clear.
    EXPECT_GT (image.getPixelAt (5, 59).getAlpha(), 0);   // glow bottom-aligned at x 0
    EXPECT_EQ (image.getPixelAt (400, 59).getAlpha(), 0); // nothing beyond the glow's width
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (ImageLabelButton, WithoutAnImageDrawsNothing)
{
    zov::ImageLabelButton button ("New Macro");
    button.SetTextColours (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    button.setSize (200, 32);
    // With no image set, the button draws nothing at all, not even its text, and its best width is
    // 0.
    EXPECT_EQ (button.GetBestWidth(), 0);
    const auto image = render (button);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0);

    const auto icon = zov::ControlPictures::Get (zov::PictureId::AddIcon);
    button.setImages (false, false, false, icon, 1.0f, {}, icon, 1.0f, {}, icon, 1.0f, {});
    const auto font = juce::Font (14.0f);
    // Once images are set, the best width is 24 for the icon, plus the text width in a default
    // 14-pixel font rounded up, plus 18.
    EXPECT_EQ (button.GetBestWidth(), 24 + (int) std::ceil (font.getStringWidthFloat ("New Macro")) + 18);
}

TEST (CategoryTabButton, CaptionColourUnderlineAndAlphaTable)
{
    struct Row
    {
        bool toggled, hovered, enabled;
        juce::uint32 caption;
        bool underline;
    };
    // The caption colour follows only the toggle state. Hover adds the underline without changing
    // the colour, and a disabled parent keeps the colours but halves the alpha.
    const Row table[] = {{false, false, true, 0xFF646464, false},
                         {true, false, true, 0xFF00B1FF, true},
                         {false, true, true, 0xFF646464, true},
                         {true, false, false, 0xFF00B1FF, true}};
    for (const auto& row : table)
    {
        juce::Component parent;
        zov::CategoryTabButton tab ("Command");
        parent.addAndMakeVisible (tab);
        tab.SetFont (zov::ControlSeams::GetInterfaceFont (32.0f));
        tab.setBounds (0, 0, 200, 46);
        tab.setToggleState (row.toggled, juce::dontSendNotification);
        if (row.hovered)
            tab.setState (juce::Button::buttonOver);
        parent.setEnabled (row.enabled);

        const auto image = render (tab);
        const int alpha = row.enabled ? 255 : 127;
        // The most opaque caption pixel carries the caption colour at the state's alpha.
        juce::Colour strongest;
        for (int y = 0; y < 38; ++y)
            for (int x = 0; x < 200; ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);
        // The most opaque caption pixel is taken as the full caption colour, so alpha 255 or 127
        // is expected within 2.
        EXPECT_NEAR (strongest.getAlpha(), alpha, 2);
        EXPECT_NEAR (strongest.getRed(), juce::Colour (row.caption).getRed(), 3);
        EXPECT_NEAR (strongest.getBlue(), juce::Colour (row.caption).getBlue(), 3);

        // The underline is sampled at y 42 in the middle, below the caption rows 0 to 37 scanned
        // above.
        const auto line = image.getPixelAt (100, 42);
        if (row.underline)
        {
            EXPECT_NEAR (line.getAlpha(), alpha, 3);
            EXPECT_NEAR (line.getBlue(), 0xFF, 3);
        }
        else
            EXPECT_EQ (line.getAlpha(), 0);
    }
}
