#pragma once

#include "Controls/CustomComboBox.h"
#include "Controls/GUIButton.h"
#include "Controls/Prompter.h"
#include "MainSettings/FirmwareCheck.h"
#include "MainSettings/FirmwareUpgrader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// The main settings page: language, factory reset, automatic update checks, firmware version
// and update, program version.
class MainSettingPage : public juce::Component, public juce::ComboBox::Listener, public juce::MultiTimer
{
public:
    // What the page does to the world beyond its own files, replaceable by tests.
    struct Seams
    {
        std::function<bool (const juce::String& extraArgument)> relaunch; // restart through the launcher
        std::function<void()> quit;                                       // the application quits
        std::function<bool (const juce::String& devicePath)> resetMouse;  // factory reset of the mouse
        FirmwareDevice device = FirmwareDevice::Real();
        juce::String firmwareManifestAddress; // "FWJsonURL" of ver.json by default
        juce::String applicationVersion;      // the program's version by default
        // The updater's longest silence during a flash; QZ_FW_SILENCE_MS may shorten it (tests).
        int firmwareSilenceMs = kFirmwareSilenceMs;

        static Seams Real();
    };

    explicit MainSettingPage (Seams seams = Seams::Real());
    ~MainSettingPage() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox*) override;
    void timerCallback (int timerId) override;

    void OnAutoUpdateToggled();
    juce::String GetAutoUpdateText() const;
    static juce::uint8 GetEffectiveLanguageId (juce::uint8 language);
    void RestoreFactoryDefaults();
    void UpgradeFirmware();
    // Called by the container when it is shown or hidden.
    void OnShown();
    void OnHidden();

    Prompter prompter{*this};
    static constexpr int kFirmwareSilenceMs = 120000;
    static constexpr int kFirmwareCheckTimer = 1;
    static constexpr int kFirmwareRefreshTimer = 2;

    // For the container and tests.
    GUIButton& GetRestoreButton() { return restoreButton; }
    GUIButton& GetFirmwareButton() { return firmwareButton; }
    juce::ImageButton& GetAutoUpdateSwitch() { return autoUpdateSwitch; }
    CustomComboBox& GetLanguageBox() { return languageBox; }
    juce::Label& GetFirmwareVersionLabel() { return firmwareVersion; }
    juce::Label& GetAutoUpdateLabel() { return autoUpdateText; }
    const FirmwareOffer& GetOffer() const { return offer; }

private:
    void SetSwitchPictures();
    void SelectLanguageItem (juce::uint8 language);
    void ShowLanguageNoticeAndRestart();
    void OnFirmwareChecked (const FirmwareOffer& found);

    Seams seams;
    juce::Image switchOn, switchOff;
    const int margin = 21, smallGap = 8, mediumGap = 16, largeGap = 48;
    juce::uint8 language = 0;
    bool autoUpdate = true;

    juce::Label languageTitle, restoreTitle, restoreText, autoUpdateText, aboutTitle, versionTitle, versionValue,
        firmwareTitle, firmwareVersion;
    CustomComboBox languageBox;
    GUIButton restoreButton{TRANS ("Restore"), true, true};
    juce::ImageButton autoUpdateSwitch;
    GUIButton firmwareButton{TRANS ("Update mouse firmware"), true, false};

    FirmwareOffer offer; // written on the message thread only
    juce::String subscriptionKey;
    FirmwareCheck firmwareCheck;
    FirmwareUpgrader upgrader;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainSettingPage)
};
} // namespace zov
