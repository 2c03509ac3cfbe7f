/*
 * Stores a clamped progress value and paints a battery-shaped bar: three frame pictures, a
 * gradient fill path and a percentage label. SetProgress repaints and notifies accessibility only
 * when the clamped value changes, and paint reads the stored value. The fill shape comes from
 * MakeBatteryFillPath, and the accessibility handler exposes the value read-only.
 */
#include "ProgressBarLinear.h"

#include "ControlPictures.h"
#include "ControlSeams.h"

namespace zov
{
ProgressBarLinear::ProgressBarLinear (double progress)
    : left (zov::ControlPictures::Get (zov::PictureId::BatteryLeft))
    , middle (zov::ControlPictures::Get (zov::PictureId::BatteryMiddle))
    , right (zov::ControlPictures::Get (zov::PictureId::BatteryRight))
    , value (juce::jlimit (0.0, 1.0, progress))
{
}

void ProgressBarLinear::SetProgress (double progress)
{
    // Clamped before the comparison, so setting 1.5 after 1.0 changes nothing.
    progress = juce::jlimit (0.0, 1.0, progress);
    if (progress == value)
        return;
    value = progress;
    repaint();
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

juce::Path ProgressBarLinear::MakeBatteryFillPath (float total, double progress)
{
    const float f = (float) (total * progress);
    juce::Path path;
    if (f <= 0.0f)
        return path;
    // Trace for total 100 and progress 0.5: f = 50, a = 60, b = 14, c = 20, d = 60. The path runs
    // (10,4) → (60,4) → (60,14) → (20,14). For a small f such as 2: b = 6 and c = a = 12, giving a
    // narrow shape.
    const float a = f + 10.0f;
    const float b = juce::jmin (f + 4.0f, 14.0f);
    const float c = f + 4.0f >= 14.0f ? 20.0f : a;
    const float d = juce::jmin (a, total);
    path.startNewSubPath (10.0f, 4.0f);
    path.lineTo (d, 4.0f);
    // When the leading edge passes the frame, the top edge stops at total and a diagonal runs down
    // from there. e.g. total 100 and progress 1 give (100,4) → (110,14).
    if (a >= total)
        path.lineTo (a, 4.0f + a - total);
    path.lineTo (a, b);
    path.lineTo (c, b);
    path.closeSubPath();
    return path;
}

juce::String ProgressBarLinear::FormatPercent (double progress)
{
    return juce::String::formatted ("%g", progress * 100.0) + "%";
}

void ProgressBarLinear::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const double progress = value;
    const int lw = left.isValid() ? left.getWidth() : 0;
    const int rw = right.isValid() ? right.getWidth() : 0;
    // The middle piece stretches over the component width less 92.
    const int mw = width - 92;
    // Frame height is the left picture's height, capped at the component height. It is 0 without a
    // left picture, so the frame is skipped and the text row has no height.
    const int fh = left.isValid() ? juce::jmin (height, left.getHeight()) : 0;
    const int total = lw + mw + rw;

    auto stretch = [&] (const juce::Image& image, int x, int w)
    {
        // Missing pictures and zero or negative widths are skipped.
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
        // fill's start at (10,4) to its leading corner.
        const float f = (float) (total * progress);
        const float a = f + 10.0f;
        const float b = juce::jmin (f + 4.0f, 14.0f);
        juce::ColourGradient gradient (juce::Colour (0xFF00A8F1), 10.0f, 4.0f, juce::Colour (0xFF98DDFB), a, b, false);
        // The base colour returns at 0.82, so only the final stretch of the gradient brightens.
        gradient.addColour (0.82, juce::Colour (0xFF00A8F1));
        g.setGradientFill (gradient);
        g.fillPath (fill);
    }

    g.setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
    g.setColour (juce::Colours::white);
    // e.g. 0.5 shows "50%". %g drops trailing zeros, so 0.375 shows "37.5%".
    g.drawFittedText (FormatPercent (progress), total + 12, 0, 80, fh, juce::Justification (33), 1);
}

std::unique_ptr<juce::AccessibilityHandler> ProgressBarLinear::createAccessibilityHandler()
{
    // Read-only, like the toolkit's progress bar.
    struct Value : juce::AccessibilityRangedNumericValueInterface
    {
        explicit Value (ProgressBarLinear& b)
            : bar (b)
        {
        }
        bool isReadOnly() const override { return true; }
        void setValue (double) override {}
        double getCurrentValue() const override { return bar.value; }
        // Range 0 to 1, in steps of 0.001.
        AccessibleValueRange getRange() const override { return {{0.0, 1.0}, 0.001}; }
        ProgressBarLinear& bar;
    };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::progressBar, juce::AccessibilityActions{},
        juce::AccessibilityHandler::Interfaces{std::make_unique<Value> (*this)});
}
} // namespace zov
