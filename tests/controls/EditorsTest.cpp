/*
 * Drives the editor-style controls through offscreen paints and a UiDriver page. It covers the
 * chamfered text box at several sizes, the scrollbar thumb colours under hover and press, the
 * two-line label with its disabled alpha, and the call-out shadow cached across calls. It also
 * covers the battery progress bar's fill path, text, fallback for missing pictures and repaint
 * behaviour. Pages paint a solid background so sampled pixels compare against one known colour,
 * and providers set for one test are reset before it ends.
 */
#include "MessagePump.h"
#include "Render.h"
#include "UiDriver.h"
#include <Common/Interface/InterfaceFont.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomTextEditor.h>
#include <Controls/ProgressBarLinear.h>

#include <gtest/gtest.h>

using qztest::render;
using qztest::UiDriver;
using zov::CustomTextEditor;

namespace
{
// Fills with one opaque colour so the transparent parts of the controls show a known value in
// snapshots.
struct Page : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF161616)); }
};
} // namespace

TEST (CustomTextEditor, ChamferedBoxFollowsTheSizeAfterRepaints)
{
    CustomTextEditor editor;
    // A new editor starts at 316 by 36 with a 26-pixel interface font, before anything sets its
    // bounds.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 316, 36));
    EXPECT_FLOAT_EQ (editor.getFont().getHeight(), 26.0f);
    EXPECT_EQ (editor.getFont().getTypefacePtr()->getName(), zov::sarvik::GetInterfaceTypefaceName());
    EXPECT_EQ (editor.getJustificationType().getFlags(), 33);

    // The sizes include the default, a larger box and one smaller than the default, so the outline
    // must follow both growing and shrinking.
    for (auto size : {juce::Point<int> (316, 36), juce::Point<int> (400, 80), juce::Point<int> (120, 30)})
    {
        editor.setSize (size.x, size.y);
        // The first paint at a new size is discarded. Checking the second shows that a repaint at
        // an unchanged size still draws the box at that size.
        render (editor);
        const auto image = render (editor);
        const int w = size.x, h = size.y;
        EXPECT_EQ (image.getPixelAt (1, h / 2 - 4).getARGB(), 0xFF004F6Cu) << w; // left outline
        EXPECT_EQ (image.getPixelAt (w - 2, h / 2).getARGB(), 0xFF004F6Cu) << w; // right outline
        EXPECT_EQ (image.getPixelAt (w / 2, h - 2).getARGB(), 0xFF004F6Cu) << w; // bottom outline
        EXPECT_EQ (image.getPixelAt (w - 8, h / 2).getARGB(), 0xFF13191Cu) << w; // fill
        EXPECT_EQ (image.getPixelAt (1, h - 1).getAlpha(), 0) << w;              // the cut corner
    }
}

TEST (LookAndFeel_Scrollbar, ThumbColoursFollowThePointer)
{
    Page page;
    CustomTextEditor editor;
    editor.setMultiLine (true);
    juce::String text;
    // Forty lines overflow the 120-pixel-high editor, so its viewport has to show the vertical
    // bar.
    for (int i = 0; i < 40; ++i)
        text << "line " << i << "\n";
    editor.setText (text);
    page.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 300, 120);
    page.setSize (320, 140);
    UiDriver driver (page);

    juce::ScrollBar* bar = nullptr;
    for (auto* child : editor.getChildren())
        if (auto* viewport = dynamic_cast<juce::Viewport*> (child))
            bar = &viewport->getVerticalScrollBar();
    ASSERT_NE (bar, nullptr);
    ASSERT_TRUE (bar->isVisible());
    EXPECT_EQ (bar->getWidth(), 3);
    // These are the bar's bounds in page coordinates. Scrolled to zero, the thumb sits at the top,
    // so 3 pixels below the top is on the thumb and 2 above the bottom is on the track.
    const auto area = page.getLocalArea (bar, bar->getLocalBounds());
    const juce::Point<int> onThumb (area.getCentreX(), area.getY() + 3);
    const juce::Point<int> onTrack (area.getCentreX(), area.getBottom() - 2);

    // Parking the pointer at (310,130), outside the 300 by 120 editor, gives the resting colours.
    driver.hover ({310, 130});
    auto shot = driver.snapshot();
    EXPECT_EQ (shot.getPixelAt (onThumb.x, onThumb.y).getARGB(), 0xFF00B1FFu);
    EXPECT_EQ (shot.getPixelAt (onTrack.x, onTrack.y).getARGB(), 0xFF212121u);
    driver.press (onThumb);
    EXPECT_EQ (driver.snapshot().getPixelAt (onThumb.x, onThumb.y).getARGB(), 0xFF006A99u);
    driver.release (onThumb);

    // The hover shade, drawn the way the bar draws itself while the pointer is over it.
    zov::LookAndFeel_Scrollbar feel;
    juce::Image image (juce::Image::ARGB, 3, 100, true);
    juce::Graphics g (image);
    // The arguments mean a vertical bar, a thumb from 10 to 40, the pointer over it and the button
    // up. So y 20 falls on the thumb and y 60 on the track.
    feel.drawScrollbar (g, *bar, 0, 0, 3, 100, true, 10, 30, true, false);
    EXPECT_EQ (image.getPixelAt (1, 20).getARGB(), 0xFF008DCCu);
    EXPECT_EQ (image.getPixelAt (1, 60).getARGB(), 0xFF212121u);
}

