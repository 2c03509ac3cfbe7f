/*
 * Handles five DPI stages. The slider's value 0..4 selects a stage, and five editable labels
 * beneath it hold each stage's DPI, which is its level times 100. Levels set from outside pass
 * through OrderDpiLevels. A typed value passes through AcceptDpiLevel against a snapshot, and
 * onLevelsChanged then receives all five. The look-and-feel's getSliderLayout calls PlaceLabels,
 * so the labels follow the slider's width. It also draws the track, the ticks, the thumb and the
 * current stage's value above it.
 */
#include "DPISlider.h"

#include "ControlPictures.h"
#include "TypedNumber.h"

#include <algorithm>
#include <cmath>

namespace zov
{
namespace
{
constexpr int minDpiLevel = 1;
constexpr int maxDpiLevel = 160;

} // namespace

juce::uint8 AcceptDpiLevel (const std::array<juce::uint8, 5>& levels, int stage, const juce::String& typed)
{
    // Integer division truncates to the step. A typed 2550 becomes 25, and 50 becomes 0 and is
    // then raised to 1.
    int level = juce::jlimit (minDpiLevel, maxDpiLevel, zov::ReadTypedNumber (typed) / 100);
    // A missing neighbour reads as 0, but only the neighbour that exists is checked at each end.
    const int previous = stage > 0 ? levels[(size_t) stage - 1] : 0;
    const int next = stage < 4 ? levels[(size_t) stage + 1] : 0;

    if (stage == 0)
    {
        // The lowest stage only has to stay below stage 1. With next 8, a typed 900 (level 9)
        // becomes 7.
        if (level >= next)
            level = next - 1;
    }
    else if (stage == 4)
    {
        if (level <= previous)
            level = previous + 1;
    }
    else if (level <= previous)
        level = previous + 1;
    else if (level >= next)
        level = next - 1;

    // Neighbours from the mouse may be out of order or out of range; the ordering step must
    // never hand the mouse a level of 0 or one that wraps in a byte.
    return (juce::uint8) juce::jlimit (minDpiLevel, maxDpiLevel, level);
}

// Levels are clamped and sorted, pushed up to rise strictly, then pushed down from 160.
// {5,5,5,200,0} becomes {1,5,6,7,160}. Five 160s rise to 160..164, the top is capped at 160, and
// the rest move down to {156,157,158,159,160}.
bool OrderDpiLevels (std::array<juce::uint8, 5>& levels)
{
    const auto given = levels;
    std::array<int, 5> l{};
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = juce::jlimit (minDpiLevel, maxDpiLevel, (int) levels[i]);
    std::sort (l.begin(), l.end());
    // Rising from the bottom, then room made from the top: five distinct levels always fit.
    for (size_t i = 1; i < l.size(); ++i)
        l[i] = juce::jmax (l[i], l[i - 1] + 1);
    l.back() = juce::jmin (l.back(), maxDpiLevel);
    for (size_t i = l.size() - 1; i-- > 0;)
        l[i] = juce::jmin (l[i], l[i + 1] - 1);
    for (size_t i = 0; i < l.size(); ++i)
        levels[i] = (juce::uint8) l[i];
    // Returns true when clamping, sorting or spacing changed anything.
    return levels != given;
}

DPISlider::LookAndFeel_BrightnessSlider::LookAndFeel_BrightnessSlider (const juce::Font& f)
    : font (f)
    , dragThumb (zov::ControlPictures::Get (zov::PictureId::DpiThumb))
{
}

int DPISlider::LookAndFeel_BrightnessSlider::GetValueLabelWidth() const
{
    // The label is as wide as the seven-digit value 9999900 in the label font, and at least 32.
    return juce::jmax (32, (int) std::ceil (font.getStringWidthFloat (juce::String (dpiStep * 99999))));
}

juce::Slider::SliderLayout DPISlider::LookAndFeel_BrightnessSlider::getSliderLayout (juce::Slider& slider)
{
    const int w = GetValueLabelWidth();
    // The track is inset by half a label plus 5 on each side. This keeps the end labels, which are
    // centred on the end ticks, inside the component. The layout is 43 high.
    const int a = w + 10;
    const int k = a / 2;
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {k, 0, juce::jmax (slider.getWidth() - 2 * k, 0), 43};
    // Labels are placed only when the slider really is a DPISlider. Any other slider gets only the
    // bounds.
    if (auto* dpi = dynamic_cast<DPISlider*> (&slider))
        dpi->PlaceLabels (layout.sliderBounds, w);
    return layout;
}

void DPISlider::LookAndFeel_BrightnessSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                float sliderPos, float minSliderPos, float maxSliderPos,
                                                                juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The filled part runs from x to the thumb. The cap at width makes a thumb left of x draw all
    // grey. With width 400, x 17 and sliderPos 217, 200 is white and 200 is grey.
    const int remaining = juce::jmin (width, (int) (width - (sliderPos - x)));
    const int filled = width - remaining;
    g.setColour (juce::Colours::white);
    g.fillRect (x, y + trackTop, filled, trackHeight);
    g.setColour (juce::Colour (0xFF484848));
    g.fillRect (x + width - remaining, y + trackTop, remaining, trackHeight);

    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);

    g.setColour (juce::Colours::white);
    // Ticks start 3 below whichever is lower, the thumb bar or the track. With 32, 16 and 6 this
    // is max(43, 38) + 3, which is 46 below y.
    const int tickTop =
        juce::jmax (y + trackTop + thumbHeight - (thumbHeight - trackHeight) / 2, y + trackTop + trackHeight) + 3;
    for (int i = 0; i < tickCount; ++i)
        g.fillRect ((int) (i * 0.25 * width + x - 1), tickTop, 2, 6);
}

