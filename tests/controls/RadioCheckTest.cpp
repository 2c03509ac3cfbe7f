/*
 * Checks RadioButton and CustomCheckBox on a live page. It covers the grey ring when disabled, the
 * hover disc following the pointer, and exactly one change message per click even on a selected
 * button. It also covers the caption font fit rule and the check box filling its whole area when
 * ticked.
 */
#include "MessagePump.h"
#include "UiDriver.h"
#include <Controls/ControlSeams.h>
#include <Controls/RadioButton.h>

#include <gtest/gtest.h>

#include <cmath>

using qztest::UiDriver;

namespace
{
struct Page : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF161616)); }
};

// Counts change messages so the test can tell one broadcast per click from two.
struct CountingListener : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
} // namespace

TEST (RadioButton, DisabledShowsTheGreyRingWhateverItsState)
{
    for (bool toggled : {false, true})
    {
        Page page;
        zov::RadioButton radio ("1000 Hz");
        page.addAndMakeVisible (radio);
        radio.setBounds (0, 0, 110, 24);
        page.setSize (200, 60);
        radio.setToggleState (toggled, juce::dontSendNotification);
        radio.setEnabled (false);
        UiDriver driver (page);
        // The pointer rests on the disabled button, so hover must leave the grey ring as it is.
        driver.hover ({12, 12});
        const auto pixel = driver.snapshot().getPixelAt (12, 1);
        EXPECT_NEAR (pixel.getRed(), 0x48, 6);
        EXPECT_NEAR (pixel.getBlue(), 0x48, 6);
    }
}

TEST (RadioButton, HoverDiscFollowsThePointerAndEveryPressSendsOneChange)
{
    Page page;
    zov::RadioButton radio ("500 Hz");
    page.addAndMakeVisible (radio);
    radio.setBounds (0, 0, 110, 24);
    page.setSize (200, 60);
    CountingListener listener;
    radio.addChangeListener (&listener);
    UiDriver driver (page);

    driver.hover ({150, 50});
    const auto plain = driver.snapshot().getPixelAt (5, 12);
    driver.hover ({12, 12});
    EXPECT_TRUE (radio.IsHovered());
    EXPECT_NE (driver.snapshot().getPixelAt (5, 12).getARGB(), plain.getARGB());
    driver.hover ({150, 50});
    EXPECT_EQ (driver.snapshot().getPixelAt (5, 12).getARGB(), plain.getARGB());

    for (int press = 1; press <= 3; ++press) // the second and third land on a selected button
    {
        driver.click ({12, 12});
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return listener.count >= press; }, 5000));
        // Runs the messages posted so far, so a second message from the same click would be
        // counted before the check below.
        qztest::DispatchMessagesPostedSoFar(); // a second change would be posted with the first
        EXPECT_EQ (listener.count, press);
    }
    EXPECT_TRUE (radio.getToggleState());
    radio.removeChangeListener (&listener);
}

TEST (RadioButton, CaptionFontFitTable)
{
    const juce::String caption ("Polling rate of the mouse");
    auto width = [&] (int h)
    { return (int) std::ceil (zov::ControlSeams::GetInterfaceFont ((float) h).getStringWidthFloat (caption)); };
    ASSERT_GT (width (15), width (14));
    // The caption keeps 22 when it fits at 22 and drops to 14 when only 14 fits. One pixel short
    // of the width at 14, it comes back as 22.
    EXPECT_EQ (zov::RadioButton::LookAndFeel_RadioButton::FitCaptionHeight (caption, width (22)), 22.0f);
    EXPECT_EQ (zov::RadioButton::LookAndFeel_RadioButton::FitCaptionHeight (caption, width (14)), 14.0f);
    EXPECT_EQ (zov::RadioButton::LookAndFeel_RadioButton::FitCaptionHeight (caption, width (14) - 1), 22.0f);
}

TEST (CustomCheckBox, TogglesOnAClickAndFillsItsSize)
{
    Page page;
    zov::CustomCheckBox box;
    EXPECT_EQ (box.getWidth(), 22);
    page.addAndMakeVisible (box);
    box.setBounds (0, 0, 44, 44);
    page.setSize (100, 60);
    UiDriver driver (page);
    // The 44 by 44 box starts unticked with the page showing at its centre. Once ticked, both
    // (3,3) and (40,40) carry the fill, so the box is drawn at its set size, not at 22.
    EXPECT_EQ (driver.snapshot().getPixelAt (22, 22).getARGB(), 0xFF161616u);
    driver.click ({22, 22});
    EXPECT_TRUE (box.getToggleState());
    const auto shot = driver.snapshot();
    EXPECT_EQ (shot.getPixelAt (40, 40).getARGB(), 0xFF00B1FFu);
    EXPECT_EQ (shot.getPixelAt (3, 3).getARGB(), 0xFF00B1FFu);
}
