/*
 * Runs the mouse settings page: battery bar, common-function panel, report-rate radio buttons, DPI
 * slider and restore button, kept in line with what the mouse reports. Device calls run on
 * MouseWork clients. `work` carries user changes and the reads whose results move the controls;
 * `rereading` carries the recheck read; `batteryWork` carries battery reads. While `work` is busy
 * the controls are disabled and the waiting note shows. Every device result is first checked
 * against the current mouse's path. A failed write or read starts the recheck timer, which reads
 * settings and button macros back until the mouse answers.
 */
#include "MouseSettingPage.h"

#include "MouseComponent.h"
#include "RowDrag.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceRetry.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomTextEditor.h>

namespace zov
{
namespace
{
// Connection types as the cache reports them: 3 while no mouse is known, and 2 for Bluetooth,
// where only the last rate button is used.
constexpr int kNoMouse = 3;
constexpr int kBluetooth = 2;
// Attempts at a stage change from the slider before it counts as refused. A change of levels typed
// into the fields gets one attempt.
constexpr int kStageTries = 3;
constexpr int kButtonCount = 7;
constexpr int kDpiChangeSleepAfterFailureMs = 6;
// The five levels and the stage index (0 to 4) shown while no mouse has told its own.
constexpr juce::uint8 kNoMouseLevels[5] = {4, 8, 16, 32, 76};
constexpr int kNoMouseStage = 2;
// Offsets in the device info's ten bytes.
constexpr size_t kRateByte = 1;
// Together with kRateByte: the rate index is at byte 1, the DPI stage at byte 3, and the five
// levels at bytes 5 to 9, all within the ten bytes.
constexpr size_t kStageByte = 3;
constexpr size_t kFirstLevelByte = 5;

SarvikMouseInfo CachedMouse()
{
    return MouseDataCache::GetInstance()->GetMouseInfo();
}

void StoreProfile (const SarvikMouseInfo& mouse, const char* failureText)
{
    // A failed store is only logged, with the caller's text and the device description. Callers
    // still count the change itself as made.
    if (!SarvikMouseManager::StoreProfile (mouse.devicePath, mouse.productId))
        QZ_LOG_ERROR ("{}{}", failureText, zov::DescribeDeviceForLog (mouse));
}

// The device info with the usual attempts; device calls only, for the device thread.
std::optional<zov::sarvik::DeviceInfo> ReadInfo (const SarvikMouseInfo& record)
{
    return zov::sarvik::ReadDeviceInfoWithRetries (record);
}

void SetupCaption (juce::Label& label, const juce::String& text, int y)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (zov::ControlSeams::GetInterfaceFont (20.0f));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centredLeft);
    // All captions share the column's left edge at 37 and width 427; only y differs.
    label.setBounds (37, y, 427, 28);
}
} // namespace

