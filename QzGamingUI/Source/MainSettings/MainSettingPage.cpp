#include "MainSettingPage.h"

#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/MouseJson.h>
#include <Common/Settings/VerJson.h>
#include <Common/System/ShellHelpers.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>

#include <cstdlib>

namespace zov
{
namespace
{
const juce::Colour kWhite{0xFFFFFFFF};
const juce::Colour kGrey{0xFFBDBDBD};

struct LanguageItem
{
    int id;
    const char* text;
};
const LanguageItem kLanguageItems[] = {{2, "Simplified Chinese"}, {3, "Russian"}, {1, "English"}};

juce::String PageTitle()
{
    return TRANS ("Set values of Gaming Mouse");
}

} // namespace

MainSettingPage::Seams MainSettingPage::Seams::Real()
{
    Seams seams;
    seams.relaunch = [] (const juce::String& extra) { return sarvik::RelaunchSettingsProgram (extra); };
    seams.quit = []
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    };
    seams.resetMouse = [] (const juce::String& path) { return sarvik::ResetToFactory (path); };
    seams.reloadMacros = [] { MouseDataCache::GetInstance()->ReloadMacros(); };
    seams.writeLighting = [] (const SarvikMouseInfo& mouse, const sarvik::LightingEffect& lighting)
    { return sarvik::WriteFWLighting (mouse, lighting); };
    seams.readSettings = [] (const SarvikMouseInfo& mouse) -> std::optional<std::vector<uint8_t>>
    {
        const auto info = sarvik::ReadDeviceInfo (mouse.devicePath);
        if (!info)
            return std::nullopt;
        const auto lighting = sarvik::ReadDeviceLighting (mouse);
        if (!lighting)
            return std::nullopt;
        std::vector<uint8_t> bytes (info->bytes.begin(), info->bytes.end());
        for (auto b : {lighting->mode, lighting->brightness, lighting->speed, lighting->reserved, lighting->variant})
            bytes.push_back (b);
        bytes.insert (bytes.end(), lighting->colours.begin(), lighting->colours.end());
        for (auto f : lighting->flags)
            bytes.push_back ((uint8_t) f);
        return bytes;
    };
    seams.firmwareManifestAddress = sarvik::GetVerJson().GetFWJsonURL();
    seams.applicationVersion = sarvik::GetApplicationVersion();
    if (const char* silence = std::getenv ("QZ_FW_SILENCE_MS"))
        seams.firmwareSilenceMs = juce::jlimit (100, kFirmwareSilenceMs, juce::String (silence).getIntValue());
    return seams;
}

