#pragma once

#include "Common/Mouse/SarvikMouseInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov::tray
{
// Content of the tray's hidden window. It re-applies the brightness and speed saved in mouse.json
// to a mouse that arrives, and to one that reports a lighting change while the settings program
// is closed. Mice present before it registers (at tray start) are left as they are.
//
// The listeners run on the device library's threads; they touch no component.
class MainComponent : public juce::Component
{
public:
    // Whether the settings program runs (in any session); the default looks for "WvGamingUI.exe".
    using ProgramCheck = std::function<bool()>;

    explicit MainComponent (ProgramCheck settingsProgramRunning = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void onMouseArrival (const SarvikMouseInfo& device);
    void onMouseNotification (const SarvikMouseInfo& device);
    static void restoreSavedLighting (const SarvikMouseInfo& device);

    static bool IsSettingsProgramRunning();

private:
    ProgramCheck settingsProgramRunning;
    juce::String arrivalKey;
    juce::String notificationKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zov::tray
