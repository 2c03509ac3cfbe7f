/*
 * Draws a brightness slider through its own look-and-feel: a black-to-white gradient track, a thin
 * blue thumb bar, five ticks, and captions under three of them. The slider installs that look when
 * it is built, with a range of 0 to 100 in steps of 1, and removes it when destroyed.
 */
#include "BrightnessSlider.h"

#include "ControlSeams.h"

#include <cmath>

namespace zov
{
void BrightnessSlider::LookAndFeel_BrightnessSlider::drawLinearSlider (juce::Graphics& g, int x, int y, int width,
                                                                       int height, float sliderPos, float minSliderPos,
                                                                       float maxSliderPos,
                                                                       juce::Slider::SliderStyle style,
                                                                       juce::Slider& slider)
{
    // The track starts trackTop pixels below y, is trackHeight pixels high and spans the full
    // width.
    const juce::Rectangle<int> track (x, y + trackTop, width, trackHeight);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF000000), (float) x, 0.0f, juce::Colour (0xFFFFFFFF),
                                             (float) (x + width), 0.0f, false));
    g.fillRect (track);
    g.setColour (juce::Colour (0xFF565656));
    g.drawRect (track, 1);

    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);

    g.setColour (juce::Colours::white);
    // Ticks start 3 pixels below whichever is lower, the thumb's bottom or the track's bottom.
    // With trackTop 8, thumbHeight 16 and trackHeight 6 this is max(y+8+16-5, y+8+6)+3 = y+22.
    const int tickTop =
        juce::jmax (y + trackTop + thumbHeight - (thumbHeight - trackHeight) / 2, y + trackTop + trackHeight) + 3;
    // Ticks fall at 0, 25, 50, 75 and 100 percent of the width; each is 2 pixels wide, starting 1
    // pixel left of its point.
    for (int i = 0; i < 5; ++i)
        g.fillRect ((int) (i * 0.25 * width + x - 1), tickTop, 2, 6);

    const auto font = zov::ControlSeams::GetInterfaceFont (14.0f);
    g.setFont (font);
    // Each caption box is at least 32 pixels wide, or as wide as "100" in this font. Boxes are
    // centred on ticks 0, 2 and 4; the step of 2 skips the null entries.
    const int c = juce::jmax (32, (int) std::ceil (font.getStringWidthFloat ("100")));
    const char* const captions[] = {"0", nullptr, "50", nullptr, "100"};
    for (int i = 0; i < 5; i += 2)
        g.drawFittedText (captions[i], (int) (i * 0.25 * width + x - c / 2), y + 31, c, 19,
                          juce::Justification::centred, 1);
}

void BrightnessSlider::LookAndFeel_BrightnessSlider::drawLinearSliderThumb (juce::Graphics& g, int, int y, int, int,
                                                                            float sliderPos, float, float,
                                                                            juce::Slider::SliderStyle, juce::Slider&)
{
    g.setColour (juce::Colour (0xFF00B1FF));
    // The thumb is a 4-pixel bar centred on sliderPos, thumbHeight tall, reaching (thumbHeight -
    // trackHeight) / 2 pixels above and below the track.
    g.fillRect ((int) (sliderPos - 2), y + trackTop - (thumbHeight - trackHeight) / 2, 4, thumbHeight);
}

BrightnessSlider::BrightnessSlider()
{
    setLookAndFeel (&feel);
    setRange (0.0, 100.0, 1.0);
}

BrightnessSlider::~BrightnessSlider()
{
    // The look is detached before the member it points to is destroyed.
    setLookAndFeel (nullptr);
}
} // namespace zov