TEST (MultilineLabelLookAndFeel, AtMostTwoLinesAndHalfAlphaWhenDisabled)
{
    zov::MultilineLabelLookAndFeel feel;
    juce::Label label;
    label.setLookAndFeel (&feel);
    label.setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
    label.setJustificationType (juce::Justification::topLeft);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setBorderSize ({});
    // The text needs more than two lines at 150 pixels wide, so rows 36 to 63 stay clear only if
    // the third line is dropped.
    label.setText ("one two three four five six seven eight nine ten eleven twelve thirteen fourteen",
                   juce::dontSendNotification);
    label.setSize (150, 64);

    // Returns the highest alpha in rows top to bottom-1 across the full width; 0 means nothing was
    // drawn there.
    auto strongestAlpha = [] (const juce::Image& image, int top, int bottom)
    {
        int best = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());
        return best;
    };
    auto image = render (label);
    EXPECT_GT (strongestAlpha (image, 0, 32), 200);
    EXPECT_EQ (strongestAlpha (image, 36, 64), 0); // no third line

    label.setEnabled (false);
    image = render (label);
    // Disabled text is drawn at about half alpha: 127 of 255, within 3.
    EXPECT_NEAR (strongestAlpha (image, 0, 32), 127, 3);
    label.setLookAndFeel (nullptr);
}

TEST (LookAndFeel_CallOutBox, ShadowDrawnOnceThenCopied)
{
    zov::LookAndFeel_CallOutBox feel;
    juce::Label content ({}, "content");
    content.setSize (100, 80);
    // The box gives the target image its size. The 100 by 80 rectangle at (20,20) is the outline
    // whose shadow gets cached.
    juce::CallOutBox box (content, {0, 0, 10, 10}, nullptr);
    juce::Path outline;
    outline.addRectangle (20.0f, 20.0f, 100.0f, 80.0f);
    juce::Image cached;
    juce::Image target (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (target);
        feel.drawCallOutBoxBackground (box, g, outline, cached);
    }
    ASSERT_TRUE (cached.isValid());
    const auto* pixels = cached.getPixelData();
    {
        juce::Graphics g (target);
        feel.drawCallOutBoxBackground (box, g, outline, cached);
    }
    // The same pixel buffer after the second call shows the cached image was reused, not drawn
    // again.
    EXPECT_EQ (cached.getPixelData(), pixels);
    // Only the shadow: black, never the box colour, and nothing outside its blur.
    const auto inside = cached.getPixelAt (70, 60);
    // (70,60) lies inside the outline, where the cache holds black at about 70 percent alpha;
    // (1,1), outside the blur, is clear.
    EXPECT_NEAR (inside.getAlpha(), 179, 3);
    EXPECT_EQ (inside.getRed(), 0);
    EXPECT_EQ (cached.getPixelAt (1, 1).getAlpha(), 0);
}

TEST (ProgressBarLinear, FillPathTable)
{
    struct Row
    {
        float total;
        double p;
        juce::Rectangle<float> bounds; // empty for no fill
    };
    // Fill width is p times total, starting at x 10 and y 4: 0.02 gives 7.5, 0.57 gives 213.75 and
    // 1.0 gives 375. Below 10 pixels the height equals the width (7.5 at 0.02). From 0.05, where
    // the width is 18.75, the height is the full 10. A p of 0 gives an empty path.
    const Row table[] = {{375.0f, 0.0, {}},
                         {375.0f, 0.02, {10.0f, 4.0f, 7.5f, 7.5f}},
                         {375.0f, 0.05, {10.0f, 4.0f, 18.75f, 10.0f}},
                         {375.0f, 0.57, {10.0f, 4.0f, 213.75f, 10.0f}},
                         {375.0f, 1.0, {10.0f, 4.0f, 375.0f, 10.0f}}};
    for (const auto& row : table)
    {
        const auto path = zov::ProgressBarLinear::MakeBatteryFillPath (row.total, row.p);
        if (row.bounds.isEmpty())
        {
            EXPECT_TRUE (path.isEmpty());
            continue;
        }
        const auto b = path.getBounds();
        EXPECT_NEAR (b.getX(), row.bounds.getX(), 0.01f) << row.p;
        EXPECT_NEAR (b.getY(), row.bounds.getY(), 0.01f) << row.p;
        EXPECT_NEAR (b.getWidth(), row.bounds.getWidth(), 0.01f) << row.p;
        EXPECT_NEAR (b.getHeight(), row.bounds.getHeight(), 0.01f) << row.p;
    }

    // 0.02: the triangle (10,4), (17.5,4), (17.5,11.5).
    const auto small = zov::ProgressBarLinear::MakeBatteryFillPath (375.0f, 0.02);
    // The triangle is bounded by y ≤ x − 6, the diagonal through (10,4). (17,10) meets that bound,
    // while (12,10) lies below the line and outside.
    EXPECT_TRUE (small.contains (17.0f, 10.0f));
    EXPECT_FALSE (small.contains (12.0f, 10.0f));
    // 0.05: the bottom edge starts at x 20.
    const auto band = zov::ProgressBarLinear::MakeBatteryFillPath (375.0f, 0.05);
    EXPECT_TRUE (band.contains (21.0f, 13.5f));
    EXPECT_FALSE (band.contains (19.0f, 13.5f));
    // 1.0: cut along the diagonal from (375, 4).
    const auto full = zov::ProgressBarLinear::MakeBatteryFillPath (375.0f, 1.0);
    EXPECT_TRUE (full.contains (376.0f, 8.0f));
    EXPECT_FALSE (full.contains (384.0f, 5.0f));

    EXPECT_EQ (zov::ProgressBarLinear::FormatPercent (0.57), "57%");
    EXPECT_EQ (zov::ProgressBarLinear::FormatPercent (0.0), "0%");
    EXPECT_EQ (zov::ProgressBarLinear::FormatPercent (1.0), "100%");
}