void DPISlider::LookAndFeel_BrightnessSlider::drawLinearSliderThumb (juce::Graphics& g, int, int y, int, int,
                                                                     float sliderPos, float, float,
                                                                     juce::Slider::SliderStyle, juce::Slider& slider)
{
    const int w = GetValueLabelWidth();
    g.setFont (font);
    g.setColour (juce::Colours::white);
    if (auto* dpi = dynamic_cast<DPISlider*> (&slider))
    {
        // The value is clamped to 0..4 so GetValueLabel never indexes past the five labels.
        const int stage = juce::jlimit (0, 4, (int) slider.getValue());
        g.drawFittedText (dpi->GetValueLabel (stage).getText(), (int) (sliderPos - w / 2), 0, w,
                          (int) (font.getHeight() + 5), juce::Justification::centred, 1);
    }

    // While dragging, only the picture thumb is drawn, and nothing is drawn if the picture failed
    // to load. The early return skips the bar.
    if (slider.isMouseButtonDown())
    {
        if (dragThumb.isValid())
            g.drawImage (dragThumb, (int) (sliderPos - dragThumb.getWidth() / 2),
                         y + trackTop - (dragThumb.getHeight() - trackHeight) / 2, dragThumb.getWidth(),
                         dragThumb.getHeight(), 0, 0, dragThumb.getWidth(), dragThumb.getHeight());
        return;
    }
    g.setColour (juce::Colour (0xFF00B1FF));
    // The bar is 4 wide and 16 tall, centred on the 6-high track, so it starts 5 above the track.
    g.fillRect ((int) (sliderPos - 2), y + trackTop - (thumbHeight - trackHeight) / 2, 4, thumbHeight);
}

DPISlider::DPISlider (const juce::Font& font)
    : feel (font)
    , labelFont (font)
{
    setLookAndFeel (&feel);
    // The slider's value is the stage index, not a DPI.
    setRange (0.0, 4.0, 1.0);
    for (auto& label : labels)
    {
        // The labels range from 100 to 16000 in steps of 100, matching levels 1..160.
        label.SetRange (minLevel * dpiStep, maxLevel * dpiStep, dpiStep);
        label.setEditable (true, false, false);
        label.setJustificationType (juce::Justification::centred);
        label.setFont (labelFont);
        label.setTooltip (TRANS ("DPI Label Notice"));
        label.addListener (this);
        addAndMakeVisible (label);
    }
}

DPISlider::~DPISlider()
{
    // Listeners are removed before the labels and the look-and-feel go away.
    for (auto& label : labels)
        label.removeListener (this);
    setLookAndFeel (nullptr);
}

void DPISlider::SetDPILevels (juce::uint8 l1, juce::uint8 l2, juce::uint8 l3, juce::uint8 l4, juce::uint8 l5)
{
    // Levels come from the mouse unchecked: an edit sends all five back, so they must be
    // levels the mouse takes and in the order the editing rule keeps.
    levels = {l1, l2, l3, l4, l5};
    // The result is not needed here, and nothing is sent to onLevelsChanged. Only typing into a
    // label reports changes.
    OrderDpiLevels (levels);
    for (size_t i = 0; i < 5; ++i)
        labels[i].setText (juce::String (levels[i] * dpiStep), juce::dontSendNotification);
}

void DPISlider::PlaceLabels (juce::Rectangle<int> area, int labelWidth)
{
    const int a = labelWidth + 10;
    const int k = a / 2;
    const int h = (int) (labelFont.getHeight() + 5);
    for (size_t i = 0; i < labels.size(); ++i)
        labels[i].setBounds ((int) (i * 0.25 * area.getWidth() + area.getX() - k), 55, a, h);
}

void DPISlider::labelTextChanged (juce::Label* label)
{
    for (size_t i = 0; i < labels.size(); ++i)
    {
        if (&labels[i] != label)
            continue;
        // Text that holds no number leaves the levels untouched and sends no callback.
        if (!zov::HoldsTypedNumber (label->getText()))
        {
            // An emptied field is no value: show the stored one again and write nothing.
            label->setText (juce::String (levels[i] * dpiStep), juce::dontSendNotification);
            return;
        }
        // The snapshot gives AcceptDpiLevel the neighbours as they were before this stage changes.
        const auto snapshot = levels;
        levels[i] = AcceptDpiLevel (snapshot, (int) i, label->getText());
        // The accepted value is shown even when it was moved. dontSendNotification keeps this
        // setText from calling labelTextChanged again.
        label->setText (juce::String (levels[i] * dpiStep), juce::dontSendNotification);
        repaint();
        if (onLevelsChanged)
            onLevelsChanged (levels.data());
        return;
    }
}

void DPISlider::editorShown (juce::Label*, juce::TextEditor& editor)
{
    // Only digits can be typed. A maximum length of 0 sets no length limit.
    editor.setInputFilter (new juce::TextEditor::LengthAndCharacterRestriction (0, "0123456789"), true);
}
} // namespace zov