MainSettingPage::MainSettingPage (Seams seamsToUse)
    : seams (std::move (seamsToUse))
    , firmwareCheck (seams.device, [address = seams.firmwareManifestAddress] { return address; })
    , upgrader (seams.device, prompter, this)
{
    switchOn = ControlPictures::Get (PictureId::SwitchOn);
    switchOff = ControlPictures::Get (PictureId::SwitchOff);
    language = sarvik::GetMouseJson()->GetLanguage();
    autoUpdate = sarvik::GetAppJson().GetAutoCheckNewVersion();

    const auto font = ControlSeams::GetInterfaceFont (26.0f);
    auto setUp = [this, &font] (juce::Label& label, const juce::String& text, juce::Colour colour)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setText (text, juce::dontSendNotification);
        addAndMakeVisible (label);
    };

    setUp (languageTitle, TRANS ("Language"), kWhite);
    for (const auto& item : kLanguageItems)
        if (TRANS (item.text).isNotEmpty())
            languageBox.addItem (TRANS (item.text), item.id);
    SelectLanguageItem (language);
    languageBox.addListener (this);
    addAndMakeVisible (languageBox);

    setUp (restoreTitle, TRANS ("Set values of Gaming Mouse"), kWhite);
    setUp (restoreText, TRANS ("Restore settings to factory defaults"), kGrey);
    restoreButton.onClick = [this] { RestoreFactoryDefaults(); };
    addAndMakeVisible (restoreButton);

    setUp (autoUpdateText, GetAutoUpdateText(), kGrey);
    autoUpdateSwitch.setClickingTogglesState (true);
    autoUpdateSwitch.setToggleState (autoUpdate, juce::dontSendNotification);
    SetSwitchPictures();
    autoUpdateSwitch.onClick = [this] { OnAutoUpdateToggled(); };
    addAndMakeVisible (autoUpdateSwitch);

    setUp (aboutTitle, TRANS ("About"), kWhite);
    setUp (versionTitle, TRANS ("Gaming Mouse version NO."), kGrey);
    setUp (versionValue, seams.applicationVersion, kGrey);

    setUp (firmwareTitle, TRANS ("Mouse firmware version"), kGrey);
    setUp (firmwareVersion, {}, kGrey);
    RefreshFirmwareVersion (true);
    firmwareButton.SetActive (false);
    firmwareButton.onClick = [this]
    {
        QZ_LOG_INFO ("Firmware upgrade button clicked.");
        UpgradeFirmware();
    };
    addAndMakeVisible (firmwareButton);
    // Whether there is an updater at all: the probe asks the device library, so it runs on the
    // device worker; the button stays off until it has answered.
    firmwareNote.setFont (font);
    firmwareNote.setColour (juce::Label::textColourId, kGrey);
    versionWork.Read<bool> ([device = seams.device] { return device.HasUpdater(); },
                            [this] (bool has) { SetUpdaterAvailable (has); });

    upgrader.manifestAddress = seams.firmwareManifestAddress;
    upgrader.silenceMs = seams.firmwareSilenceMs;
    upgrader.setButtonActive = [this] (bool active)
    { firmwareButton.SetActive (active && updaterAvailable.value_or (false)); };
    upgrader.setOffer = [this] (const FirmwareOffer& found) { offer = found; };
    upgrader.setVersionLabel = [this] (const juce::String& text)
    { firmwareVersion.setText (text, juce::dontSendNotification); };

    gateKey = MouseGate::GetInstance().AddListener ([this] { ShowMouseOwner(); });

    // Hub events reach pages on the message thread: a read is posted and a timer started here. A
    // mouse that becomes known is read at once, whatever the page showed before (no mouse yet, or
    // another mouse, or this one before a flash); one that comes back after a flash is read again
    // a moment later.
    subscriptionKey = SignalHub::GetInstance().AddMouseInfoListener (MouseConnect,
                                                                     [this] (const SarvikMouseInfo&)
                                                                     {
                                                                         RefreshFirmwareVersion (true);
                                                                         startTimer (kFirmwareRefreshTimer, 2500);
                                                                     });
}

MainSettingPage::~MainSettingPage()
{
    MouseGate::GetInstance().RemoveListener (gateKey);
    SignalHub::GetInstance().RemoveListener (subscriptionKey);
    stopTimer (kFirmwareCheckTimer);
    stopTimer (kFirmwareRefreshTimer);
    stopTimer (kResetWatchTimer);
    firmwareCheck.Stop();
}

void MainSettingPage::SetSwitchPictures()
{
    const auto& picture = autoUpdate ? switchOn : switchOff;
    autoUpdateSwitch.setImages (false, false, false, picture, 1.0f, {}, {}, 1.0f, {}, {}, 1.0f, {}, 0.0f);
    autoUpdateSwitch.repaint();
}

void MainSettingPage::SelectLanguageItem (juce::uint8 id)
{
    languageBox.setSelectedId (GetEffectiveLanguageId (id), juce::dontSendNotification);
    languageBox.SetDisplayText (languageBox.getItemText (languageBox.getSelectedItemIndex()));
}

juce::uint8 MainSettingPage::GetEffectiveLanguageId (juce::uint8 id)
{
    if (id >= 1 && id <= 3)
        return id;
    const auto locale = sarvik::GetInstallerLocaleName();
    if (locale == "ru-RU")
        return 3;
    if (locale == "zh-CN")
        return 2;
    return 1;
}

juce::String MainSettingPage::GetAutoUpdateText() const
{
    return autoUpdate ? TRANS ("Enable automatic check for updates") : TRANS ("Disable automatic check for updates");
}