MouseSettingPage::MouseSettingPage()
    : mousePicture (zov::MouseComponent::GetInstance())
    , batteryBar (batteryLevel)
    , dpiSlider (zov::ControlSeams::GetInterfaceFont (14.0f))
    , restoreButton (TRANS ("Restore defaults"), false, true)
    , prompter (*this)
{
    // The default starter begins a JUCE drag carrying the row index. changeListenerCallback calls
    // it through this member.
    startRowDrag = [this] (int index, zov::MacroListComponent_Mouse& row) { StartRowDrag (index, row); };

    SetupCaption (batteryCaption, TRANS ("Remaining Battery"), 104);
    SetupCaption (functionCaption, TRANS ("Common Macro Settings"), 193);
    SetupCaption (reportRateCaption, TRANS ("Report Rate"), 581);
    SetupCaption (dpiCaption, TRANS ("DPI (100 ~ 16000)"), 681);
    for (auto* caption : {&batteryCaption, &functionCaption, &reportRateCaption, &dpiCaption})
        addAndMakeVisible (caption);

    batteryBar.setBounds (37, 146, 427, 21);
    addAndMakeVisible (batteryBar);

    // The panel starts from the file's list. It is built again by SetFunctionPanel after a restore
    // or a factory reset.
    SetFunctionPanel (zov::sarvik::GetMouseJson()->GetFunctions());

    // An empty info. The update calls below act only on the connection type with it: they set up
    // the no-mouse and Bluetooth cases and otherwise return.
    const DeviceInfo info; // read on the device thread once the page stands

    int rate = 125;
    // Rates double from 125, so the labels read 125Hz, 250Hz, 500Hz and so on for kRateCount
    // buttons.
    for (int i = 0; i < kRateCount; ++i, rate *= 2)
    {
        auto button = std::make_unique<zov::RadioButton> (juce::String (rate) + "Hz");
        button->setBounds (37 + 110 * i, 630, 110, 24);
        // Radio group 1 untoggles the other buttons on a click, so buttonClicked finds at most one
        // toggled button.
        button->setRadioGroupId (1);
        button->addListener (this);
        addAndMakeVisible (*button);
        reportRateButtons.push_back (std::move (button));
    }
    UpdateReportRateControls (CachedMouse().connectionType, info);

    // What the slider shows until the mouse tells its own stages (also when that read fails).
    dpiSlider.SetDPILevels (kNoMouseLevels[0], kNoMouseLevels[1], kNoMouseLevels[2], kNoMouseLevels[3],
                            kNoMouseLevels[4]);
    // dontSendNotification keeps sliderValueChanged, and with it a device write, from firing
    // during setup. The same is done wherever the page itself sets the stage.
    dpiSlider.setValue (kNoMouseStage, juce::dontSendNotification);
    dpiSlider.setBounds (37, 718, 424, 76);
    // Called with five levels typed into the slider's fields, in contrast to a stage picked by
    // dragging, which comes through sliderValueChanged.
    dpiSlider.onLevelsChanged = [this] (const juce::uint8* levels) { OnDPILevelsChanged (levels); };
    dpiSlider.addListener (this);
    addAndMakeVisible (dpiSlider);
    UpdateDPIControls (CachedMouse().connectionType, info);

    restoreButton.setBounds (310, 829, 154, 36);
    // Restore is offered only while the cache knows a mouse; SetWorking and SetControlsEnabled
    // change it later.
    restoreButton.SetActive (CachedMouse().connectionType != kNoMouse);
    restoreButton.onClick = [this] { RestoreDefaults(); };
    addAndMakeVisible (restoreButton);

    workingNote.setText (TRANS ("Waiting for the mouse..."), juce::dontSendNotification);
    workingNote.setFont (zov::ControlSeams::GetInterfaceFont (16.0f));
    workingNote.setColour (juce::Label::textColourId, juce::Colour (0xffffff00));
    workingNote.setJustificationType (juce::Justification::centredLeft);
    workingNote.setBounds (37, 833, 260, 28);
    // Added hidden; SetWorking shows it while `work` is busy.
    addChildComponent (workingNote);
    recheck.fn = [this] { RecheckMouse(); };
    // Every start and end of user or read work on `work` passes through here, so the controls and
    // the note always follow it.
    work.onBusyChanged = [this] (bool busy)
    {
        SetWorking (busy);
        // A restore confirmed while the mouse was busy runs once it is free.
        if (!busy && restoreWaiting)
            juce::MessageManager::callAsync (
                [self = juce::WeakReference<MouseSettingPage> (this)]
                {
                    // Checked again inside the posted call: by then the page may be gone, the wait
                    // may have been cleared, or new work may have started.
                    if (self != nullptr && self->restoreWaiting && !self->work.IsBusy())
                    {
                        self->restoreWaiting = false;
                        self->RestoreDefaultsAnswered();
                    }
                });
    };

    auto& hub = zov::SignalHub::GetInstance();
    // The four keys are removed in the destructor. A DPI change reported by the mouse only reads
    // the stage (OnDeviceDPIChanged).
    listenerKeys[0] =
        hub.AddMouseInfoListener (zov::MouseConnect, [this] (const SarvikMouseInfo&) { OnMouseConnect(); });
    listenerKeys[1] =
        hub.AddMouseInfoListener (zov::MouseDisconnect, [this] (const SarvikMouseInfo&) { OnMouseDisconnect(); });
    listenerKeys[2] =
        hub.AddMouseInfoListener (zov::DeviceDPIChanged, [this] (const SarvikMouseInfo&) { OnDeviceDPIChanged(); });
    listenerKeys[3] =
        hub.AddMouseInfoListener (zov::FactoryReset, [this] (const SarvikMouseInfo&) { OnFactoryReset(); });

    // The first real read. The empty info above only covered the cases that need no device answer.
    RefreshFromMouse();
}

MouseSettingPage::~MouseSettingPage()
{
    stopTimer();
    recheck.stopTimer();
    // Timers stop and weak references are cleared first, so no timer or posted call reaches a page
    // that is being destroyed.
    masterReference.clear();
    auto& hub = zov::SignalHub::GetInstance();
    for (const auto& key : listenerKeys)
        hub.RemoveListener (key);
    // The picture is shared and outlives the page.
    if (mousePicture != nullptr && mousePicture->getParentComponent() == this)
        removeChildComponent (mousePicture);
}

//==============================================================================
void MouseSettingPage::SetFunctionPanel (const std::vector<zov::sarvik::MacroSet>& functions)
{
    // The old panel stops sending to this page and is detached. The assignment below then deletes
    // it, together with any editor it owns.
    if (functionPanel != nullptr)
    {
        functionPanel->removeChangeListener (this);
        removeChildComponent (functionPanel.get());
    }
    functionPanel = std::make_unique<zov::MouseFunctionComponent> (functions);
    // The panel's rows are laid out 40 high with 16 gaps inside these 336 pixels.
    functionPanel->setBounds (37, 237, 427, 336);
    functionPanel->addChangeListener (this);
    addAndMakeVisible (*functionPanel);
}

