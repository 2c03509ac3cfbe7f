#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The battery bar: a slanted frame, a blue fill brightening at its leading edge, the percentage.
class ProgressBarLinear : public juce::ProgressBar
{
public:
    class ProgressBar_LookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        ProgressBar_LookAndFeel();
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                              const juce::String& textToShow) override;

        juce::Image left, middle, right;
    };

    explicit ProgressBarLinear (double& progress);
    ~ProgressBarLinear() override;

    // The fill for a frame `total` pixels wide at progress p (0..1), in the 4..14 band.
    static juce::Path MakeBatteryFillPath (float total, double progress);
    static juce::String FormatPercent (double progress);

    ProgressBar_LookAndFeel& GetLookAndFeelMember() { return feel; }

private:
    ProgressBar_LookAndFeel feel;
};