void MainSettingPage::paint (juce::Graphics& g)
{
    const float left = 21.0f, top = 62.0f, width = 1692.0f, height = 835.0f;
    juce::Path outline;
    outline.startNewSubPath (left + 1, top + height - 21);
    outline.lineTo (left + 1, top + 1);
    outline.lineTo (left + width - 1, top + 1);
    outline.lineTo (left + width - 1, top + height - 1);
    outline.lineTo (left + 21, top + height - 1);
    outline.closeSubPath();
    g.setColour (juce::Colour (0xE5121212));
    g.fillPath (outline);
    g.setColour (juce::Colour (0xFF003345));
    g.strokePath (outline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void MainSettingPage::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (margin).withTrimmedRight (margin);
    area.removeFromLeft (juce::jmin (16, area.getWidth()));
    area.removeFromTop (juce::jmin (78, area.getHeight()));
    auto take = [&area] (juce::Component& c, int width, int height, int gapAfter)
    {
        auto row = area.removeFromTop (juce::jmin (height, area.getHeight()));
        c.setBounds (row.withWidth (juce::jmin (width, row.getWidth())));
        area.removeFromTop (juce::jmin (gapAfter, area.getHeight()));
    };
    const int text = 588;
    const int restoreWidth = ControlSeams::GetLayoutNumber ("MainSettings", "RestoreButtonWidth", 130);
    const int firmwareWidth = ControlSeams::GetLayoutNumber ("MainSettings", "UpdateFWButtonWidth", 130);
    take (languageTitle, text, 26, smallGap);
    take (languageBox, languageBox.GetWidthToFit (150), 36, largeGap); // the longest translation fits
    take (restoreTitle, text, 26, mediumGap);
    take (restoreText, text, 26, smallGap);
    take (restoreButton, restoreWidth, 36, mediumGap);
    take (autoUpdateText, text, 26, smallGap);
    take (autoUpdateSwitch, 54, 24, largeGap);
    take (firmwareTitle, text, 26, smallGap);
    take (firmwareVersion, text, 26, smallGap);
    firmwareNote.setBounds (area.getX() + firmwareWidth + mediumGap, area.getY(), text, 36);
    take (firmwareButton, firmwareWidth, 36, largeGap);
    take (aboutTitle, text, 26, smallGap);
    take (versionTitle, text, 26, smallGap);
    take (versionValue, text, 26, 0);
}

void MainSettingPage::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    const auto chosen = (juce::uint8) (box->getSelectedId() & 0xFF);
    auto* mouseJson = sarvik::GetMouseJson();
    const auto stored = mouseJson->GetLanguage();
    mouseJson->SetLanguage (chosen);
    if (!mouseJson->Save())
    {
        // The box shows what mouse.json holds, and nothing restarts into the old language.
        mouseJson->SetLanguage (stored);
        SelectLanguageItem (language);
        QZ_LOG_ERROR ("The language {} was not saved: the program stays in its language.", (int) chosen);
        prompter.Message (PageTitle(), TRANS ("The language could not be saved."));
        return;
    }
    language = chosen;
    languageBox.SetDisplayText (box->getItemText (box->getSelectedItemIndex()));
    restoreButton.SetActive (!MouseGate::GetInstance().RefusesPages());
    ShowLanguageNoticeAndRestart();
}

void MainSettingPage::ShowLanguageNoticeAndRestart()
{
    // The program restarts once the user has read the notice.
    prompter.Acknowledge (PageTitle(),
                          TRANS ("Changes to the language setting will not take effect until the system is re-login."),
                          [self = juce::Component::SafePointer<MainSettingPage> (this)]
                          {
                              if (self == nullptr)
                                  return;
                              if (!self->seams.relaunch ("--launch-main-setting"))
                                  QZ_LOG_ERROR ("Cannot restart the settings program through the launcher.");
                              self->seams.quit();
                          });
}

void MainSettingPage::ShowAutoUpdate()
{
    autoUpdateSwitch.setToggleState (autoUpdate, juce::dontSendNotification);
    SetSwitchPictures();
    autoUpdateText.setText (GetAutoUpdateText(), juce::dontSendNotification);
}

