/*
 * Checks the spin text editor two ways: a table drives the stepping function directly, and a host
 * component puts a spin label on screen for a UI driver to click and type into. The host counts
 * the label's text-change callbacks, which separates an arrow step that only changes the editor
 * from a value the label commits.
 */
#include "UiDriver.h"
#include <Controls/SpinTextEditor.h>

#include <gtest/gtest.h>

#include <cmath>

using qztest::UiDriver;

TEST (SpinTextEditor, SteppingTable)
{
    // The default range shows only through its rows: "0.5" up gives "0.51", a step of one
    // hundredth written with two decimals.
    const zov::SpinRange unit;
    const zov::SpinRange dpi{100.0, 16000.0, 100.0, 0};
    struct Row
    {
        const zov::SpinRange& range;
        const char* text;
        bool up;
        const char* expected;
    };
    // Empty or unparsable text steps as zero, and down from zero stays "0.00"; "16000" up and
    // "100" down stay at the dpi range's ends; "1250" up gives "1350", adding the step rather than
    // snapping to the grid.
    const Row table[] = {{unit, "0.5", true, "0.51"}, {unit, "0.995", true, "1.00"}, {unit, "0", false, "0.00"},
                         {unit, "", true, "0.01"},    {unit, "abc", false, "0.00"},  {dpi, "16000", true, "16000"},
                         {dpi, "100", false, "100"},  {dpi, "1250", true, "1350"},   {dpi, "20000", false, "19900"},
                         {dpi, "30", true, "130"}};
    for (const auto& row : table)
        EXPECT_EQ (zov::StepSpinText (row.text, row.up, row.range), row.expected) << row.text;
}

namespace
{
struct LabelHost : juce::Component
{
    LabelHost()
    {
        label.SetRange (100.0, 16000.0, 100.0);
        // Opens on a single click; the third argument keeps edits when focus is lost.
        label.setEditable (true, false, false);
        label.setText ("1000", juce::dontSendNotification);
        label.onTextChange = [this] { ++commits; };
        addAndMakeVisible (label);
        label.setBounds (20, 20, 80, 24);
        setSize (200, 80);
    }

    // Null while the label is not being edited.
    zov::SpinTextEditor* editor() { return dynamic_cast<zov::SpinTextEditor*> (label.getCurrentTextEditor()); }

    zov::SpinTextEditorLabel label;
    int commits = 0;
};
} // namespace

TEST (SpinTextEditor, ReturnAfterAnArrowClickCommitsTheSteppedValue)
{
    LabelHost host;
    UiDriver driver (host);

    driver.click (host.label);
    ASSERT_NE (host.editor(), nullptr);
    driver.click (host.editor()->GetUpButton());
    ASSERT_NE (host.editor(), nullptr);
    EXPECT_EQ (host.editor()->getText(), "1100");
    EXPECT_TRUE (host.label.isBeingEdited());
    EXPECT_EQ (host.label.getText(), "1000"); // arrows change only the editor

    driver.key (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_FALSE (host.label.isBeingEdited());
    EXPECT_EQ (host.label.getText(), "1100");
    EXPECT_EQ (host.commits, 1);

    // Escape throws an arrow step away.
    driver.click (host.label);
    ASSERT_NE (host.editor(), nullptr);
    driver.click (host.editor()->GetDownButton());
    ASSERT_NE (host.editor(), nullptr);
    EXPECT_EQ (host.editor()->getText(), "1000");
    driver.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (host.label.isBeingEdited());
    EXPECT_EQ (host.label.getText(), "1100");
    EXPECT_EQ (host.commits, 1);
}

TEST (SpinTextEditor, EditorGrowsPastANarrowLabelForALongText)
{
    for (auto [text, grows] : {std::pair<const char*, bool>{"1234567890123", true}, {"1", false}})
    {
        LabelHost host;
        host.label.setBounds (20, 20, 40, 24);
        host.label.setText (text, juce::dontSendNotification);
        UiDriver driver (host);
        driver.click (host.label);
        auto* editor = host.editor();
        ASSERT_NE (editor, nullptr);
        // For "1" this is under 40, so the editor keeps the label's width.
        const int needed =
            editor->getBorder().getLeftAndRight() + (int) std::ceil (editor->getFont().getStringWidthFloat (text));
        EXPECT_EQ (editor->getWidth(), grows ? needed : 40) << text;
        driver.key (juce::KeyPress (juce::KeyPress::escapeKey));
    }
}
