/*
 * Builds the firmware progress box on the program's alert window and draws its bar through a
 * private look-and-feel. The constructor lays the box out, centres it and adds the bar, which
 * reads the `progress` member by reference. SetProgress only stores a clamped value, and the
 * toolkit's bar picks it up when it next repaints. The destructor detaches the look-and-feel from
 * the bar before the members go.
 */
#include "FWUpgradeProgressWindow.h"

#include <Controls/ControlSeams.h>

namespace zov
{
// The program's blue on a dark track: the filled part stands out at every value.
const juce::Colour FWUpgradeProgressWindow::kBarFill{0xFF00B1FF};
const juce::Colour FWUpgradeProgressWindow::kBarTrack{0xFF24343C};

FWUpgradeProgressWindow::FWUpgradeProgressWindow (juce::Component* associatedComponent)
    : CustomAlertWindow (TRANS ("Upgrading Mouse Firmware (Please don't disconnect your mouse)"), {}, {}, {}, {},
                         juce::MessageBoxIconType::NoIcon, associatedComponent)
{
    // The title is long: the box is wider than a question box.
    LayOut (kWidth, 52);
    centreAroundComponent (associatedComponent, getWidth(), getHeight());
    bar.setColour (juce::ProgressBar::backgroundColourId, kBarTrack);
    bar.setColour (juce::ProgressBar::foregroundColourId, kBarFill);
    bar.setLookAndFeel (&barLook);
    addAndMakeVisible (bar);
    // Called once by hand so that the bar gets its bounds from the laid-out footer.
    resized();
}

void FWUpgradeProgressWindow::resized()
{
    CustomAlertWindow::resized();
    // The bar sits 4 pixels above the footer top and 32 pixels in from each side, so at the
    // minimum width of 760 it is 696 wide.
    bar.setBounds (32, GetLayout().footerTop - 4, getWidth() - 64, 24);
}

FWUpgradeProgressWindow::~FWUpgradeProgressWindow()
{
    bar.setLookAndFeel (nullptr);
    removeChildComponent (&bar);
}

void FWUpgradeProgressWindow::BarLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar, int width,
                                                        int height, double value, const juce::String& text)
{
    // The toolkit passes values outside 0..1 for an indeterminate bar, and SetProgress maps any
    // negative input to -1 so that it lands here.
    if (value < 0.0 || value > 1.0)
    {
        // No value: the toolkit's running stripes.
        LookAndFeel_V4::drawProgressBar (g, progressBar, width, height, value, {});
        return;
    }
    // The fill is a rounded rectangle as wide as the value's share, clipped to the track's shape
    // so that a short fill keeps the track's rounded ends. At 0.25 on a 400-wide bar it is 100
    // wide.
    const auto bounds = juce::Rectangle<float> ((float) width, (float) height);
    const float radius = (float) height * 0.5f;
    g.setColour (kBarTrack);
    g.fillRoundedRectangle (bounds, radius);
    juce::Path track;
    track.addRoundedRectangle (bounds, radius);
    g.saveState();
    g.reduceClipRegion (track);
    g.setColour (kBarFill);
    g.fillRoundedRectangle (bounds.withWidth (bounds.getWidth() * (float) value), radius);
    g.restoreState();
    if (text.isEmpty())
        return;
    g.setColour (juce::Colours::white);
    g.setFont (ControlSeams::GetInterfaceFont ((float) height * 0.65f));
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}

void FWUpgradeProgressWindow::SetProgress (double value)
{
    // Negative values become -1, which shows the stripes, and values above 1 are clipped: 1.7
    // shows a full bar.
    progress = value < 0.0 ? -1.0 : juce::jmin (1.0, value);
}

void FWUpgradeProgressWindow::SetStatus (const juce::String& text)
{
    // An unchanged text leaves the box's message untouched.
    if (text == status)
        return;
    status = text;
    SetMessageText (text);
}
} // namespace zov
