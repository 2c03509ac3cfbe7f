#include "BuildFolders.h"
#include "GalleryComponent.h"
#include "MessagePump.h"
#include "UiDriver.h"

#include <gtest/gtest.h>

namespace
{
// Share of pixels in an area that differ from the page background.
double paintedShare (const juce::Image& image, juce::Rectangle<int> area)
{
    int painted = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getARGB() != 0xFF161616)
                ++painted;
    return (double) painted / (double) area.getWidth() / (double) area.getHeight();
}
} // namespace

TEST (ControlGallery, ScreenshotShowsEveryControlAtItsSize)
{
    GalleryComponent gallery;
    qztest::UiDriver driver (gallery);
    qztest::DispatchMessagesPostedSoFar(); // what the controls posted as they were made runs first
    const auto shot = driver.snapshot();
    ASSERT_EQ (shot.getWidth(), GalleryComponent::pageWidth);
    ASSERT_EQ (shot.getHeight(), GalleryComponent::pageHeight);

    // Kept beside the tests for a person to look at.
    const auto out = juce::File (qztest::OutputFolder ("tests")).getChildFile ("control_gallery.png");
    out.deleteFile();
    juce::FileOutputStream stream (out);
    ASSERT_TRUE (stream.openedOk());
    juce::PNGImageFormat().writeImageToStream (shot, stream);

    EXPECT_EQ (gallery.primaryButton.getBounds(), juce::Rectangle<int> (20, 20, 154, 36));
    EXPECT_EQ (gallery.singleLine.getBounds().getWidth(), 316);
    EXPECT_EQ (gallery.combo.getBounds().getWidth(), 316);
    EXPECT_EQ (gallery.checkOn.getBounds().getWidth(), 22);

    // Solid controls cover their own area with paint of their own.
    juce::Component* solid[] = {&gallery.primaryButton, &gallery.secondaryButton, &gallery.inactiveButton,
                                &gallery.singleLine,    &gallery.combo,           &gallery.checkOn};
    for (auto* c : solid)
        EXPECT_GT (paintedShare (shot, c->getBounds()), 0.9) << c->getName();

    // Drawn controls leave background between their strokes but are never blank.
    juce::Component* drawn[] = {&gallery.backButton,     &gallery.tabs[0],      &gallery.shadowButtons[1],
                                &gallery.newMacroButton, &gallery.radios[1],    &gallery.checkOff,
                                &gallery.brightness,     &gallery.dpi,          &gallery.batteryBar,
                                &gallery.multiLine,      &gallery.twoLineLabel, &gallery.spinLabel,
                                &gallery.picker};
    for (auto* c : drawn)
        EXPECT_GT (paintedShare (shot, c->getBounds()), 0.02) << c->getBounds().toString();

    EXPECT_EQ (shot.getPixelAt (100, 22).getARGB(), 0xFF00B1FF); // primary button body
    EXPECT_EQ (shot.getPixelAt (440, 22).getARGB(), 0xFF484848); // inactive button body
}
