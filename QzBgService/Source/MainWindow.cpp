/*
 * Builds the hidden document window: native title bar, owned content that it resizes to fit,
 * resizable, and centred only when a primary display exists. kOnDesktop keeps it off the desktop
 * on Linux. Its close button asks the application to quit, the same way a system request does.
 */
#include "MainWindow.h"

#include "MainComponent.h"

namespace zov::bg
{
namespace
{
#if JUCE_LINUX
constexpr bool kOnDesktop = false;
#else
constexpr bool kOnDesktop = true;
#endif
} // namespace

MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          DocumentWindow::allButtons, kOnDesktop)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    // Without a screen (the display went away) there is nothing to centre on.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        centreWithSize (getWidth(), getHeight());
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
} // namespace zov::bg
