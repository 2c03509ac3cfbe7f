#include "MainSettingPage.h"

#include "Common/Mouse/DeviceText.h"
#include "Common/Mouse/MouseDataCache.h"
#include "Common/Mouse/SignalHub.h"
#include "Common/Sarvik/AppJson.h"
#include "Common/Sarvik/Language.h"
#include "Common/Sarvik/SarvikAssetManager.h"
#include "Common/Sarvik/ShellHelpers.h"
#include "Common/Sarvik/VerJson.h"
#include "Common/Sarvik/mouse_json.h"
#include "Common/logging/Logging.h"
#include "Controls/ControlPictures.h"
#include "Controls/ControlSeams.h"

#include <QzMouV1.h>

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
    seams.resetMouse = [] (const juce::String& path)
    {
        const auto units = ToDeviceText (path);
        return QzMouV1_ResetToManufactureSetting (units.c_str(), nullptr) == 1;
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
    const auto firmwareText = GetFirmwareVersionText (seams.device);
    setUp (firmwareVersion, firmwareText, kGrey);
    QZ_LOG_INFO ("Current firmware version: {}", firmwareText);
    firmwareButton.SetActive (false);
    firmwareButton.onClick = [this]
    {
        QZ_LOG_INFO ("Firmware upgrade button clicked.");
        UpgradeFirmware();
    };
    addAndMakeVisible (firmwareButton);

    upgrader.manifestAddress = seams.firmwareManifestAddress;
    upgrader.silenceMs = seams.firmwareSilenceMs;
    upgrader.setButtonActive = [this] (bool active) { firmwareButton.SetActive (active); };
    upgrader.setVersionLabel = [this] (const juce::String& text)
    { firmwareVersion.setText (text, juce::dontSendNotification); };

    // Hub events reach pages on the message thread: only a timer is started here.
    subscriptionKey = SignalHub::GetInstance().AddMouseInfoListener (MouseConnect, [this] (const SarvikMouseInfo&)
                                                                     { startTimer (kFirmwareRefreshTimer, 2500); });
}

MainSettingPage::~MainSettingPage()
{
    SignalHub::GetInstance().RemoveListener (subscriptionKey);
    stopTimer (kFirmwareCheckTimer);
    stopTimer (kFirmwareRefreshTimer);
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
    take (firmwareButton, firmwareWidth, 36, largeGap);
    take (aboutTitle, text, 26, smallGap);
    take (versionTitle, text, 26, smallGap);
    take (versionValue, text, 26, 0);
}

void MainSettingPage::comboBoxChanged (juce::ComboBox* box)
{
    if (box == nullptr)
        return;
    language = (juce::uint8) (box->getSelectedId() & 0xFF);
    languageBox.SetDisplayText (box->getItemText (box->getSelectedItemIndex()));
    restoreButton.SetActive (true);
    auto* mouseJson = sarvik::GetMouseJson();
    mouseJson->SetLanguage (language);
    mouseJson->Save();
    ShowLanguageNoticeAndRestart();
}

void MainSettingPage::ShowLanguageNoticeAndRestart()
{
    prompter.Message (TRANS ("Set values of Gaming Mouse"),
                      TRANS ("Changes to the language setting will not take effect until the system is re-login."));
    if (!seams.relaunch ("--launch-main-setting"))
        QZ_LOG_ERROR ("Cannot restart the settings program through the launcher.");
    seams.quit();
}

void MainSettingPage::OnAutoUpdateToggled()
{
    autoUpdate = autoUpdateSwitch.getToggleState();
    SetSwitchPictures();
    autoUpdateText.setText (GetAutoUpdateText(), juce::dontSendNotification);
    restoreButton.SetActive (true);
    auto& appJson = sarvik::GetAppJson();
    appJson.SetAutoCheckNewVersion (autoUpdate);
    appJson.Save();
}

void MainSettingPage::RestoreFactoryDefaults()
{
    if (!prompter.Confirm (TRANS ("Set values of Gaming Mouse"), TRANS ("Are you sure to restore factory defaults?")))
        return;
    autoUpdateSwitch.setToggleState (sarvik::GetDefaultAppJson().GetAutoCheckNewVersion(), juce::sendNotification);

    auto* cache = MouseDataCache::GetInstance();
    const auto mouse = cache->GetMouseInfo();
    if (mouse.devicePath.isNotEmpty() && !seams.resetMouse (mouse.devicePath))
        QZ_LOG_WARNING ("The mouse did not take the factory reset{}", DescribeDeviceForLog (mouse));
    cache->ReloadMacros();

    const auto* defaults = sarvik::GetDefaultMouseJson();
    const auto defaultLanguage = defaults->GetLanguage();
    auto* mouseJson = sarvik::GetMouseJson();
    const bool localeChanged =
        sarvik::LanguageIdToLocaleName (defaultLanguage) != sarvik::LanguageIdToLocaleName (mouseJson->GetLanguage());
    if (localeChanged)
        SelectLanguageItem (defaultLanguage);
    language = defaultLanguage;
    restoreButton.SetActive (false);

    mouseJson->SetCurrentEffect (defaults->GetCurrentEffect());
    mouseJson->SetTurnOn (defaults->GetTurnOn());
    mouseJson->SetRingLightingTurnOn (defaults->GetRingLightingTurnOn());
    mouseJson->SetAllEffects (defaults->GetAllEffects());
    mouseJson->SetFavoriteColors (defaults->GetFavoriteColors());
    mouseJson->SetLanguage (defaultLanguage);
    mouseJson->Save();

    SignalHub::GetInstance().EmitMouseInfo (FactoryReset, mouse);
    if (localeChanged)
        ShowLanguageNoticeAndRestart();
}

void MainSettingPage::OnShown()
{
    restoreButton.SetActive (true);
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
        const auto text = GetFirmwareVersionText (seams.device);
        if (text.isNotEmpty())
            firmwareVersion.setText (text, juce::dontSendNotification);
    }
}

void MainSettingPage::OnFirmwareChecked (const FirmwareOffer& found)
{
    offer = found;
    // A running update owns the button until it ends.
    if (!upgrader.IsBusy())
        firmwareButton.SetActive (offer.newer);
}

void MainSettingPage::UpgradeFirmware()
{
    upgrader.UpgradeFirmware (offer);
}
} // namespace zov