void MouseSettingPage::SetControlsEnabled (bool on)
{
    // Unlike SetWorking, this ignores the connection type and Bluetooth's single rate, and it
    // leaves the working note alone.
    for (auto& b : reportRateButtons)
        b->setEnabled (on);
    dpiSlider.setEnabled (on);
    restoreButton.SetActive (on);
}

void MouseSettingPage::SetWorking (bool on)
{
    // While the mouse works on a change nothing else may be sent: the controls wait.
    const bool connected = CachedMouse().connectionType != kNoMouse;
    const bool bluetooth = CachedMouse().connectionType == kBluetooth;
    for (int i = 0; i < kRateCount; ++i)
        reportRateButtons[(size_t) i]->setEnabled (!on && connected && (!bluetooth || i == kRateCount - 1));
    dpiSlider.setEnabled (!on && connected);
    restoreButton.SetActive (!on && connected);
    workingNote.setVisible (on);
}

void MouseSettingPage::DeviceFailed (const juce::String& text)
{
    // The recheck later reads what the mouse really holds, so the page ends on the mouse's state
    // even if the failed change went through late.
    QZ_LOG_WARNING ("Mouse settings: {}", text.toStdString());
    recheck.startTimer (kRecheckMs);
    if (prompter.Message)
        prompter.Message (TRANS ("Mouse Settings"), text);
}

void MouseSettingPage::RecheckMouse()
{
    // After a failed or late write: what the mouse holds (its settings and the macros on its
    // buttons), read once it answers again, so the page and the picture end on the mouse's state.
    if (work.IsBusy() || rereading.IsBusy())
        return;
    const auto mouse = CachedMouse();
    // With no mouse there is nothing to read and the timer ends. A later connect reads on its own.
    if (mouse.connectionType == kNoMouse)
    {
        recheck.stopTimer();
        return;
    }
    struct Reading
    {
        DeviceInfo info;
        std::optional<std::map<int, zov::CachedButtonMacro>> macros;
    };
    rereading.Read<Reading> (
        [mouse]
        {
            Reading r;
            r.info = ReadInfo (mouse);
            // Button macros are read only when the settings answered, so a silent mouse costs just
            // the settings attempts.
            if (r.info)
                r.macros = MouseDataCache::ReadAllButtonMacrosAnswered (mouse);
            return r;
        },
        [this, mouse] (Reading r)
        {
            // A stopped timer means a successful write or an earlier read already settled the
            // page. A busy `work` brings its own result.
            if (work.IsBusy() || !recheck.isTimerRunning())
                return;
            // Another mouse is current now: its own read (on its arrival) tells the page.
            if (!IsCurrentMouse (mouse))
            {
                recheck.stopTimer();
                return;
            }
            // An incomplete read keeps the timer running, so the next tick tries again.
            if (!r.info || !r.macros)
                return;
            recheck.stopTimer();
            // Taken only once. These are the settings shown when a restore got no answer. If the
            // read-back differs in rate, stage or any level, or holds fewer button macros than the
            // cache counted then, the mouse ran the restore after all, and the common functions
            // follow it to their defaults.
            if (const auto before = std::exchange (unconfirmedRestore, std::nullopt))
            {
                const auto* l = r.info->bytes.data() + kFirstLevelByte;
                const bool changed = r.info->bytes[kRateByte] != before->rate ||
                                     r.info->bytes[kStageByte] != before->stage ||
                                     !std::equal (before->levels.begin(), before->levels.end(), l) ||
                                     (int) r.macros->size() < before->macros;
                if (changed)
                {
                    QZ_LOG_INFO ("The mouse carried out the restore of its defaults late{}",
                                 zov::DescribeDeviceForLog (mouse));
                    LoadDefaultCommonMacros();
                }
            }
            MouseDataCache::GetInstance()->SetMacros (mouse, std::move (*r.macros));
            if (mousePicture != nullptr)
                mousePicture->RefreshButtonsFromCache();
            // The type is read again: it may have changed while the read ran on the device thread.
            const int type = CachedMouse().connectionType;
            UpdateReportRateControls (type, r.info);
            UpdateDPIControls (type, r.info);
        });
}

bool MouseSettingPage::IsCurrentMouse (const SarvikMouseInfo& mouse)
{
    // Mice are matched by device path, ignoring case.
    return CachedMouse().devicePath.equalsIgnoreCase (mouse.devicePath);
}

void MouseSettingPage::SelectReportRate (int index)
{
    // selectedReportRate is the rate the page last showed as the mouse's; buttonClicked falls back
    // to it.
    selectedReportRate = (uint8_t) index;
    reportRateButtons[(size_t) index]->setToggleState (true, juce::dontSendNotification);
}