void MainSettingPage::OnAutoUpdateToggled()
{
    const bool wanted = autoUpdateSwitch.getToggleState();
    // The switch shows the choice at once; toggles are saved one after another, in their order.
    autoUpdate = wanted;
    ShowAutoUpdate();
    ++unsavedToggles;
    const bool posted = settingsWork.Run<bool> (
        [wanted]
        { return sarvik::ChangeAppJson ([wanted] (sarvik::AppJson& app) { app.SetAutoCheckNewVersion (wanted); }); },
        [this, wanted] (bool saved)
        {
            --unsavedToggles;
            if (!saved)
            {
                // The switch shows what app.json holds.
                autoUpdate = sarvik::GetAppJson().GetAutoCheckNewVersion();
                ShowAutoUpdate();
                QZ_LOG_ERROR ("The automatic update switch was not saved; app.json keeps {}",
                              autoUpdate ? "on" : "off");
                prompter.Message (PageTitle(), TRANS ("The setting could not be saved."));
                return;
            }
            // A later toggle still on its way shows its own choice meanwhile.
            if (unsavedToggles == 0)
            {
                autoUpdate = wanted;
                ShowAutoUpdate();
            }
        });
    if (!posted)
    {
        // The program is ending: nothing was saved.
        --unsavedToggles;
        autoUpdate = !wanted;
        ShowAutoUpdate();
        return;
    }
    restoreButton.SetActive (!MouseGate::GetInstance().RefusesPages());
}

void MainSettingPage::ShowResetting (bool working, bool waitingForMouse)
{
    // While the mouse is being reset the page takes no input that the reset would undo.
    restoreButton.SetActive (!working);
    languageBox.setEnabled (!working);
    autoUpdateSwitch.setEnabled (!working);
    restoreText.setText (!working          ? TRANS ("Restore settings to factory defaults")
                         : waitingForMouse ? TRANS ("Waiting for the mouse...")
                                           : TRANS ("Restoring factory defaults..."),
                         juce::dontSendNotification);
}

void MainSettingPage::ShowMouseOwner()
{
    if (IsResetting())
        return; // the reset shows itself and ends with its result
    const bool flashing = MouseGate::GetInstance().RefusesPages();
    restoreButton.SetActive (!flashing);
    languageBox.setEnabled (!flashing);
}

void MainSettingPage::RestoreFactoryDefaults()
{
    if (IsResetting())
        return;
    if (!MouseGate::GetInstance().IsFree())
    {
        QZ_LOG_INFO ("Factory reset refused: the mouse is being updated.");
        return;
    }
    prompter.Ask (PageTitle(), TRANS ("Are you sure to restore factory defaults?"),
                  [self = juce::Component::SafePointer<MainSettingPage> (this)] (bool accepted)
                  {
                      if (self != nullptr && accepted)
                          self->ResetFactoryDefaults();
                  });
}

void MainSettingPage::ResetFactoryDefaults()
{
    // The box has closed: the device work runs after it, on the worker.
    if (IsResetting())
        return;

    const auto mouse = seams.device.currentMouse ? seams.device.currentMouse() : SarvikMouseInfo{};
    if (mouse.devicePath.isEmpty())
    {
        QZ_LOG_WARNING ("Factory reset not done: no mouse is connected.");
        prompter.Message (PageTitle(),
                          TRANS ("The mouse could not be reset. Check that it is connected and try again."));
        return;
    }

    // The reset owns the mouse until its result: no firmware update starts meanwhile.
    resetClaim = MouseGate::GetInstance().Take (MouseTask::FactoryReset);
    if (resetClaim == nullptr)
    {
        // A firmware update took the mouse while the question was open: told, not dropped.
        QZ_LOG_WARNING ("Factory reset not done: the mouse is being updated.");
        prompter.Message (
            PageTitle(),
            TRANS ("The mouse was not reset: its firmware is being updated. Try again once the update has ended."));
        return;
    }

    // The lighting the page stores after the reset, sent to the mouse so that both agree.
    const auto* defaults = sarvik::GetDefaultMouseJson();
    const auto lighting = defaults->GetEffect (defaults->GetCurrentEffect());

    ShowResetting (true);
    // The job holds copies of the seams: it may outlive the page.
    const bool posted = deviceWork.RunForUser<ResetOutcome> (
        [resetMouse = seams.resetMouse, reloadMacros = seams.reloadMacros, writeLighting = seams.writeLighting,
         readSettings = seams.readSettings, mouse, lighting]
        {
            ResetOutcome outcome;
            if (readSettings)
            {
                // A mouse that does not answer this read is not sent the reset: it cannot carry
                // out later what it was never sent.
                outcome.before = readSettings (mouse);
                if (!outcome.before)
                {
                    outcome.unanswered = true;
                    return outcome;
                }
            }
            outcome.reset = resetMouse (mouse.devicePath);
            if (outcome.reset)
            {
                if (reloadMacros)
                    reloadMacros();
                outcome.lightingSent = writeLighting == nullptr || writeLighting (mouse, lighting);
            }
            return outcome;
        },
        [this, mouse] (ResetOutcome outcome) { OnMouseReset (mouse, outcome); });
    if (!posted)
    {
        resetClaim.reset();
        ShowResetting (false); // the program is ending
    }
}

