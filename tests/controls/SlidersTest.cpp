/*
 * Exercises DPISlider's five stages, stored in hundreds of DPI. Levels from the mouse are clamped
 * to 1–160, sorted and spread into strictly rising values. Typed label edits are filtered to
 * digits and fitted between their neighbours before onLevelsChanged reports all five. The track,
 * thumb and labels are checked in snapshots, and BrightnessSlider is checked for whole values from
 * 0 to 100.
 */
#include "UiDriver.h"
#include <Controls/BrightnessSlider.h>
#include <Controls/ControlSeams.h>
#include <Controls/DPISlider.h>

#include <gtest/gtest.h>

using qztest::UiDriver;

namespace
{
// Holds a DPISlider and records each onLevelsChanged call along with the five levels it reported.
struct DpiPage : juce::Component
{
    DpiPage()
    {
        slider.setSliderStyle (juce::Slider::LinearHorizontal);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.onLevelsChanged = [this] (const juce::uint8* l)
        {
            ++calls;
            reported.assign (l, l + 5);
        };
        addAndMakeVisible (slider);
        slider.setBounds (0, 0, 424, 80);
        setSize (424, 100);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF161616)); }

    zov::DPISlider slider{zov::ControlSeams::GetInterfaceFont (14.0f)};
    int calls = 0;
    std::vector<juce::uint8> reported;
};

// Types into a stage's label the way a user does: click, replace the text, Return.
void typeIntoStage (UiDriver& driver, DpiPage& page, int stage, const juce::String& text)
{
    auto& label = page.slider.GetValueLabel (stage);
    driver.click (qztest::CentreIn (page, label));
    ASSERT_TRUE (label.isBeingEdited());
    driver.key (juce::KeyPress (juce::KeyPress::backspaceKey)); // the whole text starts selected
    driver.type (text);
    driver.key (juce::KeyPress (juce::KeyPress::returnKey));
    // After Return the editor must be closed, so the typed value was committed.
    ASSERT_FALSE (label.isBeingEdited());
}
} // namespace

TEST (DPISlider, RuleTableThroughRealLabelEdits)
{
    struct Row
    {
        std::array<juce::uint8, 5> start;
        int stage;
        const char* typed;
        const char* shown;
        int calls; // 0: nothing accepted, nothing to write
    };
    const std::array<juce::uint8, 5> usual{4, 8, 16, 32, 76};
    // The usual levels are 400, 800, 1600, 3200 and 7600. Typed values are taken in hundreds (2550
    // shows 2500), kept within 100–16000, and pushed one hundred inside their neighbours. So 800
    // at stage 2 becomes 900 and 4000 becomes 3100.
    const Row table[] = {
        {usual, 2, "2550", "2500", 1},
        {usual, 2, "900", "900", 1},
        {usual, 2, "800", "900", 1},
        {usual, 2, "4000", "3100", 1},
        {usual, 0, "50", "100", 1},
        {usual, 4, "99999", "16000", 1},
        {usual, 4, "1000", "3300", 1},
        // Numbers too long for an int clamp to the top like any other large value.
        {usual, 4, "2147483648", "16000", 1},
        {usual, 4, "4294967296", "16000", 1},
        {usual, 2, "99999999999999999999", "3100", 1},
        // No number at all (emptied, or only characters the field refuses): the stored value
        // comes back and nothing is written.
        {usual, 0, "", "400", 0},
        {usual, 1, "abc", "800", 0},
        // Levels from the mouse out of order are shown sorted; a typed value is kept between
        // the neighbours it has on screen.
        {{50, 40, 30, 20, 10}, 2, "3500", "3500", 1},
        {{8, 0, 16, 32, 76}, 0, "500", "500", 1},
        {{4, 1, 16, 32, 76}, 0, "300", "300", 1},
        {{4, 8, 16, 160, 160}, 4, "15500", "16000", 1},
        {{0, 200, 255, 3, 1}, 0, "500", "100", 1},
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.stage) + " " + row.typed);
        DpiPage page;
        auto& s = row.start;
        page.slider.SetDPILevels (s[0], s[1], s[2], s[3], s[4]);
        const auto before = page.slider.GetDPILevels();
        UiDriver driver (page);
        typeIntoStage (driver, page, row.stage, row.typed);

        EXPECT_EQ (page.slider.GetValueLabel (row.stage).getText(), row.shown);
        EXPECT_EQ (page.calls, row.calls);
        const auto& levels = page.slider.GetDPILevels();
        // After each edit, the label's text equals the stored level times 100.
        EXPECT_EQ (levels[(size_t) row.stage] * 100, juce::String (row.shown).getIntValue());
        // Rejected input leaves all five levels as they were and never calls the callback.
        if (row.calls == 0)
        {
            EXPECT_EQ (levels, before);
            continue;
        }
        ASSERT_EQ (page.reported.size(), 5u);
        EXPECT_EQ (std::vector<juce::uint8> (levels.begin(), levels.end()), page.reported);
        // Whatever was typed, the result stays within 1–160 and rises strictly.
        for (size_t i = 0; i < levels.size(); ++i)
        {
            EXPECT_GE (levels[i], 1);
            EXPECT_LE (levels[i], 160);
            if (i > 0)
            {
                EXPECT_LT (levels[i - 1], levels[i]) << "stages keep rising";
            }
        }
    }
}

