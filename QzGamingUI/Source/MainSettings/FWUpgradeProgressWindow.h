#pragma once

#include <Controls/CustomAlertWindow.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The window shown while the mouse's firmware is written: the program's box without buttons, a
// line of text and a bar in the program's colours. It only shows what the firmware flow sets; a
// progress box, it ends with the flow and nothing the user does answers it.
class FWUpgradeProgressWindow : public CustomAlertWindow
{
public:
    explicit FWUpgradeProgressWindow (juce::Component* associatedComponent);
    ~FWUpgradeProgressWindow() override;

    // 0 to 1; a negative value shows the bar's running stripes.
    void SetProgress (double value);
    double GetProgress() const { return progress; }
    void SetStatus (const juce::String& text);
    const juce::String& GetStatus() const { return status; }
    void resized() override;

    static constexpr int kWidth = 760, kHeight = 206; // at least
    static const juce::Colour kBarFill, kBarTrack;

private:
    // The toolkit's bar with its percentage in white, readable on the fill and on the track.
    struct BarLook : juce::LookAndFeel_V4
    {
        void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                              const juce::String& text) override;
    };

    BarLook barLook;
    double progress = 0.0;
    juce::String status;
    juce::ProgressBar bar{progress};
};
} // namespace zov