void MouseSettingPage::UpdateReportRateControls (int connectionType, const DeviceInfo& info)
{
    // On Bluetooth the last rate is shown whatever the device reports, and the others are
    // disabled; the last button's enabled state is left to SetWorking.
    if (connectionType == kBluetooth)
    {
        SelectReportRate (kRateCount - 1);
        for (int i = 0; i < kRateCount - 1; ++i)
            reportRateButtons[(size_t) i]->setEnabled (false);
        return;
    }
    if (connectionType == kNoMouse)
    {
        for (auto& b : reportRateButtons)
            b->setEnabled (false);
        return;
    }
    if (!info)
        return;
    // The byte is an index into the buttons, not a rate: for example, 2 selects the third button,
    // "500Hz". A byte at or past kRateCount is logged and leaves the selection as it was.
    const int index = info->bytes[kRateByte];
    if (index >= kRateCount)
    {
        QZ_LOG_ERROR ("Report rate index {} from the mouse is out of range; no rate selected{}", index,
                      zov::DescribeDeviceForLog (CachedMouse()));
        return;
    }
    SelectReportRate (index);
}

void MouseSettingPage::UpdateDPIControls (int connectionType, const DeviceInfo& info)
{
    if (connectionType == kNoMouse)
    {
        // Back to the no-mouse levels and stage, recorded as accepted, so a later refused change
        // falls back to these.
        dpiSlider.SetDPILevels (kNoMouseLevels[0], kNoMouseLevels[1], kNoMouseLevels[2], kNoMouseLevels[3],
                                kNoMouseLevels[4]);
        dpiSlider.setValue (kNoMouseStage, juce::dontSendNotification);
        dpiSlider.setEnabled (false);
        acceptedStage = kNoMouseStage;
        acceptedLevels = dpiSlider.GetDPILevels();
        return;
    }
    if (!info)
        return;
    const auto* l = info->bytes.data() + kFirstLevelByte;
    std::array<juce::uint8, 5> levels{l[0], l[1], l[2], l[3], l[4]};
    // OrderDpiLevels may change `levels` in place. A true result means the page shows other levels
    // than the mouse sent; sliderValueChanged then sends the shown levels along with the next
    // stage.
    levelsDifferFromMouse = zov::OrderDpiLevels (levels);
    if (levelsDifferFromMouse)
        QZ_LOG_WARNING ("DPI levels {} {} {} {} {} from the mouse are out of order or range; shown as {} {} {} {} {} "
                        "and written with the next DPI change{}",
                        l[0], l[1], l[2], l[3], l[4], levels[0], levels[1], levels[2], levels[3], levels[4],
                        zov::DescribeDeviceForLog (CachedMouse()));
    dpiSlider.SetDPILevels (levels[0], levels[1], levels[2], levels[3], levels[4]);
    // The accepted levels are read back from the slider, so they hold exactly what it shows.
    acceptedLevels = dpiSlider.GetDPILevels();
    const int stage = info->bytes[kStageByte];
    // Stages run from 0 to 4, one per level. A larger byte is logged and the slider keeps its
    // stage.
    if (stage <= 4)
    {
        dpiSlider.setValue (stage, juce::dontSendNotification);
        acceptedStage = stage;
    }
    else
        QZ_LOG_ERROR ("DPI stage {} from the mouse is out of range; the slider keeps its stage{}", stage,
                      zov::DescribeDeviceForLog (CachedMouse()));
}

void MouseSettingPage::RefreshFromMouse()
{
    const auto mouse = CachedMouse();
    if (mouse.connectionType == kNoMouse)
    {
        // `{}` is an empty DeviceInfo; the no-mouse branches need no device answer.
        UpdateReportRateControls (kNoMouse, {});
        UpdateDPIControls (kNoMouse, {});
        return;
    }
    // Everything the page shows of the mouse, the battery too: a page built before the mouse was
    // known would otherwise show a full bar until its next period.
    UpdateBatteryLevel();
    // Read on the device thread, after whatever the page sent before; the controls wait meanwhile.
    work.Read<DeviceInfo> ([mouse] { return ReadInfo (mouse); },
                           [this, mouse] (DeviceInfo info)
                           {
                               // Read of a mouse that is no longer the current one: the new
                               // mouse's arrival reads it again.
                               if (!IsCurrentMouse (mouse))
                                   return;
                               // The type is read again after the device thread answered, for the
                               // same reason as in RecheckMouse.
                               const int type = CachedMouse().connectionType;
                               UpdateReportRateControls (type, info);
                               UpdateDPIControls (type, info);
                               // Unanswered: read again once the mouse answers.
                               if (!info && type != kNoMouse)
                                   recheck.startTimer (kRecheckMs);
                           });
}