TEST (DPISlider, LevelsFromTheMouseAreOrderedOnceAndShownAsDpi)
{
    struct Row
    {
        std::array<juce::uint8, 5> given, shown;
        bool changed;
    };
    // For {0,200,255,3,1}: clamping gives {1,160,160,3,1} and sorting gives {1,1,3,160,160}. Low
    // duplicates then move up and high ones down, giving {1,2,3,159,160}. Five 8s become 8 to 12,
    // and five 160s become 156 to 160.
    const Row table[] = {
        {{4, 8, 16, 32, 76}, {4, 8, 16, 32, 76}, false},  {{50, 40, 30, 20, 10}, {10, 20, 30, 40, 50}, true},
        {{0, 200, 255, 3, 1}, {1, 2, 3, 159, 160}, true}, {{0, 200, 16, 32, 255}, {1, 16, 32, 159, 160}, true},
        {{8, 8, 8, 8, 8}, {8, 9, 10, 11, 12}, true},      {{160, 160, 160, 160, 160}, {156, 157, 158, 159, 160}, true},
        {{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, true},
    };
    for (const auto& row : table)
    {
        auto levels = row.given;
        EXPECT_EQ (zov::OrderDpiLevels (levels), row.changed);
        EXPECT_EQ (levels, row.shown);
        auto again = levels;
        // A second pass over ordered levels reports no change, so ordering twice is the same as
        // once.
        EXPECT_FALSE (zov::OrderDpiLevels (again)) << "ordered levels stay as they are";

        zov::DPISlider slider (zov::ControlSeams::GetInterfaceFont (14.0f));
        const auto& g = row.given;
        // SetDPILevels applies the same ordering, and each label then shows its level times 100.
        slider.SetDPILevels (g[0], g[1], g[2], g[3], g[4]);
        EXPECT_EQ (slider.GetDPILevels(), row.shown);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (slider.GetValueLabel (i).getText(), juce::String (row.shown[(size_t) i] * 100));
    }
}

TEST (DPISlider, OnlyDigitsReachTheValueLabel)
{
    DpiPage page;
    page.slider.SetDPILevels (4, 8, 16, 32, 76);
    UiDriver driver (page);
    auto& label = page.slider.GetValueLabel (1);
    driver.click (qztest::CentreIn (page, label));
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    driver.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    // Letters and the minus sign are dropped as they are typed, leaving only the digits 1 and 2.
    driver.type ("a1-2b");
    ASSERT_NE (label.getCurrentTextEditor(), nullptr);
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "12");
    label.getCurrentTextEditor()->selectAll();
    label.getCurrentTextEditor()->insertTextAtCaret ("x9,0 0"); // pasting goes through the same filter
    EXPECT_EQ (label.getCurrentTextEditor()->getText(), "900");
    // Escape abandons the edit, so nothing is committed.
    driver.key (juce::KeyPress (juce::KeyPress::escapeKey));
}

TEST (DPISlider, LabelsUnderTheTicksTrackSplitAtTheThumbDragPictureWhilePressed)
{
    DpiPage page;
    page.slider.SetDPILevels (4, 8, 16, 32, 76);
    UiDriver driver (page);
    // The pointer is moved below the slider so no hover state colours the snapshots.
    driver.hover ({400, 95});

    for (int stage : {0, 4})
    {
        page.slider.setValue (stage, juce::dontSendNotification);
        const int p = (int) page.slider.getPositionOfValue (stage);
        const auto shot = driver.snapshot();
        // At stage 0 the track just right of the thumb holds one colour, and at stage 4 the track
        // just left of it holds another, so the track is split at the thumb.
        if (stage == 0)
            EXPECT_EQ (shot.getPixelAt (p + 5, 34).getARGB(), 0xFF484848u);
        else
            EXPECT_EQ (shot.getPixelAt (p - 5, 34).getARGB(), 0xFFFFFFFFu);
        EXPECT_EQ (shot.getPixelAt (p, 30).getARGB(), 0xFF00B1FFu); // the plain thumb
    }

    // Label i stands centred under tick i.
    const int left = (int) page.slider.getPositionOfValue (0);
    const int width = (int) page.slider.getPositionOfValue (4) - left;
    for (int i = 0; i < 5; ++i)
    {
        // Tick i lies i quarters of the way from the stage-0 position to the stage-4 one. With
        // left 10 and width 400, tick 1 gives (int) 109 + 1 = 110.
        const int tickCentre = (int) (i * 0.25 * width + left - 1) + 1;
        EXPECT_NEAR (page.slider.GetValueLabel (i).getBounds().getCentreX(), tickCentre, 1);
        // All five labels share row 55 below the track.
        EXPECT_EQ (page.slider.GetValueLabel (i).getY(), 55);
    }

    page.slider.setValue (2, juce::dontSendNotification);
    const int p = (int) page.slider.getPositionOfValue (2);
    const auto before = driver.snapshot().getPixelAt (p + 4, 30);
    // Pressing the thumb swaps in the drag picture and changes the pixels beside it. Releasing
    // restores them, and the value stays at 2.
    driver.press ({p, 35});
    EXPECT_NE (driver.snapshot().getPixelAt (p + 4, 30).getARGB(), before.getARGB());
    driver.release ({p, 35});
    EXPECT_EQ (driver.snapshot().getPixelAt (p + 4, 30).getARGB(), before.getARGB());
    EXPECT_EQ (page.slider.getValue(), 2.0);
}

TEST (BrightnessSlider, WholeValuesFrom0To100)
{
    zov::BrightnessSlider slider;
    // Values are made whole (33.4 gives 33) and clamped to the range, so 140 gives 100 and -3
    // gives 0.
    slider.setValue (33.4);
    EXPECT_EQ (slider.getValue(), 33.0);
    slider.setValue (140.0);
    EXPECT_EQ (slider.getValue(), 100.0);
    slider.setValue (-3.0);
    EXPECT_EQ (slider.getValue(), 0.0);
}
