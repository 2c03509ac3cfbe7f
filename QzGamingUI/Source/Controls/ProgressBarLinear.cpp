/*
 * Draws the battery-style progress bar. The frame is three cached pictures: left and right at
 * their own widths, and a middle piece stretched with the bar. Over the frame goes a blue gradient
 * fill whose shape MakeBatteryFillPath builds, and after it the percentage text. The bar installs
 * its look-and-feel member on construction and removes it on destruction.
 */
#include "ProgressBarLinear.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

ProgressBarLinear::ProgressBar_LookAndFeel::ProgressBar_LookAndFeel()
    : left (zov::ControlPictures::Get (zov::PictureId::BatteryLeft))
    , middle (zov::ControlPictures::Get (zov::PictureId::BatteryMiddle))
    , right (zov::ControlPictures::Get (zov::PictureId::BatteryRight))
{
}

juce::Path ProgressBarLinear::MakeBatteryFillPath (float total, double progress)
{
    // Suppose total is 300 and progress is 0.5. Then f = 150, a = 160, b = 14, c = 20 and d = 160.
    // The path runs (10,4), (160,4), (160,14), (20,14), and closing it gives a slanted left edge.
    // When f is under 10, for example 5, b becomes 9 and c equals a, so the shape shrinks to a
    // thin sliver.
    const float f = (float) (total * progress);
    juce::Path path;
    // Zero or negative progress gives an empty path, which the drawing code skips.
    if (f <= 0.0f)
        return path;
    const float a = f + 10.0f;
    const float b = juce::jmin (f + 4.0f, 14.0f);
    const float c = f + 4.0f >= 14.0f ? 20.0f : a;
    const float d = juce::jmin (a, total);
    path.startNewSubPath (10.0f, 4.0f);
    path.lineTo (d, 4.0f);
    // Once the leading edge would pass the frame's width, the top is cut at total and the edge
    // slants down to a. At progress 1 with total 300, the points are (300,4) and (310,14).
    if (a >= total)
        path.lineTo (a, 4.0f + a - total);
    path.lineTo (a, b);
    path.lineTo (c, b);
    path.closeSubPath();
    return path;
}

juce::String ProgressBarLinear::FormatPercent (double progress)
{
    // %g drops trailing zeros, so 0.5 becomes "50%" and 0.125 becomes "12.5%".
    return juce::String::formatted ("%g", progress * 100.0) + "%";
}

void ProgressBarLinear::ProgressBar_LookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar&, int width,
                                                                  int height, double progress, const juce::String&)
{
    const int lw = left.isValid() ? left.getWidth() : 0;
    const int rw = right.isValid() ? right.getWidth() : 0;
    const int mw = width - 92;
    // A missing left picture makes the drawing height 0, so none of the frame pieces is drawn.
    const int fh = left.isValid() ? juce::jmin (height, left.getHeight()) : 0;
    const int total = lw + mw + rw;

    auto stretch = [&] (const juce::Image& image, int x, int w)
    {
        if (image.isValid() && w > 0 && fh > 0)
            g.drawImage (image, x, 0, w, fh, 0, 0, image.getWidth(), image.getHeight());
    };
    stretch (left, 0, lw);
    stretch (middle, lw, mw);
    stretch (right, lw + mw, rw);

    const auto fill = MakeBatteryFillPath ((float) total, progress);
    if (!fill.isEmpty())
    {
        // Recomputes the same f, a and b as MakeBatteryFillPath, so the gradient runs from the
        // fill's start corner to its leading corner.
        const float f = (float) (total * progress);
        const float a = f + 10.0f;
        const float b = juce::jmin (f + 4.0f, 14.0f);
        juce::ColourGradient gradient (juce::Colour (0xFF00A8F1), 10.0f, 4.0f, juce::Colour (0xFF98DDFB), a, b, false);
        // The base blue holds until 82 % of the way along, then brightens toward the leading edge.
        gradient.addColour (0.82, juce::Colour (0xFF00A8F1));
        g.setGradientFill (gradient);
        g.fillPath (fill);
    }

    g.setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
    g.setColour (juce::Colours::white);
    // The percentage sits 12 px past the frame's end, in an 80 px box as tall as the frame.
    g.drawFittedText (FormatPercent (progress), total + 12, 0, 80, fh, juce::Justification (33), 1);
}

ProgressBarLinear::ProgressBarLinear (double& progress)
    : juce::ProgressBar (progress)
{
    setLookAndFeel (&feel);
}

ProgressBarLinear::~ProgressBarLinear()
{
    setLookAndFeel (nullptr);
}