void MainSettingPage::OnMouseReset (const SarvikMouseInfo& mouse, ResetOutcome outcome)
{
    if (!outcome.reset && outcome.before)
    {
        // Sent but not confirmed: a silent mouse may carry it out once it answers again. The
        // page waits for that and follows the mouse, or says that it kept its settings.
        QZ_LOG_WARNING ("The mouse did not confirm the factory reset{}", DescribeDeviceForLog (mouse));
        watchedReset = WatchedReset{mouse, *outcome.before};
        ShowResetting (true, true);
        startTimer (kResetWatchTimer, kResetWatchMs);
        prompter.Message (PageTitle(), TRANS ("The mouse did not answer. If it carries out the reset when it answers "
                                              "again, the program follows it."));
        return; // the reset keeps the mouse meanwhile
    }
    resetClaim.reset();
    ShowResetting (false);
    if (!outcome.reset)
    {
        // Nothing was reset: the files and the page stay as they were.
        QZ_LOG_WARNING ("The mouse did not take the factory reset{}", DescribeDeviceForLog (mouse));
        prompter.Message (PageTitle(),
                          TRANS ("The mouse could not be reset. Check that it is connected and try again."));
        return;
    }
    if (!outcome.lightingSent)
        QZ_LOG_WARNING ("The default lighting did not reach the mouse after its reset{}", DescribeDeviceForLog (mouse));

    const auto defaultLanguage = sarvik::GetDefaultMouseJson()->GetLanguage();
    auto* mouseJson = sarvik::GetMouseJson();
    const bool localeChanged =
        sarvik::LanguageIdToLocaleName (defaultLanguage) != sarvik::LanguageIdToLocaleName (mouseJson->GetLanguage());
    mouseJson->ResetLightingToDefaults();
    mouseJson->SetLanguage (defaultLanguage);
    const bool saved = mouseJson->Save();
    // Saves app.json when the switch changes, and says so when it cannot. After mouse.json's
    // save: the change holds the settings lock on the page's worker for a moment, and a save on
    // the message thread only tries that lock.
    autoUpdateSwitch.setToggleState (sarvik::GetDefaultAppJson().GetAutoCheckNewVersion(), juce::sendNotification);
    if (saved)
    {
        if (localeChanged)
            SelectLanguageItem (defaultLanguage);
        language = defaultLanguage;
    }
    restoreButton.SetActive (false);

    // The mouse was reset whatever the file says: the pages read it again.
    SignalHub::GetInstance().EmitMouseInfo (FactoryReset, mouse);
    if (!saved)
    {
        QZ_LOG_ERROR ("The mouse was reset, but mouse.json was not saved.");
        prompter.Message (PageTitle(), TRANS ("The mouse was reset, but its settings could not be saved on this PC."));
        return;
    }
    // After the switch's change of app.json, whose failure is told first and read before the
    // restart.
    if (localeChanged && !settingsWork.Run ([] {}, [this] { ShowLanguageNoticeAndRestart(); }))
        ShowLanguageNoticeAndRestart();
}

void MainSettingPage::OnShown()
{
    restoreButton.SetActive (!IsResetting() && !MouseGate::GetInstance().RefusesPages());
    startTimer (kFirmwareCheckTimer, 1000);
}

void MainSettingPage::OnHidden()
{
    stopTimer (kFirmwareCheckTimer);
}

void MainSettingPage::timerCallback (int timerId)
{
    if (timerId == kFirmwareCheckTimer)
    {
        stopTimer (kFirmwareCheckTimer);
        if (!updaterAvailable.has_value())
        {
            startTimer (kFirmwareCheckTimer, 1000); // the probe has not answered yet
            return;
        }
        if (!*updaterAvailable)
            return; // nothing could be offered: no request is made
        offer = {};
        firmwareCheck.Start (
            [page = juce::Component::SafePointer<MainSettingPage> (this)] (const FirmwareOffer& found)
            {
                if (page != nullptr)
                    page->OnFirmwareChecked (found);
            });
    }
    else if (timerId == kFirmwareRefreshTimer)
    {
        stopTimer (kFirmwareRefreshTimer);
        RefreshFirmwareVersion (false);
    }
    else if (timerId == kResetWatchTimer)
    {
        stopTimer (kResetWatchTimer);
        WatchUnconfirmedReset();
    }
}

