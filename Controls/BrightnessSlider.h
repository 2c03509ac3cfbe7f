/*
 * Declares the brightness slider and its nested look-and-feel, which the slider owns as a member
 * and installs on itself.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// Lighting brightness 0..100: black-to-white track, five ticks with "0", "50", "100", blue thumb.
class BrightnessSlider : public juce::Slider
{
public:
    class LookAndFeel_BrightnessSlider : public juce::LookAndFeel_V4
    {
    public:
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                                    juce::Slider&) override;

    private:
        // Pixel offsets from the top of the drawing area, shared by the track, thumb and tick
        // placement; with these values the thumb extends 5 pixels beyond each side of the track.
        const int trackTop = 8;
        const int trackHeight = 6;
        const int thumbHeight = 16;
    };

    BrightnessSlider();
    ~BrightnessSlider() override;

private:
    LookAndFeel_BrightnessSlider feel;
};
} // namespace zov
