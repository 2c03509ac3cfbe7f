#pragma once

#include "LookAndFeel_SarvikPk.h"
#include "UiScale.h"
#include "WaitSign.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// The settings program's one window: 1920 x 1080 logical units under the global scale, with a
// black 40-unit title bar of its own. A change of the display restarts the program through the
// launcher, one second after the last change.
class MainWindow : public juce::DocumentWindow, private juce::Timer
{
public:
    // relaunch: asks the launcher for the restart (default: RelaunchSettingsProgram).
    MainWindow (const juce::String& name, bool launchMainSetting,
                zov::DisplaySeam& display = zov::DisplaySeam::System(), std::function<void()> relaunch = {});
    ~MainWindow() override;

    void parentSizeChanged() override;
    void closeButtonPressed() override;

private:
    void timerCallback() override;

    zov::DisplaySeam& display;
    std::function<void()> relaunch;
    zov::ScaleMetrics recorded;
    LookAndFeel_SarvikPk lookAndFeel;
    WaitSign waitSign{*this}; // a busy pointer while the user waits on the mouse

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace zov
