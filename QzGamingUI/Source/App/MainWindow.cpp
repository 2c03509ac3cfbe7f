/*
 * Keeps the window at one display scale. The metrics read at construction are compared on each
 * parent-size change, and any difference arms a one-second timer that relaunches the program and
 * asks the application to quit. The timer restarts on every new difference, so only the last
 * change in a burst leads to a relaunch.
 */
#include "MainWindow.h"

#include "MainComponent.h"

#include <Common/System/ShellHelpers.h>

namespace zov
{
MainWindow::MainWindow (const juce::String& name, bool launchMainSetting, zov::DisplaySeam& displaySeam,
                        std::function<void()> relaunchFunction)
    : juce::DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true)
    , display (displaySeam)
    , relaunch (relaunchFunction ? std::move (relaunchFunction)
                                 : std::function<void()> ([] { zov::sarvik::RelaunchSettingsProgram ({}); }))
{
    // The scale is read and applied before the content is added and the window is sized at 1920 x
    // 1080.
    recorded = zov::ReadScaleMetrics (display);
    zov::selectUiScaleFactor (display, recorded);
    setUsingNativeTitleBar (false);
    setContentOwned (new MainComponent (launchMainSetting), true);
    setLookAndFeel (&lookAndFeel);
    centreWithSize (1920, 1080);
    setTitleBarHeight (40);
    setResizable (false, false);
    setVisible (true);
}

MainWindow::~MainWindow()
{
    setVisible (false);
    // The look-and-feel is cleared before the lookAndFeel member is destroyed, and the timer is
    // stopped so no relaunch fires during teardown.
    setLookAndFeel (nullptr);
    stopTimer();
}

void MainWindow::parentSizeChanged()
{
    // Our own global factor does not change these metrics, so setting it restarts nothing.
    const auto now = zov::ReadScaleMetrics (display);
    if (now != recorded)
    {
        recorded = now;
        startTimer (1000);
    }
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::timerCallback()
{
    // Stopped first, so the relaunch and the quit happen only once.
    stopTimer();
    relaunch();
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace zov
