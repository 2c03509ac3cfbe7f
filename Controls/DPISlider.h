#pragma once

#include "SpinTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zov
{
// The accepted level (DPI / 100) for a value typed into stage `stage` (0..4): truncated to the
// step, kept in 1..160 and strictly between its neighbours. The result is always a level the
// mouse takes, even when the stored neighbours are out of order.
juce::uint8 AcceptDpiLevel (const std::array<juce::uint8, 5>& levels, int stage, const juce::String& typed);

// Puts five levels as the mouse reported them into the form the stages must have: each in
// 1..160, stage 1 lowest, strictly rising (sorted, then a level equal to its predecessor is
// moved up one, or down from the top). Returns whether anything changed.
bool OrderDpiLevels (std::array<juce::uint8, 5>& levels);

// Chooses one of five DPI stages; under each stage an editable value label holds its DPI.
class DPISlider : public juce::Slider, public juce::Label::Listener
{
public:
    class LookAndFeel_BrightnessSlider : public juce::LookAndFeel_V4
    {
    public:
        explicit LookAndFeel_BrightnessSlider (const juce::Font& font);

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;
        juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

        int GetValueLabelWidth() const;

    private:
        const int tickCount = 5;
        const int trackTop = 32;
        const int trackHeight = 6;
        const int thumbHeight = 16;
        const int minLevel = 1;
        const int maxLevel = 160;
        const int dpiStep = 100;
        juce::Font font;
        juce::Image dragThumb;
    };

    explicit DPISlider (const juce::Font& labelFont);
    ~DPISlider() override;

    std::function<void (const juce::uint8*)> onLevelsChanged;

    // Shows the five levels, put in order (OrderDpiLevels) when they are not.
    void SetDPILevels (juce::uint8 l1, juce::uint8 l2, juce::uint8 l3, juce::uint8 l4, juce::uint8 l5);
    const std::array<juce::uint8, 5>& GetDPILevels() const { return levels; }
    zov::SpinTextEditorLabel& GetValueLabel (int stage) { return labels[(size_t) stage]; }

    void labelTextChanged (juce::Label*) override;
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override {}

private:
    friend class LookAndFeel_BrightnessSlider;
    void PlaceLabels (juce::Rectangle<int> sliderArea, int labelWidth);

    LookAndFeel_BrightnessSlider feel;
    const int minLevel = 1;
    const int maxLevel = 160;
    const int dpiStep = 100;
    juce::Font labelFont;
    std::array<juce::uint8, 5> levels{};
    std::array<zov::SpinTextEditorLabel, 5> labels;
};
} // namespace zov