//==============================================================================
void MouseSettingPage::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &dpiSlider)
        return;
    const int stage = (int) dpiSlider.getValue();
    // Only one change goes to the mouse at a time. While a write runs, the slider snaps back to
    // the stage the mouse last accepted.
    if (work.IsBusy())
    {
        dpiSlider.setValue (acceptedStage, juce::dontSendNotification);
        return;
    }
    const auto mouse = CachedMouse();
    // Levels the page put in order go with the stage, so the stage runs the DPI shown.
    const bool withLevels = levelsDifferFromMouse;
    const auto levels = acceptedLevels;
    const bool queued = work.RunForUser<bool> (
        [mouse, stage, withLevels, levels]
        {
            // Up to kStageTries attempts. The first one that takes also stores the profile.
            for (int attempt = 0; attempt < kStageTries; ++attempt)
            {
                if (zov::sarvik::SetDpi (mouse, stage, withLevels ? &levels : nullptr))
                {
                    StoreProfile (mouse, "Store profile info to external memory fail when slider value changed");
                    return true;
                }
            }
            return false;
        },
        [this, stage, mouse] (bool ok)
        {
            // A result for a mouse that has gone is dropped, and the current mouse is read
            // instead.
            if (!IsCurrentMouse (mouse))
                return RefreshFromMouse();
            if (ok)
            {
                acceptedStage = stage;
                // The levels went with the stage, so the page and the mouse agree again.
                levelsDifferFromMouse = false;
                recheck.stopTimer();
                return;
            }
            // Refused or unanswered: show what the mouse still runs.
            dpiSlider.setValue (acceptedStage, juce::dontSendNotification);
            DeviceFailed (TRANS ("The mouse did not answer. If it changes the DPI later, the page shows it once the "
                                 "mouse answers again."));
        });
    // RunForUser returned false, so nothing was queued and no result will come. The slider goes
    // back at once.
    if (!queued)
        dpiSlider.setValue (acceptedStage, juce::dontSendNotification);
}

void MouseSettingPage::OnDPILevelsChanged (const juce::uint8* levels)
{
    const auto mouse = CachedMouse();
    const int stage = (int) dpiSlider.getValue();
    const std::array<juce::uint8, 5> typed{levels[0], levels[1], levels[2], levels[3], levels[4]};
    // Puts the accepted levels back, with a box when the mouse refused. A busy page or a change
    // that was not queued sets them back silently.
    auto keepAccepted = [this] (bool tell)
    {
        const auto a = acceptedLevels;
        // Posted so the slider's own field update finishes first; otherwise that update could
        // overwrite the levels set back here.
        juce::MessageManager::callAsync (
            [self = juce::WeakReference<MouseSettingPage> (this), a, tell]
            {
                // After the slider's own field update has finished: the value the mouse kept, and
                // why the typed one is gone.
                if (self == nullptr)
                    return;
                self->dpiSlider.SetDPILevels (a[0], a[1], a[2], a[3], a[4]);
                if (tell && self->prompter.Message)
                    self->prompter.Message (
                        TRANS ("Mouse Settings"),
                        TRANS ("The mouse did not accept the DPI value. It keeps its previous value."));
            });
    };
    if (work.IsBusy())
        return keepAccepted (false);

    const bool queued = work.RunForUser<bool> (
        [mouse, stage, typed]
        {
            // One attempt only, unlike a stage change from the slider.
            if (!zov::sarvik::SetDpi (mouse, stage, &typed))
                return false;
            StoreProfile (mouse, "Store profile info to external memory fail when DPI level value change");
            return true;
        },
        [this, mouse, typed, keepAccepted] (bool ok)
        {
            if (ok)
            {
                acceptedLevels = typed;
                levelsDifferFromMouse = false;
                recheck.stopTimer();
                return;
            }
            QZ_LOG_ERROR ("The mouse refused DPI levels {} {} {} {} {}{}", typed[0], typed[1], typed[2], typed[3],
                          typed[4], zov::DescribeDeviceForLog (mouse));
            // The mouse may still carry out the refused levels later, so the page rechecks.
            recheck.startTimer (kRecheckMs);
            keepAccepted (true);
        });
    if (!queued)
        keepAccepted (false);
}

void MouseSettingPage::buttonClicked (juce::Button*)
{
    const auto mouse = CachedMouse();
    // Bluetooth keeps its fixed rate and no mouse has no rate, so a click does nothing there.
    if (mouse.connectionType == kBluetooth || mouse.connectionType == kNoMouse)
        return;
    // The index of the toggled button; the radio group leaves at most one.
    int index = -1;
    for (int i = 0; i < kRateCount && index < 0; ++i)
        if (reportRateButtons[(size_t) i]->getToggleState())
            index = i;
    // Every click sends, also one on the rate shown as selected: after a failed read the page
    // does not know what the mouse runs.
    if (index < 0)
        return;
    // While a write runs, the click is undone. The rate on its way is shown again, or, if none,
    // the last rate confirmed.
    if (work.IsBusy())
    {
        // The rate on its way to the mouse stays shown.
        reportRateButtons[(size_t) (pendingRate >= 0 ? pendingRate : selectedReportRate)]->setToggleState (
            true, juce::dontSendNotification);
        return;
    }

    // Marks the rate on its way, so clicks during the write can show it again.
    pendingRate = index;
    const bool queued = work.RunForUser<bool> (
        [mouse, index]
        {
            if (!zov::sarvik::SetReportRate (mouse, index))
                return false;
            StoreProfile (mouse, "Store button info to external memory fail when report rate button clicked");
            return true;
        },
        [this, index, mouse] (bool ok)
        {
            // Cleared first on every outcome, including a result for a mouse that has gone.
            pendingRate = -1;
            if (!IsCurrentMouse (mouse))
                return RefreshFromMouse();
            if (ok)
            {
                SelectReportRate (index);
                recheck.stopTimer();
                return;
            }
            // Refused or unanswered: the selection goes back to the last confirmed rate.
            SelectReportRate (selectedReportRate);
            DeviceFailed (TRANS ("The mouse did not answer. If it changes the report rate later, the page shows it "
                                 "once the mouse answers again."));
        });
    if (!queued)
    {
        // Nothing was queued, so nothing is on its way and the selection goes back at once.
        pendingRate = -1;
        SelectReportRate (selectedReportRate);
    }
}