void MainSettingPage::WatchUnconfirmedReset()
{
    if (!watchedReset)
        return;
    if (deviceWork.IsBusy())
        return startTimer (kResetWatchTimer, kResetWatchMs);
    const auto watched = *watchedReset;
    const auto current = seams.device.currentMouse ? seams.device.currentMouse() : SarvikMouseInfo{};
    if (!current.devicePath.equalsIgnoreCase (watched.mouse.devicePath))
    {
        // Gone (or another mouse) before it answered: its arrival reads it again.
        watchedReset.reset();
        resetClaim.reset();
        ShowResetting (false);
        QZ_LOG_WARNING ("The mouse left before it answered its factory reset{}", DescribeDeviceForLog (watched.mouse));
        prompter.Message (PageTitle(), TRANS ("The mouse was disconnected before it answered. It may have been reset: "
                                              "the pages show what it holds once it is connected again."));
        return;
    }
    const auto* defaults = sarvik::GetDefaultMouseJson();
    const auto lighting = defaults->GetEffect (defaults->GetCurrentEffect());
    deviceWork.Run<ResetOutcome> (
        [readSettings = seams.readSettings, reloadMacros = seams.reloadMacros, writeLighting = seams.writeLighting,
         watched, lighting]
        {
            ResetOutcome outcome;
            outcome.before = watched.before;
            const auto now = readSettings (watched.mouse);
            if (!now)
            {
                outcome.unanswered = true;
                return outcome;
            }
            // What the mouse holds changed since the reset was sent: it carried the reset out.
            outcome.reset = *now != watched.before;
            if (outcome.reset)
            {
                if (reloadMacros)
                    reloadMacros();
                outcome.lightingSent = writeLighting == nullptr || writeLighting (watched.mouse, lighting);
            }
            return outcome;
        },
        [this, watched] (ResetOutcome outcome)
        {
            if (!watchedReset)
                return;
            if (outcome.unanswered)
            {
                startTimer (kResetWatchTimer, kResetWatchMs);
                return;
            }
            watchedReset.reset();
            if (outcome.reset)
            {
                QZ_LOG_INFO ("The mouse carried out the factory reset once it answered again{}",
                             DescribeDeviceForLog (watched.mouse));
                OnMouseReset (watched.mouse, outcome);
                return;
            }
            resetClaim.reset();
            ShowResetting (false);
            QZ_LOG_WARNING ("The mouse answered again with its settings unchanged: not reset{}",
                            DescribeDeviceForLog (watched.mouse));
            prompter.Message (PageTitle(),
                              TRANS ("The mouse answered again and keeps the settings it had: it was not reset."));
        });
}

void MainSettingPage::RefreshFirmwareVersion (bool first)
{
    // Read on the device thread: a mouse that does not answer leaves the text as it is.
    versionWork.Run<juce::String> ([device = seams.device] { return GetFirmwareVersionText (device); },
                                   [this, first] (juce::String text)
                                   {
                                       if (first)
                                           QZ_LOG_INFO ("Current firmware version: {}", text);
                                       if (first || text.isNotEmpty())
                                           firmwareVersion.setText (text, juce::dontSendNotification);
                                   });
}

void MainSettingPage::SetUpdaterAvailable (bool has)
{
    updaterAvailable = has;
    if (has)
        return;
    // An offer that cannot run is never made: the button stays off, a line beside it says why.
    QZ_LOG_INFO ("No firmware updater on this system: the firmware button stays off.");
    firmwareNote.setText (TRANS ("Firmware updates are not available on this system."), juce::dontSendNotification);
    addAndMakeVisible (firmwareNote);
}

void MainSettingPage::OnFirmwareChecked (const FirmwareOffer& found)
{
    offer = found;
    // A running update owns the button until it ends.
    if (!upgrader.IsBusy())
        firmwareButton.SetActive (offer.newer && updaterAvailable.value_or (false));
}

void MainSettingPage::UpgradeFirmware()
{
    if (IsResetting() || !MouseGate::GetInstance().IsFree())
        return;
    upgrader.UpgradeFirmware (offer);
}
} // namespace zov
