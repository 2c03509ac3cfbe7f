/*
 * Runs the mouse lighting page, keeping the effect buttons, the wave options, a preview component
 * and the settings panel in step with the mouse. Hub signals and activate all end in Reload.
 * Reload shows an unlit page for connection type 3, or reads the lighting through the loading
 * client and hands it to ShowLoaded. Panel edits reach ApplyLighting, which previews them and
 * sends them one job at a time through the shared PendingWrite. A failed write or an unanswered
 * read starts the page timer, which reads the mouse back every kRecheckMs until it answers.
 */
#include "MouseLightSubPage.h"

#include "LightingArt.h"
#include "MakeEffectPreview.h"
#include "MouseOffComponent.h"
#include <Controls/ControlSeams.h>

#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/MouseJson.h>

namespace zov
{
using namespace sarvik;

namespace
{
// The button index doubles as the effect number: OnEffectButtonClicked passes it to SelectEffect,
// and CreateEffectPreview toggles effectButtons[effect].
const char* const kEffectNames[MouseLightSubPage::kEffectButtonCount] = {
    "Always on", "Breathing", "Colorful", "Waving", "Colorful Circulating", "Trigger"};
// Parallel to kWaveEffects. Option 0 must stay WaveFlow and option 1 WaveSimple, because
// CreateEffectPreview and OnEffectButtonClicked pick options by that order.
const char* const kWaveNames[2] = {"Flowing", "Single color"};
const uint8_t kWaveEffects[2] = {WaveFlow, WaveSimple};
constexpr int kButtonGap = 68;
constexpr float kNoticeFontHeight = 24.0f;

// Returns a fresh copy on every call, so each step sees whichever mouse the cache holds at that
// moment.
SarvikMouseInfo CachedMouse()
{
    return MouseDataCache::GetInstance()->GetMouseInfo();
}

// Width is picture width plus the text width rounded up plus 28. For example, a 40 px picture and
// 83.2 px of text give 40 + 84 + 28 = 152. Toggle buttons sharing radioGroup switch each other
// off.
std::unique_ptr<ImageLabelButton> MakeEffectButton (const juce::String& text, int pictureIndex, int radioGroup,
                                                    const juce::Font& font)
{
    auto button = std::make_unique<ImageLabelButton> (TRANS (text));
    const auto normal = LightingArt::Get (LightingArt::EffectButton (pictureIndex, false));
    const auto down = LightingArt::Get (LightingArt::EffectButton (pictureIndex, true));
    button->setImages (false, false, true, normal, 1.0f, juce::Colours::transparentBlack, normal, 1.0f,
                       juce::Colours::transparentBlack, down, 1.0f, juce::Colours::transparentBlack);
    button->SetLabelFont (font);
    button->SetTextColours (0xffffffff, 0xffffffff, 0xff00b1ff);
    button->setSize (normal.getWidth() + (int) std::ceil (font.getStringWidthFloat (button->getButtonText())) + 28,
                     normal.getHeight());
    button->setClickingTogglesState (true);
    button->setRadioGroupId (radioGroup);
    return button;
}
} // namespace

// The panel's colour callback routes every edit into ApplyLighting.
MouseLightSubPage::MouseLightSubPage()
    : settings ([this] (const juce::Colour& ring, const juce::Colour& wheel) { ApplyLighting (ring, wheel); })
{
    // The layout number defaults to 40 and is clamped to 0.1–10000 before it becomes a font
    // height.
    const float fontHeight = juce::jlimit (
        0.1f, 10000.0f, (float) ControlSeams::GetLayoutNumber ("Lighting", "LightModeButtonFontSize", 40));
    const auto font = ControlSeams::GetInterfaceFont (fontHeight);

    std::vector<ImageLabelButton*> row;
    for (int i = 0; i < kEffectButtonCount; ++i)
    {
        effectButtons[(size_t) i] = MakeEffectButton (kEffectNames[i], i, 2, font);
        effectButtons[(size_t) i]->addListener (this);
        addAndMakeVisible (*effectButtons[(size_t) i]);
        row.push_back (effectButtons[(size_t) i].get());
    }
    // The six effect buttons are centred across x 13–1705. The row must be laid out after the
    // buttons exist, because LayOutRow reads their sizes.
    LayOutRow (row, {13, 47, 1692, effectButtons[0]->getHeight()});

    row.clear();
    for (int i = 0; i < 2; ++i)
    {
        // Both wave options reuse the Waving picture. They use radio group 3, separate from the
        // effect buttons' group 2, so choosing a wave does not untoggle Waving.
        waveOptions[(size_t) i] = MakeEffectButton (kWaveNames[i], kWavingIndex, 3, font);
        waveOptions[(size_t) i]->addListener (this);
        // Added hidden; they appear only while Waving is chosen.
        addChildComponent (*waveOptions[(size_t) i]);
        row.push_back (waveOptions[(size_t) i].get());
    }
    LayOutRow (row, {804, 174, 296, waveOptions[0]->getHeight()});

    // Buttons are enabled only when the panel is idle, no load is running and the connection type
    // is not 3.
    settings.onWorkingChanged = [this] (bool working)
    { SetAllButtonsEnabled (!working && !loading.IsBusy() && CachedMouse().connectionType != 3); };
    settings.onDeviceFailed = [this] { startTimer (kRecheckMs); };
    // Fires kLiveWaitMs after the first outstanding write. If every write has already come back
    // (liveWrites 0), it shows nothing.
    liveWait.fn = [this]
    {
        liveWait.stopTimer();
        if (liveWrites == 0)
            return;
        liveWaitShown = true;
        settings.ShowWaitingForLiveEdit (true);
        SetAllButtonsEnabled (false);
    };

    // The four keys are kept so the destructor can remove each listener.
    auto& hub = SignalHub::GetInstance();
    hubKeys[0] = hub.AddMouseInfoListener (FactoryReset, [this] (const SarvikMouseInfo& m) { OnFactoryReset (m); });
    hubKeys[1] = hub.AddMouseInfoListener (MouseConnect, [this] (const SarvikMouseInfo& m) { OnMouseConnect (m); });
    hubKeys[2] =
        hub.AddMouseInfoListener (MouseDisconnect, [this] (const SarvikMouseInfo& m) { OnMouseDisconnect (m); });
    hubKeys[3] = hub.AddMouseInfoListener (LightingEffectChanged,
                                           [this] (const SarvikMouseInfo& m) { OnLightingEffectChanged (m); });
}

MouseLightSubPage::~MouseLightSubPage()
{
    // Both timers stop first so no tick runs while the page is torn down. Then the saved lighting
    // is sent back and the hub listeners are removed.
    stopTimer();
    liveWait.stopTimer();
    RestoreSavedLighting();
    for (const auto& key : hubKeys)
        SignalHub::GetInstance().RemoveListener (key);
    preview.reset();
}

// Example: six buttons 150 px wide give total = 68 × 5 + 900 = 1240, so x starts at 13 + (1692 −
// 1240) / 2 = 239. Each button is also centred vertically in the area.
void MouseLightSubPage::LayOutRow (const std::vector<ImageLabelButton*>& buttons, juce::Rectangle<int> area)
{
    // One centred row, the buttons at their own sizes, a fixed gap apart.
    int total = kButtonGap * ((int) buttons.size() - 1);
    for (auto* b : buttons)
        total += b->getWidth();
    int x = area.getX() + (area.getWidth() - total) / 2;
    for (auto* b : buttons)
    {
        b->setTopLeftPosition (x, area.getY() + (area.getHeight() - b->getHeight()) / 2);
        x += b->getWidth() + kButtonGap;
    }
}

//==============================================================================
void MouseLightSubPage::activate()
{
    // Every entry point ignores the record it is given. The reason string only labels the log
    // line.
    Reload ("activate");
}

void MouseLightSubPage::OnFactoryReset (const SarvikMouseInfo&)
{
    Reload ("OnFactoryReset");
}

void MouseLightSubPage::OnMouseConnect (const SarvikMouseInfo&)
{
    Reload ("OnMouseConnect");
}

void MouseLightSubPage::OnMouseDisconnect (const SarvikMouseInfo&)
{
    Reload ("OnMouseDisconnect");
}

void MouseLightSubPage::OnLightingEffectChanged (const SarvikMouseInfo&)
{
    Reload ("OnLightingEffectChanged");
}

void MouseLightSubPage::Reload (const char* reason)
{
    // The cache, not the record the hub passes, says which mouse is current.
    const auto device = CachedMouse();
    QZ_LOG_INFO ("{}{}", reason, DescribeDeviceForLog (device));
    ReloadLighting (device);
}

// For connection type 3, the page is set up at once: unlit preview, panel disabled, buttons off.
// Otherwise everything waits for an asynchronous read, and the panel is added later by ShowLoaded.
void MouseLightSubPage::ReloadLighting (const SarvikMouseInfo& device)
{
    if (device.connectionType == 3)
    {
        SetAllButtonsEnabled (false);
        preview = std::make_unique<MouseOffComponent>();
        preview->setBounds (GetPreviewBounds());
        preview->SetEffect (false, juce::Colour (0x00000000), juce::Colour (0x00000000), 100, 0);
        addAndMakeVisible (*preview);
        settings.setBounds (GetPanelBounds());
        settings.DisableControls();
    }
    else
    {
        // Read on the device thread, after the edits sent before; the page waits meanwhile.
        SetAllButtonsEnabled (false);
        settings.ShowLoading (true);
        // The device is captured at request time, so ShowLoaded can tell whether the cached mouse
        // changed before the answer came.
        loading.Read<std::optional<DeviceLighting>> ([device] { return ReadDeviceLighting (device); },
                                                     [this, device] (std::optional<DeviceLighting> raw)
                                                     {
                                                         settings.ShowLoading (false);
                                                         ShowLoaded (device, raw);
                                                     });
        // Returns early; ShowLoaded adds and repaints the panel once the read arrives.
        return;
    }
    addAndMakeVisible (settings);
    repaint();
}

void MouseLightSubPage::ShowLoaded (const SarvikMouseInfo& device, const std::optional<DeviceLighting>& read)
{
    // Device paths are compared ignoring case.
    const auto current = CachedMouse();
    // Read from a mouse that has gone meanwhile (its removal already showed no mouse), or the
    // mouse did not answer: the page stays as it was.
    if (!current.devicePath.equalsIgnoreCase (device.devicePath) || !read)
    {
        SetAllButtonsEnabled (!settings.IsWorking() && current.connectionType != 3);
        // Unanswered: read again once the mouse answers.
        if (!read && current.devicePath.equalsIgnoreCase (device.devicePath))
            startTimer (kRecheckMs);
        return;
    }
    const auto& raw = *read;
    const auto record = ToLightingEffect (device, raw);
    // The mouse answered: what it runs is known again.
    stopTimer();
    settings.ForgetUnconfirmedRestore();
    onMouse = record;
    // Variant 1 means the Waving button will next pick WaveSimple; any other variant picks
    // WaveFlow.
    lastWave = raw.variant == 1 ? (uint8_t) WaveSimple : (uint8_t) WaveFlow;
    SetAllButtonsEnabled (!settings.IsWorking());
    // CreateEffectPreview also sets the button toggles to match the effect.
    auto newPreview = CreateEffectPreview (record.effect);
    if (newPreview == nullptr)
    {
        // An effect this program does not know: shown as unlit, no effect chosen.
        for (auto& b : effectButtons)
            b->setToggleState (false, juce::dontSendNotification);
        ShowWaveOptions (false);
        newPreview = std::make_unique<MouseOffComponent>();
    }
    ShowPreview (std::move (newPreview), record);
    settings.setBounds (GetPanelBounds());
    settings.LoadLighting (record, raw);
    addAndMakeVisible (settings);
    repaint();
}

// Replacing the pointer destroys the old preview. colourB feeds the ring and colourA the wheel,
// and the stored speed is converted by GetEffectSpeedValue.
void MouseLightSubPage::ShowPreview (std::unique_ptr<PreviewMouseComponent> newPreview, const LightingEffect& record)
{
    preview = std::move (newPreview);
    preview->setBounds (GetPreviewBounds());
    preview->SetEffect (record.ringTurnOn != 0, juce::Colour (record.colourB), juce::Colour (record.colourA),
                        record.brightness, GetEffectSpeedValue (record.effect, record.speed));
    addAndMakeVisible (*preview);
}

// The preview is made first, so an unknown effect returns null with the buttons untouched. Toggles
// change with dontSendNotification, so buttonClicked is not re-entered and nothing is sent.
std::unique_ptr<PreviewMouseComponent> MouseLightSubPage::CreateEffectPreview (uint8_t effect)
{
    auto newPreview = MakeEffectPreview (effect);
    if (newPreview == nullptr)
        return nullptr;

    if (effect == Off)
    {
        for (auto& b : effectButtons)
            b->setToggleState (false, juce::dontSendNotification);
        ShowWaveOptions (false);
    }
    else if (effect == WaveFlow || effect == WaveSimple)
    {
        effectButtons[kWavingIndex]->setToggleState (true, juce::dontSendNotification);
        waveOptions[effect == WaveFlow ? 0 : 1]->setToggleState (true, juce::dontSendNotification);
        waveOptions[effect == WaveFlow ? 1 : 0]->setToggleState (false, juce::dontSendNotification);
        for (auto& option : waveOptions)
            option->setVisible (true);
    }
    else
    {
        // The effect value indexes the button array directly, so this branch needs it below
        // kEffectButtonCount.
        effectButtons[effect]->setToggleState (true, juce::dontSendNotification);
        ShowWaveOptions (false);
    }
    return newPreview;
}

// Hiding also untoggles both options, so the next show starts with neither chosen. Showing leaves
// the toggles as they are.
void MouseLightSubPage::ShowWaveOptions (bool show)
{
    for (auto& option : waveOptions)
    {
        if (!show)
            option->setToggleState (false, juce::dontSendNotification);
        option->setVisible (show);
    }
}

void MouseLightSubPage::SetAllButtonsEnabled (bool enabled)
{
    for (auto& b : effectButtons)
        b->setEnabled (enabled);
    for (auto& b : waveOptions)
        b->setEnabled (enabled);
}

//==============================================================================
void MouseLightSubPage::ApplyLighting (const juce::Colour& ringColour, const juce::Colour& wheelColour)
{
    // The panel's record with the new colours: the ring colour goes into colourB and the wheel
    // colour into colourA.
    auto record = settings.GetLighting();
    record.colourB = ringColour.getARGB();
    record.colourA = wheelColour.getARGB();

    std::unique_ptr<PreviewMouseComponent> newPreview;
    // A record that is switched off skips CreateEffectPreview, so the buttons keep their toggles.
    // It is still sendable and previews as unlit.
    if (record.turnOn != 0)
        newPreview = CreateEffectPreview (record.effect);
    const bool known = record.turnOn == 0 || newPreview != nullptr;
    if (newPreview == nullptr)
        newPreview = std::make_unique<MouseOffComponent>();
    ShowPreview (std::move (newPreview), record);

    // An unknown effect is never sent: the mouse keeps what it shows.
    if (!known)
        return;
    {
        // Coalescing example: A is set and job 1 takes it. B arrives during the write and queues
        // job 2. C arrives before job 2 runs, replaces B and returns, so B is never sent.
        std::lock_guard<std::mutex> guard (pendingWrite->lock);
        const bool onItsWay = pendingWrite->record.has_value();
        pendingWrite->record = record;
        pendingWrite->device = CachedMouse();
        if (onItsWay)
            return; // the job already queued sends this one
    }

    // The record stays empty when the job finds nothing waiting (RestoreSavedLighting may have
    // cleared it). ok starts true, so no write means no failure.
    struct Outcome
    {
        bool ok = true;
        std::optional<LightingEffect> record;
    };
    // The device-thread job captures only this shared PendingWrite, never the page.
    auto pending = pendingWrite;
    // A write the mouse is slow to answer: after a moment the page says that it waits and takes
    // no further edit until the outcome is known (a mouse that answers shows nothing).
    liveWrites++;
    settings.ForgetUnconfirmedRestore(); // a read-back can no longer tell the restore from this edit
    // The wait timer starts only once per wait, not on each edit.
    if (!liveWait.isTimerRunning() && !liveWaitShown)
        liveWait.startTimer (kLiveWaitMs);
    const bool queued = settings.work.RunForUser<Outcome> (
        [pending]
        {
            Outcome o;
            SarvikMouseInfo device;
            {
                std::lock_guard<std::mutex> guard (pending->lock);
                o.record = pending->record;
                device = pending->device;
                pending->record.reset();
            }
            if (o.record)
                o.ok = WriteFWLighting (device, *o.record);
            return o;
        },
        [this] (Outcome o)
        {
            // The count drops first, so every outcome (empty, failed or ok) ends the live wait.
            EndLiveWait();
            if (!o.record)
                return;
            if (!o.ok)
                return OnWriteFailed();
            onMouse = *o.record;
            settings.ForgetUnconfirmedRestore();
            // Only wave effects change which wave the Waving button picks next.
            if (o.record->effect == WaveFlow || o.record->effect == WaveSimple)
                lastWave = o.record->effect;
            stopTimer(); // the mouse answers again, and runs what the page shows
        });
    if (!queued)
        EndLiveWait();
}

// Only the last outstanding write ends the wait. With two writes out, the first return takes
// liveWrites from 2 to 1 and stops here. The wait is hidden, and the buttons re-enabled, only if
// it was actually shown.
void MouseLightSubPage::EndLiveWait()
{
    if (--liveWrites > 0)
        return;
    // Resetting to 0 stops an extra call from leaving the count negative.
    liveWrites = 0;
    liveWait.stopTimer();
    if (!liveWaitShown)
        return;
    liveWaitShown = false;
    settings.ShowWaitingForLiveEdit (false);
    SetAllButtonsEnabled (!settings.IsWorking() && !loading.IsBusy() && CachedMouse().connectionType != 3);
}

// The running recheck timer serves as the "already told" flag.
void MouseLightSubPage::OnWriteFailed()
{
    // Told once while the mouse stays silent; edits made meanwhile fail the same way.
    if (isTimerRunning())
        return;
    startTimer (kRecheckMs);
    QZ_LOG_WARNING ("Lighting not changed: the mouse did not answer{}", DescribeDeviceForLog (CachedMouse()));
    // With nothing known on the mouse, the preview and panel keep showing the failed edit.
    if (onMouse)
    {
        auto newPreview = CreateEffectPreview (onMouse->effect);
        if (newPreview == nullptr || onMouse->turnOn == 0)
            newPreview = std::make_unique<MouseOffComponent>();
        ShowPreview (std::move (newPreview), *onMouse);
        settings.ShowMouseLighting (*onMouse);
    }
    settings.prompter.Message (TRANS ("Mouse lighting"),
                               TRANS ("The mouse did not answer. If it changes the lighting later, the page shows it once the mouse answers again."));
}

void MouseLightSubPage::timerCallback()
{
    // Skips a tick while a recheck read or panel work is still running, so at most one recheck
    // read is out.
    if (recheck.IsBusy() || settings.work.IsBusy())
        return;
    const auto device = CachedMouse();
    // For connection type 3, retrying stops.
    if (device.connectionType == 3)
    {
        stopTimer();
        return;
    }
    recheck.Read<std::optional<DeviceLighting>> ([device] { return ReadDeviceLighting (device); },
                                                 [this, device] (std::optional<DeviceLighting> raw)
                                                 {
                                                     // An edit sent meanwhile tells its own outcome.
                                                     if (!raw || !isTimerRunning() || settings.work.IsBusy())
                                                         return;
                                                     stopTimer();
                                                     // A page that never got the mouse's lighting
                                                     // loads it now, and so does one whose restore
                                                     // the mouse carried out late (mouse.json has
                                                     // followed it).
                                                     if (!settings.GetSavedLighting() ||
                                                         settings.FollowLateRestore (device, *raw))
                                                         ShowLoaded (device, raw);
                                                     else
                                                         ShowReadBack (*raw);
                                                 });
}

// The record is built from the current cached mouse rather than a captured one.
void MouseLightSubPage::ShowReadBack (const DeviceLighting& raw)
{
    auto record = ToLightingEffect (CachedMouse(), raw);
    if (record.turnOn != 0)
    {
        // What the mouse runs, which may be an edit it ran late, not what mouse.json holds.
        record.brightness = (uint8_t) juce::jmin (100, (int) raw.brightness);
        // Example: raw speed 0 gives 1 and raw speed 7 gives 5. Brightness 150 is capped at 100.
        record.speed = (uint8_t) juce::jlimit (1, 5, raw.speed + 1);
    }
    onMouse = record;
    // Only raw mode 3 updates lastWave, using the same variant rule as ShowLoaded.
    if (raw.mode == 3)
        lastWave = raw.variant == 1 ? (uint8_t) WaveSimple : (uint8_t) WaveFlow;
    auto newPreview = record.turnOn != 0 ? CreateEffectPreview (record.effect) : nullptr;
    if (newPreview == nullptr)
        newPreview = std::make_unique<MouseOffComponent>();
    ShowPreview (std::move (newPreview), record);
    settings.ShowMouseLighting (record);
    repaint();
}

void MouseLightSubPage::RestoreSavedLighting()
{
    const auto saved = settings.GetSavedLighting();
    // Nothing is sent before the first load, or for an effect numbered above WaveSimple.
    if (!saved || saved->effect > WaveSimple)
        return;
    {
        // An edit still waiting must not land after the saved lighting.
        std::lock_guard<std::mutex> guard (pendingWrite->lock);
        pendingWrite->record.reset();
    }
    const auto device = CachedMouse();
    // The saved raw bytes are preferred; without them the saved record is written.
    if (const auto raw = settings.GetSavedRaw())
        MouseWork::GetInstance().Post ([device, r = *raw] { WriteDeviceLighting (device, r); });
    else
        MouseWork::GetInstance().Post ([device, s = *saved] { WriteFWLighting (device, s); });
    // onMouse is set at posting time, without waiting for the write's outcome.
    onMouse = saved;
}

//==============================================================================
void MouseLightSubPage::buttonClicked (juce::Button* button)
{
    // Effect buttons are matched first; clicks on any other button fall through to the wave
    // options.
    if (!OnEffectButtonClicked (button))
        OnWaveOptionClicked (button);
}

bool MouseLightSubPage::OnEffectButtonClicked (juce::Button* button)
{
    int index = -1;
    for (int i = 0; i < kEffectButtonCount; ++i)
        if (button == effectButtons[(size_t) i].get())
            index = i;
    if (index < 0)
        return false;

    // Turning Waving off hides the options and sends the saved lighting back. Turning off any
    // other effect button does nothing here.
    const bool on = button->getToggleState();
    if (on && index == kWavingIndex)
    {
        for (auto& option : waveOptions)
            option->setVisible (true);
        const auto wave = lastWave;
        // Switching an option on arrives at OnWaveOptionClicked, which selects the effect.
        waveOptions[wave == WaveSimple ? 1 : 0]->setToggleState (true, juce::sendNotificationSync);
    }
    else if (on)
    {
        settings.SelectEffect ((uint8_t) index);
    }
    else if (index == kWavingIndex)
    {
        ShowWaveOptions (false);
        RestoreSavedLighting();
    }
    return true;
}

bool MouseLightSubPage::OnWaveOptionClicked (juce::Button* button)
{
    for (int i = 0; i < 2; ++i)
    {
        if (button != waveOptions[(size_t) i].get())
            continue;
        // An option being switched off (by its radio partner) selects nothing, but still counts as
        // handled.
        if (button->getToggleState())
            settings.SelectEffect (kWaveEffects[i]);
        return true;
    }
    return false;
}

void MouseLightSubPage::mouseDown (const juce::MouseEvent& event)
{
    const auto record = settings.GetLighting();
    // A click replays the preview's fade only for Trigger, switched on, on a connection type other
    // than 3.
    if (preview != nullptr && record.effect == Trigger && record.turnOn != 0 && CachedMouse().connectionType != 3)
        preview->mouseDown (event);
}

// Example: x = 199 + 16 = 215, width = 1705 − 199 − 32 = 1474. A font height of 24 gives height 28
// and top 895 − 16 − 28 = 851.
juce::Rectangle<int> MouseLightSubPage::GetNoticeArea()
{
    const auto area = GetBackgroundArea();
    const int panelRight = GetPanelBounds().getRight();
    const int height = (int) std::ceil (ControlSeams::GetInterfaceFont (kNoticeFontHeight).getHeight()) + 4;
    return {panelRight + 16, area.getBottom() - 16 - height, area.getRight() - panelRight - 32, height};
}

void MouseLightSubPage::paint (juce::Graphics& g)
{
    // Drawn when the page is first shown, not while the program starts.
    if (!background.isValid())
        background = LightingArt::Get (LightingPictureId::PageBackground);
    g.drawImage (background, backgroundArea.toFloat());
    const auto type = CachedMouse().connectionType;
    // The notice is drawn only for connection types 1 and 2.
    if (type == 1 || type == 2)
    {
        g.setColour (juce::Colour (0xffffff00));
        g.setFont (ControlSeams::GetInterfaceFont (kNoticeFontHeight));
        g.drawText (TRANS ("Ring Lighting Mouse Battery Notice"), GetNoticeArea(), juce::Justification::centredRight,
                    true);
    }
}
} // namespace zov