//==============================================================================
void MouseSettingPage::UpdateBatteryLevel()
{
    // Stamped on every request, even a deferred or skipped one, so SetShown counts the period from
    // the last request.
    batteryReadAt = juce::Time::getMillisecondCounter();
    // One reading at a time: a silent mouse does not pile them up on the device thread. One asked
    // for meanwhile (a mouse that became known) follows it, since the reading under way may be of
    // a mouse that has gone.
    if (batteryWork.IsBusy())
    {
        // The flag makes the result of the running read start one more read; it is cleared when a
        // read starts.
        batteryReadAgain = true;
        return;
    }
    batteryReadAgain = false;
    const auto mouse = CachedMouse();
    // No device path, no read; the bar keeps its value.
    if (mouse.devicePath.isEmpty())
        return;
    batteryWork.Read<std::optional<uint8_t>> ([path = mouse.devicePath]
                                              { return zov::sarvik::ReadBatteryLevel (path); },
                                              [this, mouse] (std::optional<uint8_t> level)
                                              {
                                                  if (level && IsCurrentMouse (mouse))
                                                  {
                                                      // Clamped to 100 and scaled to 0 to 1. For example,
                                                      // a reading of 45 shows 0.45, and 130 shows a full
                                                      // bar.
                                                      batteryLevel = juce::jmin (100, (int) *level) / 100.0;
                                                      batteryBar.SetProgress (batteryLevel);
                                                  }
                                                  // The follow-up read is posted and checked again,
                                                  // since by then the page may be gone or a read may
                                                  // already have run.
                                                  if (batteryReadAgain)
                                                      juce::MessageManager::callAsync (
                                                          [self = juce::WeakReference<MouseSettingPage> (this)]
                                                          {
                                                              if (self != nullptr && self->batteryReadAgain)
                                                                  self->UpdateBatteryLevel();
                                                          });
                                              });
}

void MouseSettingPage::SetShown (bool shown)
{
    if (!shown)
    {
        stopTimer();
        return;
    }
    // The mouse tells no change of its battery: it is asked once a period while the page shows.
    auto since = juce::Time::getMillisecondCounter() - batteryReadAt;
    if (since >= (juce::uint32) kBatteryPeriodMs)
    {
        UpdateBatteryLevel();
        since = 0;
    }
    // After an immediate read `since` is 0, so the timer waits a full period.
    startTimer (kBatteryPeriodMs - (int) since);
}

void MouseSettingPage::timerCallback()
{
    // The timer is restarted with the full period, since SetShown may have started it with a
    // shorter remainder.
    UpdateBatteryLevel();
    startTimer (kBatteryPeriodMs);
}

//==============================================================================
void MouseSettingPage::OnMouseConnect()
{
    // The controls come back only when no write is under way. The read below then sets each of
    // them from the mouse.
    SetControlsEnabled (!work.IsBusy());
    RefreshFromMouse();
}

void MouseSettingPage::OnMouseDisconnect()
{
    // The controls are disabled only when the cache holds no mouse at all.
    if (CachedMouse().devicePath.isEmpty())
        SetControlsEnabled (false);
}

void MouseSettingPage::OnDeviceDPIChanged()
{
    const auto mouse = CachedMouse();
    const auto path = mouse.devicePath;
    // Queued on `work`, so it follows any change the page sent before.
    work.Read<DeviceInfo> (
        [path]
        {
            // Each attempt waits first, then waits more after a miss. An empty info comes back
            // when all kDeviceAttempts fail.
            for (int attempt = 0; attempt < zov::kDeviceAttempts; ++attempt)
            {
                zov::DeviceRetrySleep (zov::kDeviceRetrySleepMs);
                if (auto info = zov::sarvik::ReadDeviceInfo (path))
                    return info;
                zov::DeviceRetrySleep (kDpiChangeSleepAfterFailureMs);
            }
            return DeviceInfo{};
        },
        [this, mouse] (DeviceInfo info)
        {
            // Only the stage is taken from this read; the levels and the rate stay as they are.
            if (!info || !IsCurrentMouse (mouse))
                return;
            const int stage = info->bytes[kStageByte];
            if (stage <= 4)
            {
                dpiSlider.setValue (stage, juce::dontSendNotification);
                acceptedStage = stage;
            }
        });
}

