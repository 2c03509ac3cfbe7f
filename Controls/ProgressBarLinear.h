#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The battery bar: a slanted frame, a blue fill brightening at its leading edge, the percentage.
// It paints when its value changes and at no other time (the toolkit's progress bar polls its
// value thirty times a second for as long as it is visible, even on a hidden page).
class ProgressBarLinear : public juce::Component
{
public:
    explicit ProgressBarLinear (double progress = 0.0);

    // 0 to 1 (clamped); repaints only when the value differs from the shown one.
    void SetProgress (double progress);
    double GetProgress() const { return value; }

    // The fill for a frame `total` pixels wide at progress p (0..1), in the 4..14 band.
    static juce::Path MakeBatteryFillPath (float total, double progress);
    static juce::String FormatPercent (double progress);

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    juce::Image left, middle, right;
    double value = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressBarLinear)
};
} // namespace zov
