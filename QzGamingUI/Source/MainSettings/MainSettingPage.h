#pragma once

#include "FirmwareCheck.h"
#include "FirmwareUpgrader.h"
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseInfo.h>
#include <Common/Settings/LightingEffect.h>
#include <Controls/CustomComboBox.h>
#include <Controls/GUIButton.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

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
        // The device work of a factory reset; they run on the process's device worker (MouseWork),
        // never on the message thread. The mouse's reset, then its button macros read again, then the default
        // lighting sent (the mouse's own factory lighting differs from the defaults the page stores).
        std::function<bool (const juce::String& devicePath)> resetMouse;
        std::function<void()> reloadMacros;
        std::function<bool (const SarvikMouseInfo& mouse, const sarvik::LightingEffect& lighting)> writeLighting;
        // What the mouse holds (its settings and lighting, as bytes), none when it does not answer:
        // read before the reset and again once a reset it did not confirm is answered, to tell
        // whether the mouse carried it out late. Without it an unconfirmed reset is only told.
        std::function<std::optional<std::vector<uint8_t>> (const SarvikMouseInfo& mouse)> readSettings;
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
    // Asks, then resets the mouse on a worker while the page shows that it is working; the files
    // and the page follow only when the mouse took the reset. Refused without a question while
    // something else owns the mouse (MouseGate: a firmware update, its cable check).
    void RestoreFactoryDefaults();
    // Also while a reset the mouse did not confirm waits for the mouse to answer again.
    bool IsResetting() const { return resetClaim != nullptr; }
    static constexpr int kResetWatchMs = 1000;
    void UpgradeFirmware();
    // Called by the container when it is shown or hidden.
    void OnShown();
    void OnHidden();

    Prompter prompter{*this};
    static constexpr int kFirmwareSilenceMs = 120000;
    static constexpr int kFirmwareCheckTimer = 1;
    static constexpr int kFirmwareRefreshTimer = 2;
    static constexpr int kResetWatchTimer = 3;

    // For the container and tests.
    GUIButton& GetRestoreButton() { return restoreButton; }
    FirmwareUpgrader& GetUpgrader() { return upgrader; }
    GUIButton& GetFirmwareButton() { return firmwareButton; }
    juce::ImageButton& GetAutoUpdateSwitch() { return autoUpdateSwitch; }
    CustomComboBox& GetLanguageBox() { return languageBox; }
    juce::Label& GetFirmwareVersionLabel() { return firmwareVersion; }
    juce::Label& GetAutoUpdateLabel() { return autoUpdateText; }
    juce::Label& GetRestoreLabel() { return restoreText; }
    juce::Label& GetFirmwareNote() { return firmwareNote; }
    const FirmwareOffer& GetOffer() const { return offer; }

private:
    // The mouse's firmware version, read on the device thread; the first read also logs it.
    void RefreshFirmwareVersion (bool first);
    void SetSwitchPictures();
    void SelectLanguageItem (juce::uint8 language);
    void ShowLanguageNoticeAndRestart();
    // After its question: the mouse is reset on the worker.
    void ResetFactoryDefaults();
    void SetUpdaterAvailable (bool has);
    void OnFirmwareChecked (const FirmwareOffer& found);
    void ShowAutoUpdate();
    void ShowResetting (bool working, bool waitingForMouse = false);
    // A firmware update owns the mouse: Restore and the language wait, as during a reset.
    void ShowMouseOwner();
    struct ResetOutcome
    {
        bool reset = false;                         // the mouse took the reset
        bool lightingSent = false;                  // and then the default lighting
        bool unanswered = false;                    // the mouse did not answer the read: it has not had the reset yet
        std::optional<std::vector<uint8_t>> before; // what the mouse held before the reset
    };
    void OnMouseReset (const SarvikMouseInfo& mouse, ResetOutcome outcome);
    // A reset the mouse did not confirm: read again until it answers, then followed or told.
    void WatchUnconfirmedReset();
    struct WatchedReset
    {
        SarvikMouseInfo mouse;
        std::vector<uint8_t> before;
    };
    std::optional<WatchedReset> watchedReset;

    Seams seams;
    juce::Image switchOn, switchOff;
    const int margin = 21, smallGap = 8, mediumGap = 16, largeGap = 48;
    juce::uint8 language = 0;
    bool autoUpdate = true;

    juce::Label languageTitle, restoreTitle, restoreText, autoUpdateText, aboutTitle, versionTitle, versionValue,
        firmwareTitle, firmwareVersion, firmwareNote;
    CustomComboBox languageBox;
    GUIButton restoreButton{TRANS ("Restore"), true, true};
    juce::ImageButton autoUpdateSwitch;
    GUIButton firmwareButton{TRANS ("Update mouse firmware"), true, false};

    FirmwareOffer offer; // written on the message thread only
    juce::String subscriptionKey;
    FirmwareCheck firmwareCheck;
    FirmwareUpgrader upgrader;
    std::optional<bool> updaterAvailable; // none until the probe has answered
    MouseWorkClient deviceWork;           // results reach the page only while it exists
    MouseWorkClient versionWork;          // the firmware version's reads
    // app.json's changes: they wait for the settings lock, which the background program holds
    // while it rebuilds the data folder.
    MouseWorkClient settingsWork;
    int unsavedToggles = 0;
    // From the reset's job until its result (a reset the mouse did not confirm: until the mouse
    // answered again).
    std::unique_ptr<MouseGate::Claim> resetClaim;
    juce::String gateKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainSettingPage)
};
} // namespace zov