void MouseSettingPage::OnFactoryReset()
{
    // The picture's captions go back at once. The common functions go to their defaults and the
    // settings are read again.
    mousePicture->ResetButtonCaptions();
    mousePicture->repaint();
    LoadDefaultCommonMacros();
    RefreshFromMouse();
}

//==============================================================================
void MouseSettingPage::RestoreDefaults()
{
    // No question while device work runs.
    if (work.IsBusy())
        return;
    // A SafePointer, since the question box may outlive the page.
    prompter.Ask (TRANS ("Mouse Settings"), TRANS ("Are you sure to restore defaults?"),
                  [self = juce::Component::SafePointer<MouseSettingPage> (this)] (bool ok)
                  {
                      if (ok && self != nullptr)
                          self->RestoreDefaultsAnswered();
                  });
}

void MouseSettingPage::RestoreDefaultsAnswered()
{
    if (work.IsBusy())
    {
        // Device work started while the question was open (the mouse's own DPI button, say):
        // the restore waits for it, and the page shows that it waits meanwhile.
        restoreWaiting = true;
        return;
    }
    // The mouse may have gone while the question was open.
    if (CachedMouse().connectionType == kNoMouse)
    {
        if (prompter.Message)
            prompter.Message (TRANS ("Mouse Settings"),
                              TRANS ("The mouse was disconnected before its settings could be restored."));
        return;
    }

    struct Outcome
    {
        int buttonsTaken = 0;
        bool rate = false, dpi = false;
        DeviceInfo info;
        std::optional<std::map<int, zov::CachedButtonMacro>> macros;
    };
    const auto mouse = CachedMouse();
    const bool queued = work.RunForUser<Outcome> (
        [mouse]
        {
            Outcome o;
            // Each of the seven buttons is reset on its own. The buttons are stored only when all
            // seven were taken.
            for (int index = 0; index < kButtonCount; ++index)
                if (SarvikMouseManager::ResetButton (mouse.devicePath, index))
                    ++o.buttonsTaken;
            if (o.buttonsTaken == kButtonCount && !SarvikMouseManager::StoreButtons (mouse.devicePath, mouse.productId))
                QZ_LOG_ERROR ("Store button info to external memory fail when load default mouse component{}",
                              zov::DescribeDeviceForLog (mouse));
            // Rate and DPI are reset whatever the buttons did, each logged on failure.
            o.rate = zov::sarvik::ResetPartToDefault (mouse, zov::sarvik::DevicePart::ReportRate);
            if (!o.rate)
                QZ_LOG_ERROR ("MouseSettingPage::LoadDefaultReportRate() call QzMouV1_ResetPartToDefault() Report "
                              "Rate, failed");
            o.dpi = zov::sarvik::ResetPartToDefault (mouse, zov::sarvik::DevicePart::Dpi);
            if (!o.dpi)
                QZ_LOG_ERROR ("MouseSettingPage::LoadDefaultDPI() call QzMouV1_ResetPartToDefault() DPI, failed");
            // Read back only if some part answered. A mouse that answered nothing is left to the
            // recheck.
            if (o.buttonsTaken > 0 || o.rate || o.dpi)
            {
                o.info = ReadInfo (mouse);
                // Whatever the mouse now runs, so a refused button keeps showing its macro.
                o.macros = MouseDataCache::ReadAllButtonMacrosAnswered (mouse);
            }
            return o;
        },
        [this, mouse] (Outcome o)
        {
            // A result for another mouse is dropped, and the current one is read instead.
            if (!IsCurrentMouse (mouse))
                return RefreshFromMouse();
            // Any part taken means the mouse ran at least part of the restore, so the common
            // functions and what was read back are shown.
            const bool answered = o.buttonsTaken > 0 || o.rate || o.dpi;
            if (answered)
            {
                // The common functions live in mouse.json only: restored with the mouse.
                LoadDefaultCommonMacros();
                if (o.macros)
                    MouseDataCache::GetInstance()->SetMacros (mouse, std::move (*o.macros));
                mousePicture->RefreshButtonsFromCache();
                const int type = CachedMouse().connectionType;
                UpdateReportRateControls (type, o.info);
                UpdateDPIControls (type, o.info);
            }
            // Full success needs every part taken and both read-backs answered. Anything else ends
            // in DeviceFailed, which starts the recheck.
            if (o.buttonsTaken == kButtonCount && o.rate && o.dpi && o.info && o.macros)
            {
                recheck.stopTimer();
                return;
            }
            if (!answered)
            {
                // The mouse may carry the restore out once it answers: the read-back then finds
                // other settings than these and restores the common functions with it.
                unconfirmedRestore = HeldSettings{selectedReportRate, acceptedStage, acceptedLevels,
                                                  (int) MouseDataCache::GetInstance()->GetMacroNames().size()};
                return DeviceFailed (TRANS ("The mouse did not answer. If it restores its defaults later, the page "
                                            "shows it once the mouse answers again."));
            }
            // Partial success: the message names what the mouse confirmed and what it did not.
            DeviceFailed (DescribeRestoreParts (o.buttonsTaken, o.rate, o.dpi));
        });
    juce::ignoreUnused (queued);
}