TEST (ProgressBarLinear, DrawsFrameFillAndTextAndSurvivesMissingPictures)
{
    // A quarter past half of the bar is filled, so x 100 is inside the fill and x 300 is past it.
    zov::ProgressBarLinear bar (0.57);
    bar.setSize (427, 21);
    const auto image = render (bar);
    EXPECT_EQ (image.getPixelAt (100, 9).getARGB(), 0xFF00A8F1u); // plain blue fill
    EXPECT_GT (image.getPixelAt (300, 0).getAlpha(), 150);        // frame top line
    EXPECT_EQ (image.getPixelAt (300, 9).getAlpha(), 0);          // past the fill, frame clear
    // The text starts 12 pixels right of the frame: nothing drawn between frame and 387.
    for (int x = 376; x < 387; ++x)
        for (int y = 0; y < 18; ++y)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
    // Counts the drawn pixels from 387 to the right edge; more than ten means the percent text was
    // painted.
    int textPixels = 0;
    for (int x = 387; x < 427; ++x)
        for (int y = 0; y < 18; ++y)
            textPixels += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (textPixels, 10);
    EXPECT_FALSE (bar.isOpaque()) << "the page shows around the slanted frame";

    // A provider that returns only invalid images is active while the bar is built. It is reset
    // before the bar is sized and painted, so the frameless result shows the pictures are taken at
    // construction and a missing one is skipped.
    zov::ControlPictures::SetProvider ([] (zov::PictureId) { return juce::Image(); });
    zov::ProgressBarLinear bare (0.57);
    zov::ControlPictures::SetProvider ({});
    bare.setSize (427, 21);
    const auto plain = render (bare);
    EXPECT_EQ (plain.getPixelAt (300, 0).getAlpha(), 0);          // no frame
    EXPECT_EQ (plain.getPixelAt (100, 9).getARGB(), 0xFF00A8F1u); // the fill still shows
}

TEST (ProgressBarLinear, PaintsOnlyWhenItsValueChanges)
{
    struct CountingBar : zov::ProgressBarLinear
    {
        using zov::ProgressBarLinear::ProgressBarLinear;
        void paint (juce::Graphics& g) override
        {
            ++paints;
            zov::ProgressBarLinear::paint (g);
        }
        int paints = 0;
    };
    Page page;
    page.setSize (500, 60);
    CountingBar bar (1.0); // a full bar: the toolkit's bar repainted a full one on every tick
    bar.setBounds (20, 20, 427, 21);
    page.addAndMakeVisible (bar);
    // Putting the page on the desktop gives it a real peer, so repaint requests turn into paint
    // calls the counter can see.
    page.addToDesktop (0);
    page.setVisible (true);
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return bar.paints > 0; }, 5000)) << "shown once";

    struct Step
    {
        double set;
        bool paints;
        double shown;
    };
    // Values at or below 0 show 0 and values above 1 show 1. So -0.5 paints once down to 0, the 0
    // after it paints nothing, and 7.0 paints once up to 1.
    const Step steps[] = {{1.0, false, 1.0}, {0.42, true, 0.42}, {0.42, false, 0.42},
                          {-0.5, true, 0.0}, {0.0, false, 0.0},  {7.0, true, 1.0}};
    for (const auto& step : steps)
    {
        // The count is reset before each step so it covers only paints caused by this SetProgress.
        bar.paints = 0;
        bar.SetProgress (step.set);
        if (step.paints)
        {
            EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return bar.paints > 0; }, 5000)) << step.set;
        }
        else
        {
            UiDriver::pump (300); // a period: a repaint asked for would come in it
        }
        EXPECT_EQ (bar.paints > 0, step.paints) << step.set;
        EXPECT_EQ (bar.GetProgress(), step.shown) << step.set;
    }
    bar.paints = 0;
    UiDriver::pump (500); // a period: nothing may paint in it
    EXPECT_EQ (bar.paints, 0) << "nothing paints while the value stays";
    EXPECT_EQ (zov::ProgressBarLinear::FormatPercent (bar.GetProgress()), "100%");
    page.removeFromDesktop();
}
