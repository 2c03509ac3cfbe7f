/*
 * Drives JUCE components through qztest::UiDriver: clicks, typed text and key presses must reach
 * them as input, and snapshot renders the root into an image.
 */
#include "UiDriver.h"

#include <gtest/gtest.h>

TEST (UiDriver, ClickReachesButtonThroughPeerAndSnapshotShowsIt)
{
    juce::Component root;
    juce::TextButton button ("Press");
    root.addAndMakeVisible (button);
    root.setSize (200, 100);
    button.setBounds (20, 20, 120, 40);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    qztest::UiDriver driver (root);
    driver.click (button);
    EXPECT_EQ (clicks, 1);

    // A click outside the button does nothing.
    driver.click ({ 180, 90 });
    EXPECT_EQ (clicks, 1);

    auto image = driver.snapshot();
    ASSERT_EQ (image.getWidth(), 200);
    // (30, 40) lies inside the button, so high red and low green show that its red was painted.
    auto inside = image.getPixelAt (30, 40);
    EXPECT_GT (inside.getRed(), 150);
    EXPECT_LT (inside.getGreen(), 100);
}

TEST (UiDriver, TypedTextReachesFocusedEditor)
{
    juce::Component root;
    juce::TextEditor editor;
    root.addAndMakeVisible (editor);
    root.setSize (200, 60);
    editor.setBounds (10, 10, 180, 30);

    qztest::UiDriver driver (root);
    driver.click (editor);
    editor.grabKeyboardFocus();
    driver.type ("dpi 800");
    EXPECT_EQ (editor.getText(), "dpi 800");
    driver.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    EXPECT_EQ (editor.getText(), "dpi 80");
}