juce::String MouseSettingPage::DescribeRestoreParts (int buttonsTaken, bool rate, bool dpi)
{
    // What the mouse confirmed and what it did not, part by part.
    juce::StringArray took, missed;
    // Called only when the restore was not a full success. For example, 5 buttons and the rate
    // taken but not the DPI: took holds "5 of 7 buttons" and "the report rate"; missed holds "the
    // other buttons" and "the DPI".
    const auto buttons = buttonsTaken == kButtonCount ? TRANS ("all buttons")
                                                      : TRANS ("%1 of %2 buttons")
                                                            .replace ("%1", juce::String (buttonsTaken))
                                                            .replace ("%2", juce::String (kButtonCount));
    (buttonsTaken > 0 ? took : missed).add (buttonsTaken > 0 ? buttons : TRANS ("the buttons"));
    if (buttonsTaken > 0 && buttonsTaken < kButtonCount)
        missed.add (TRANS ("the other buttons"));
    (rate ? took : missed).add (TRANS ("the report rate"));
    (dpi ? took : missed).add (TRANS ("the DPI"));
    // missed is empty only when every part was taken, which reaches here only when a read-back
    // failed.
    if (missed.isEmpty())
        return TRANS ("The mouse restored its defaults, but did not answer when read back. The page shows what the "
                      "mouse holds once it answers again.");
    return TRANS ("The mouse restored the defaults of: %1. It did not confirm: %2. The page shows what the mouse holds "
                  "once it answers again.")
        .replace ("%1", took.joinIntoString (", "))
        .replace ("%2", missed.joinIntoString (", "));
}

void MouseSettingPage::LoadDefaultCommonMacros()
{
    // The defaults come from the default settings file, not from the mouse.
    const auto defaults = zov::sarvik::GetDefaultMouseJson()->GetFunctions();
    if (!zov::MouseFunctionComponent::SaveFunctions (defaults))
    {
        // The rows keep showing what the file holds.
        QZ_LOG_ERROR ("The default common functions were not saved to mouse.json");
        if (prompter.Message)
            prompter.Message (TRANS ("Mouse Settings"),
                              TRANS ("The common functions were not restored: the settings file cannot be written."));
        return;
    }

    // With no edit open, the panel is rebuilt at once from the defaults.
    if (functionPanel == nullptr || !functionPanel->IsEditing())
    {
        SetFunctionPanel (defaults);
        return;
    }

    // The old panel's editor is open: end it as Cancel and swap the panel once its result has
    // been handled.
    functionPanel->CancelEdit();
    // The panel's EditEnded calls this before it looks at the result. The cancel flag set just
    // above keeps the edit from being saved. The posted swap runs after that call returns and
    // reloads from the file, which already holds the defaults.
    functionPanel->onEditEnded = [self = juce::WeakReference<MouseSettingPage> (this)]
    {
        // Posted from inside the editor's result, so it runs once the panel is done with it.
        juce::MessageManager::callAsync (
            [self]
            {
                if (self != nullptr)
                    self->SetFunctionPanel (zov::sarvik::GetMouseJson()->GetFunctions());
            });
    };
}

//==============================================================================
void MouseSettingPage::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The function panel is the only broadcaster this page listens to.
    if (functionPanel == nullptr)
        return;
    // Raw pointers to the panel's rows, in row order, for the shared drag helper.
    std::vector<zov::MacroListComponent_Mouse*> rows;
    for (auto& row : functionPanel->GetRows())
        rows.push_back (row.get());
    zov::StartFirstRequestedRowDrag (rows, startRowDrag);
}

void MouseSettingPage::StartRowDrag (int index, zov::MacroListComponent_Mouse& row)
{
    // The index is the drag description and the row is the drag source, with no image and within
    // this window, as on the macro page.
    startDragging (juce::var (index), &row, juce::ScaledImage(), false, nullptr, nullptr);
}

void MouseSettingPage::paint (juce::Graphics& g)
{
    // The panel's rectangle (22, 63) to (1712, 896) with its lower-left corner cut by 20.
    auto panel = zov::MakeCutCornerPath (1690.0f, 833.0f, 0.0f, 20.0f);
    panel.applyTransform (juce::AffineTransform::translation (22.0f, 63.0f));
    g.setColour (juce::Colour (0xE5121212));
    g.fillPath (panel);
    g.setColour (juce::Colour (0xFF003345));
    g.strokePath (panel, juce::PathStrokeType (2.0f));
    // The vertical divider at columnWidth reaches 1 beyond the panel's top edge at 63 and bottom
    // edge at 896.
    g.drawLine ((float) columnWidth, 62.0f, (float) columnWidth, 897.0f, 2.0f);
}
} // namespace zov
