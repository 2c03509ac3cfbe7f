#pragma once

#include "Rules/OsdLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>

namespace zov
{
// The low-battery box: bottom right of the main display's work area, always on top, hidden until
// the first notice. It fades out 3 s after a show, or at once on "Got it". The window system
// may ignore the window's transparency, so the box is hidden when a fade ends; a show in the
// middle of a fade cancels both.
class LowBatteryOSD : public juce::Component, private juce::Timer, public juce::DeletedAtShutdown
{
public:
    class TextButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    };

    static constexpr int kShowMs = 3000;
    static constexpr int kFadeMs = 1000;
    static constexpr int kGotItFadeMs = 300;

    LowBatteryOSD();
    ~LowBatteryOSD() override;

    // Safe from any thread.
    void setMessage (const juce::String& text);
    juce::String getMessage() const;
    // Shows the box on the message thread, later.
    void showAsync();

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TextButton& getGotItButton() { return gotIt; }
    const tray::OsdLayout& getLayout() const { return layout; }
    bool isFading() const;

private:
    void timerCallback() override;
    void show();
    void fadeOut (int milliseconds);
    void hide();

    mutable std::mutex messageLock;
    juce::String message;
    TextButtonLookAndFeel buttonLookAndFeel;
    juce::TextButton gotIt;
    juce::ComponentAnimator animator;
    tray::OsdLayout layout;
    int fadeGeneration = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LowBatteryOSD)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LowBatteryOSD)
};
} // namespace zov
