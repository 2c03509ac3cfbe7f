/*
 * Runs the lighting settings panel. It holds the record being edited (lighting), the last record
 * known to be stored (savedLighting and savedRaw), and the controls that show them. Each edit
 * changes lighting, arms Save and calls the lighting callback with the ring and wheel colours.
 * Save writes mouse.json first and then has the device work store the lighting, putting the file
 * back if the mouse fails. Restore asks first, resets the mouse's lighting, then resets
 * mouse.json. While device work, loading or a pending live edit holds, the panel is disabled and
 * the yellow note shows.
 */
#include "MouseLightSetting.h"

#include <Controls/ColorPickerCallOut.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>

#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseSettingsDevice.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Settings/MouseJson.h>

namespace zov
{
using namespace sarvik;

namespace
{
const juce::Colour kCaptionColour{0xffbdbdbd};

juce::Colour ColourOf (uint32_t argb)
{
    return juce::Colour (argb);
}

// The effect's record from mouse.json, or, when mouse.json has no entry for it, the shipped one
// with the user's two switches.
LightingEffect StoredOrDefaultEffect (uint8_t effect)
{
    const auto* store = GetMouseJson();
    if (store->HasEffect (effect))
        return store->GetEffect (effect);
    auto record = GetDefaultMouseJson()->GetEffect (effect);
    // The effect byte is forced, so the record carries the requested effect whatever the default
    // file holds for it.
    record.effect = effect;
    record.turnOn = store->GetTurnOn() ? 1 : 0;
    record.ringTurnOn = store->GetRingLightingTurnOn() ? 1 : 0;
    return record;
}

void ShowSwitchPicture (juce::ImageButton& button, bool on)
{
    // The one picture is given for the normal, over and down states, so the switch shows only its
    // on or off state.
    const auto image = ControlPictures::Get (on ? PictureId::SwitchOn : PictureId::SwitchOff);
    button.setImages (false, false, true, image, 1.0f, juce::Colours::transparentBlack, image, 1.0f,
                      juce::Colours::transparentBlack, image, 1.0f, juce::Colours::transparentBlack);
}

constexpr int kCaptionWidth = 168;

// A one-line caption in the interface font: at the given height when it fits the caption's
// width, else smaller down to 16 and then narrowed (long Russian captions), never cut.
void FitCaption (juce::Label& label, float height)
{
    // The text shrinks one point at a time while it is wider than the room. For example, a
    // 20-point caption too wide for its room steps down to 16 at the lowest, and the 0.7
    // horizontal scale then squeezes it.
    const int room = kCaptionWidth - label.getBorderSize().getLeftAndRight();
    auto font = ControlSeams::GetInterfaceFont (height);
    while (font.getHeight() > 16.0f && font.getStringWidthFloat (label.getText()) > (float) room)
        font.setHeight (font.getHeight() - 1.0f);
    label.setFont (font);
    label.setMinimumHorizontalScale (0.7f);
}

float SwitchCaptionHeight()
{
    // The size comes from the layout settings under Lighting / SwitchLabelFontSize, with 20 given
    // as the default.
    return (float) ControlSeams::GetLayoutNumber ("Lighting", "SwitchLabelFontSize", 20);
}

void PlaceVisible (juce::Component& c, juce::Rectangle<int> bounds)
{
    // Hidden controls keep their old bounds; UpdateLayout also skips them when stacking the
    // sections.
    if (c.isVisible())
        c.setBounds (bounds);
}
} // namespace

MouseLightSetting::MouseLightSetting (const LightingCallback& callback)
    : restoreButton (TRANS ("Restore defaults"), false, true)
    , saveButton (TRANS ("Save"), true, false)
    , lightingCallback (callback)
{
    // The starting record until a mouse record is loaded: both switches on, colour cycle, full
    // brightness and speed 3 ("Medium").
    lighting.turnOn = 1;
    lighting.ringTurnOn = 1;
    lighting.effect = ColorCycleFlow;
    lighting.brightness = 100;
    lighting.speed = 3;

    // A replaceable function member; by default the picker opens in a call-out box, whose
    // component is returned.
    showPicker = [] (ColorPicker* picker, const juce::Rectangle<int>& area, juce::Component* parent) -> juce::Component&
    { return ShowColorPickerCallOut (picker, area, parent); };

    const auto font = ControlSeams::GetInterfaceFont (20.0f);
    auto title = [&] (juce::Label& label, const char* text)
    {
        label.setText (TRANS (text), juce::dontSendNotification);
        label.setFont (font);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (label);
    };
    title (colourTitle, "Color");
    title (speedTitle, "Speed");
    title (rgbCaption, "Enable RGB Effects");
    title (ringCaption, "Enable Ring Effects");
    title (brightnessTitle, "Brightness");

    // Index 0 is the ring and 1 the wheel. Everywhere below, button 0 shows colourB and button 1
    // shows colourA.
    const char* captions[2] = {"Mouse Ring", "Mouse Wheel"};
    for (int i = 0; i < 2; ++i)
    {
        // All four edges are marked connected, so the button is drawn without rounded corners.
        colourButtons[i].setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight |
                                            juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
        colourButtons[i].addListener (this);
        addAndMakeVisible (colourButtons[i]);
        colourCaptions[i].setText (TRANS (captions[i]), juce::dontSendNotification);
        // Centred under its 58-pixel button, on the whole half of the panel, so that "Mouse Wheel"
        // fits at a readable size.
        colourCaptions[i].setFont (ControlSeams::GetInterfaceFont (16.0f));
        colourCaptions[i].setColour (juce::Label::textColourId, kCaptionColour);
        colourCaptions[i].setJustificationType (juce::Justification::centred);
        colourCaptions[i].setBorderSize ({});
        colourCaptions[i].setMinimumHorizontalScale (0.9f);
        addAndMakeVisible (colourCaptions[i]);
    }

    // The ids are the speed byte values 5 to 1. A speed of 0 has no item, and ShowSpeed then shows
    // blank text.
    const std::pair<int, const char*> speeds[] = {
        {5, "Fastest"}, {4, "Fast"}, {3, "Medium"}, {2, "Slow"}, {1, "Slowest"}};
    for (const auto& [id, text] : speeds)
        speedCombo.addItem (TRANS (text), id);
    speedCombo.addListener (this);
    addAndMakeVisible (speedCombo);

    for (auto* sw : {&rgbSwitch, &ringSwitch})
    {
        sw->addListener (this);
        addAndMakeVisible (*sw);
    }

    brightnessSlider.setRange (0.0, 100.0, 1.0);
    // The ticks and captions show the scale: no value box, the track has the whole width.
    brightnessSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    brightnessSlider.addListener (this);
    addAndMakeVisible (brightnessSlider);

    // These two buttons have fixed places; UpdateLayout never moves them.
    restoreButton.setBounds (16, 648, 154, 36);
    saveButton.setBounds (16, 692, 154, 36);
    restoreButton.onClick = [this] { RestoreDefaults(); };
    saveButton.onClick = [this] { SaveLighting(); };
    addAndMakeVisible (restoreButton);
    addAndMakeVisible (saveButton);

    workingNote.setText (TRANS ("Waiting for the mouse..."), juce::dontSendNotification);
    workingNote.setFont (ControlSeams::GetInterfaceFont (16.0f));
    workingNote.setColour (juce::Label::textColourId, juce::Colour (0xffffff00));
    workingNote.setJustificationType (juce::Justification::centred);
    workingNote.setMinimumHorizontalScale (0.7f);
    workingNote.setBounds (8, 612, 170, 28);
    // Added hidden; ShowWorking, ShowLoading and ShowWaitingForLiveEdit make it visible while
    // something holds the panel.
    addChildComponent (workingNote);
    // A firmware update that owns the mouse holds the panel as a save does.
    work.onBusyChanged = [this] (bool)
    {
        // Only a change of the taken state refreshes the panel, not every busy change.
        if (work.IsMouseTaken() != mouseTaken)
            ShowWorking();
    };

    // Lays out and shows the starting record; LoadLighting later replaces it with the mouse's
    // record.
    UpdateLayout();
    speedCombo.setSelectedId (lighting.speed, juce::dontSendNotification);
    brightnessSlider.setValue (lighting.brightness, juce::dontSendNotification);
    ShowColourOnButton (0, ColourOf (lighting.colourB));
    ShowColourOnButton (1, ColourOf (lighting.colourA));
    ShowSwitches();
}

MouseLightSetting::~MouseLightSetting()
{
    // A picker's box still open lives in the page, not here: it must not keep our look.
    if (openBox != nullptr)
        openBox->setLookAndFeel (nullptr);
}

//==============================================================================
void MouseLightSetting::LoadLighting (const LightingEffect& record, std::optional<DeviceLighting> raw)
{
    savedRaw = raw;
    // A loaded record re-enables the editing controls. The RGB switch stays disabled for the Off
    // effect.
    for (juce::Component* c : std::initializer_list<juce::Component*>{&colourButtons[0], &colourButtons[1], &speedCombo,
                                                                      &ringSwitch, &brightnessSlider})
        c->setEnabled (true);
    rgbSwitch.setEnabled (record.effect != Off);
    restoreButton.SetActive (true);
    // Save starts active when the loaded record differs from mouse.json, so that it can be stored.
    saveButton.SetActive (!IsSameAsStored (record.effect, record));
    lighting = record;
    // This becomes the baseline that ShowMouseLighting and FinishSave compare against.
    savedLighting = record;
    RefreshControls();

    if (record.effect > WaveSimple)
    {
        // An effect this program does not know: nothing to edit until the user picks one. Its
        // speed and brightness bytes mean nothing here, so the shipped defaults are shown.
        const auto* defaults = GetDefaultMouseJson();
        const auto known = defaults->GetEffect (defaults->GetCurrentEffect());
        ShowSpeed (known.speed);
        brightnessSlider.setValue (known.brightness, juce::dontSendNotification);
        for (juce::Component* c : std::initializer_list<juce::Component*>{
                 &colourButtons[0], &colourButtons[1], &speedCombo, &ringSwitch, &brightnessSlider, &rgbSwitch})
            c->setEnabled (false);
    }
}

void MouseLightSetting::DisableControls()
{
    for (juce::Component* c : std::initializer_list<juce::Component*>{&colourButtons[0], &colourButtons[1], &speedCombo,
                                                                      &rgbSwitch, &ringSwitch, &brightnessSlider})
        c->setEnabled (false);
    restoreButton.SetActive (false);
    saveButton.SetActive (false);
}

// Shows a record the mouse reports without changing savedLighting. Save is active when the record
// differs from the last saved one (or none was saved yet) or from mouse.json.
void MouseLightSetting::ShowMouseLighting (const LightingEffect& record)
{
    lighting = record;
    RefreshControls();
    rgbSwitch.setEnabled (record.effect != Off);
    saveButton.SetActive (!(savedLighting && *savedLighting == record) || !IsSameAsStored (record.effect, record));
}

void MouseLightSetting::SelectEffect (uint8_t effect)
{
    // Picking the effect already shown keeps its current edits.
    if (effect == lighting.effect)
        return;
    // Switching loads the new effect's stored record, or its default with the switches from
    // mouse.json; unsaved edits of the previous effect are dropped.
    lighting = StoredOrDefaultEffect (effect);
    RefreshControls();
    rgbSwitch.setEnabled (true);
    MarkSaveActive();
    CallLightingCallback();
}

bool MouseLightSetting::IsSameAsStored (uint8_t effect, const LightingEffect& record) const
{
    // Off and unknown effects count as unchanged, so Save is never armed for them by this check.
    if (effect == Off || effect > WaveSimple)
        return true;
    const auto* store = GetMouseJson();
    if ((record.turnOn != 0) != store->GetTurnOn() || (record.ringTurnOn != 0) != store->GetRingLightingTurnOn())
        return false;

    const auto stored = store->GetEffect (effect);
    if (record.brightness != stored.brightness)
        return false;
    // Static has no speed, so its speed byte is not compared.
    if (effect != Static && record.speed != stored.speed)
        return false;
    const bool palette = effect == Colorful || effect == WaveFlow || effect == ColorCycleFlow;
    // Palette effects have no user colours, so only the switches, brightness and speed decide for
    // them.
    return palette || (record.colourA == stored.colourA && record.colourB == stored.colourB);
}

//==============================================================================
void MouseLightSetting::RefreshControls()
{
    // The whole record is pushed to the controls without notifications, so no listener fires, Save
    // is not armed and no callback is made.
    SetControlsEnabled (lighting.turnOn != 0, lighting.ringTurnOn != 0);
    UpdateLayout();
    ShowColourOnButton (0, ColourOf (lighting.colourB));
    ShowColourOnButton (1, ColourOf (lighting.colourA));
    ShowSpeed (lighting.speed);
    ShowSwitches();
    brightnessSlider.setValue (lighting.brightness, juce::dontSendNotification);
}

void MouseLightSetting::SetControlsEnabled (bool turnOn, bool ringTurnOn)
{
    // The ring colour button needs the ring switch on, except for WaveSimple, where that button
    // sets the one colour of both parts.
    colourButtons[0].setEnabled (turnOn && (lighting.effect == WaveSimple || ringTurnOn));
    colourButtons[1].setEnabled (turnOn);
    speedCombo.setEnabled (turnOn);
    ringSwitch.setEnabled (turnOn);
    brightnessSlider.setEnabled (turnOn);
}

void MouseLightSetting::UpdateLayout()
{
    const auto effect = lighting.effect;
    // Off and unknown effects keep the previous visibility; only the positions are worked out
    // again below.
    if (effect != Off && effect <= WaveSimple)
    {
        const bool palette = effect == Colorful || effect == WaveFlow || effect == ColorCycleFlow;
        colourTitle.setVisible (!palette);
        colourButtons[0].setVisible (!palette);
        // WaveSimple shows the title and one colour button, with no captions and no wheel button.
        const bool both = !palette && effect != WaveSimple;
        colourCaptions[0].setVisible (both);
        colourButtons[1].setVisible (both);
        colourCaptions[1].setVisible (both);
        speedTitle.setVisible (effect != Static);
        speedCombo.setVisible (effect != Static);
        ringCaption.setVisible (true);
        ringSwitch.setVisible (true);
    }

    // Colour section: title, then a row of two buttons with their captions below.
    int y = 16;
    // -1 marks a section with nothing visible, since no shown control has a negative bottom.
    int sectionBottom = -1;
    auto note = [&sectionBottom] (const juce::Component& c)
    {
        if (c.isVisible())
            sectionBottom = juce::jmax (sectionBottom, c.getBottom());
    };
    PlaceVisible (colourTitle, {kCaptionX, y, kCaptionWidth, 30});
    note (colourTitle);
    // Without the title, the buttons start at the top, at 16.
    const int row = colourTitle.isVisible() ? colourTitle.getBottom() + kGap : 16;
    const int columns[2] = {16, 112};
    for (int i = 0; i < 2; ++i)
    {
        PlaceVisible (colourButtons[i], {columns[i], row, 58, 36});
        note (colourButtons[i]);
        const int captionY = colourButtons[i].isVisible() ? colourButtons[i].getBottom() + kGap : row;
        // The caption is centred on its 58-wide button, whose centre is columns[i] + 29.
        PlaceVisible (colourCaptions[i],
                      {columns[i] + 29 - kColourCaptionWidth / 2, captionY, kColourCaptionWidth, 24});
        note (colourCaptions[i]);
    }
    // Sections stack downwards, each kSectionGap below the previous one's lowest visible part; an
    // empty colour section lets the next start at 16.
    y = sectionBottom >= 0 ? sectionBottom + kSectionGap : 16;

    // A caption above its control; the section ends `after` below the lowest of them.
    auto captionedSection = [&y] (juce::Component& caption, juce::Component& control, int controlX,
                                  juce::Rectangle<int> controlSize, int after)
    {
        int bottom = -1;
        // The control goes under its caption, or at y itself when the caption is hidden. A section
        // with nothing visible leaves y where it was.
        int next = y;
        if (caption.isVisible())
        {
            caption.setBounds (kCaptionX, y, kCaptionWidth, 30);
            bottom = caption.getBottom();
            next = bottom + kGap;
        }
        if (control.isVisible())
        {
            control.setBounds (controlSize.withPosition (controlX, next));
            bottom = control.getBottom();
        }
        if (bottom >= 0)
            y = bottom + after;
    };
    // The order is speed, RGB switch, ring switch, brightness. The slider, at x 1 and 184 wide, is
    // last and adds no gap below.
    captionedSection (speedTitle, speedCombo, 16, {154, 36}, kSpeedGap);
    captionedSection (rgbCaption, rgbSwitch, 16, {54, 24}, kSectionGap);
    captionedSection (ringCaption, ringSwitch, 16, {54, 24}, kGap);
    captionedSection (brightnessTitle, brightnessSlider, 1, {184, 56}, 0);
}

void MouseLightSetting::ShowSpeed (int speed)
{
    speedCombo.setSelectedId (speed, juce::dontSendNotification);
    // The display text is set by hand. It is blank when speed is 0 or the combo does not report it
    // as selected, which happens when no item has that id.
    speedCombo.SetDisplayText (speedCombo.getSelectedId() == speed && speed != 0
                                   ? speedCombo.getItemText (speedCombo.indexOfItemId (speed))
                                   : juce::String());
}

void MouseLightSetting::ShowColourOnButton (int index, const juce::Colour& colour)
{
    // Both the fill and the outline take the colour.
    colourButtons[index].setColour (juce::TextButton::buttonColourId, colour);
    colourButtons[index].setColour (juce::ComboBox::outlineColourId, colour);
}

void MouseLightSetting::ShowSwitches()
{
    // Each caption names the switch's current state, so the text changes with every flip.
    rgbCaption.setText (TRANS (lighting.turnOn != 0 ? "Enable RGB Effects" : "Disable RGB Effects"),
                        juce::dontSendNotification);
    ringCaption.setText (TRANS (lighting.ringTurnOn != 0 ? "Enable Ring Effects" : "Disable Ring Effects"),
                         juce::dontSendNotification);
    // The RGB caption starts at a fixed 20 and the ring caption at the layout size; both may
    // shrink to fit.
    FitCaption (rgbCaption, 20.0f);
    FitCaption (ringCaption, SwitchCaptionHeight());
    ShowSwitchPicture (rgbSwitch, lighting.turnOn != 0);
    ShowSwitchPicture (ringSwitch, lighting.ringTurnOn != 0);
}

void MouseLightSetting::MarkSaveActive()
{
    if (!saveButton.IsActive())
        saveButton.SetActive (true);
}

void MouseLightSetting::CallLightingCallback (const juce::Colour& ring, const juce::Colour& wheel)
{
    // Nothing is sent when no callback was given.
    if (lightingCallback)
        lightingCallback (ring, wheel);
}

void MouseLightSetting::CallLightingCallback()
{
    // The ring colour (colourB) goes first and the wheel colour (colourA) second.
    CallLightingCallback (ColourOf (lighting.colourB), ColourOf (lighting.colourA));
}

//==============================================================================
void MouseLightSetting::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &speedCombo)
        return;
    // Shows the chosen item's text in the combo's own display.
    speedCombo.SetDisplayText (speedCombo.getText());
    // Clamped to 0..5 to fit the speed byte; the items only carry 1 to 5.
    lighting.speed = (uint8_t) juce::jlimit (0, 5, speedCombo.getSelectedId());
    MarkSaveActive();
    CallLightingCallback();
}

void MouseLightSetting::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &brightnessSlider)
        return;
    // The slider's range is 0 to 100 in steps of 1; the clamp keeps the byte cast in range.
    lighting.brightness = (uint8_t) juce::jlimit (0, 100, (int) brightnessSlider.getValue());
    MarkSaveActive();
    CallLightingCallback();
}

void MouseLightSetting::buttonClicked (juce::Button* button)
{
    if (button == &rgbSwitch)
        ToggleRgbLighting();
    else if (button == &ringSwitch)
        ToggleRingLighting();
    else if (button == &colourButtons[0])
        PickRingColour();
    else if (button == &colourButtons[1])
        PickWheelColour();
}

void MouseLightSetting::ToggleRgbLighting()
{
    FlipSwitch (lighting.turnOn);
}

void MouseLightSetting::ToggleRingLighting()
{
    FlipSwitch (lighting.ringTurnOn);
}

void MouseLightSetting::FlipSwitch (uint8_t& flag)
{
    // A switch changes its caption, picture and what can be edited, not the layout.
    flag = flag != 0 ? 0 : 1;
    ShowSwitches();
    // After the flip, the enabled controls are worked out again from both switches.
    SetControlsEnabled (lighting.turnOn != 0, lighting.ringTurnOn != 0);
    MarkSaveActive();
    CallLightingCallback();
}

//==============================================================================
void MouseLightSetting::SetWorking (bool on)
{
    // Records the panel's own device work and refreshes the enabled state, the note and the
    // owner's callback.
    working = on;
    ShowWorking();
}

void MouseLightSetting::ShowWorking()
{
    // While the mouse works on a save or restore nothing else may be sent or edited.
    mouseTaken = work.IsMouseTaken();
    const bool held = IsWorking();
    // The panel takes input only when IsWorking, loading and a pending live edit are all false;
    // any one of them shows the note.
    setEnabled (!held && !loading && !waitingForLiveEdit);
    workingNote.setVisible (held || loading || waitingForLiveEdit);
    // Only IsWorking is reported to the owner, not loading or waiting.
    if (onWorkingChanged)
        onWorkingChanged (held);
}

void MouseLightSetting::ShowLoading (bool on)
{
    loading = on;
    // The three hold states share the enabled flag and the note. Each setter checks the other two,
    // so clearing one does not free the panel while another still holds.
    setEnabled (!on && !IsWorking() && !waitingForLiveEdit);
    workingNote.setVisible (on || IsWorking() || waitingForLiveEdit);
}

void MouseLightSetting::ShowWaitingForLiveEdit (bool on)
{
    waitingForLiveEdit = on;
    setEnabled (!on && !IsWorking() && !loading);
    workingNote.setVisible (on || IsWorking() || loading);
}

void MouseLightSetting::SaveLighting()
{
    // Ignored while device work runs.
    if (IsWorking())
        return;
    // The device is copied now; the queued job stores on this one.
    const auto device = MouseDataCache::GetInstance()->GetMouseInfo();
    // A copy, so edits made during the save do not change what this save writes.
    const auto edited = lighting;

    // mouse.json first: a file that cannot be written leaves the mouse alone, and a mouse that
    // fails has the file put back, so that the two never differ.
    auto* store = GetMouseJson();
    const auto oldEffect = store->GetCurrentEffect();
    const bool oldTurnOn = store->GetTurnOn();
    const bool oldRing = store->GetRingLightingTurnOn();
    // The old values are captured before any Set call, for putBack.
    const auto oldRecord = StoredOrDefaultEffect (edited.effect);
    // GetMouseJson() re-reads the file: the old values are set and saved on one pointer.
    auto putBack = [=]
    {
        auto* s = GetMouseJson();
        s->SetCurrentEffect (oldEffect);
        s->SetTurnOn (oldTurnOn);
        s->SetRingLightingTurnOn (oldRing);
        s->SetEffect (edited.effect, oldRecord);
        return s->Save();
    };

    // The effect's entry is added first, since mouse.json may have none for it.
    store->AddEffectIfMissing (edited.effect);
    store->SetCurrentEffect (edited.effect);
    store->SetTurnOn (edited.turnOn != 0);
    store->SetRingLightingTurnOn (edited.ringTurnOn != 0);
    store->SetEffect (edited.effect, edited);
    if (!store->Save())
    {
        QZ_LOG_ERROR ("Save lighting to mouse.json fail when click save button{}", DescribeDeviceForLog (device));
        putBack(); // in memory: the file was not changed
        // The mouse already runs the edit (sent as it was made); only the file keeps the old.
        prompter.Message (TRANS ("Mouse lighting"),
                          TRANS ("The mouse's lighting changed, but the settings file cannot be written."));
        return;
    }

    struct Outcome
    {
        bool stored = false;
        std::optional<DeviceLighting> raw;
    };
    // The panel stays held until FinishSave runs, or until the job cannot be queued.
    SetWorking (true);
    // The first lambda does the device work and returns an Outcome; the second receives it.
    const bool queued = work.RunForUser<Outcome> (
        [device]
        {
            Outcome o;
            // A read-back follows only when the store succeeded, and it becomes savedRaw.
            o.stored = SarvikMouseManager::StoreLighting (device.devicePath, device.productId);
            if (o.stored)
                o.raw = ReadDeviceLighting (device); // what leaving the page puts back
            return o;
        },
        [this, device, edited, putBack] (Outcome o)
        {
            // A failed store puts mouse.json back so that file and mouse agree; a failed put-back
            // is only logged.
            if (!o.stored && !putBack())
                QZ_LOG_ERROR ("Put back mouse.json after a failed lighting save fail{}", DescribeDeviceForLog (device));
            FinishSave (device, edited, o.stored, o.raw);
        });
    // When the job cannot be queued, nothing reached the mouse: the file is put back and the panel
    // released.
    if (!queued)
    {
        putBack();
        SetWorking (false);
    }
}

void MouseLightSetting::FinishSave (const SarvikMouseInfo& device, const LightingEffect& edited, bool stored,
                                    const std::optional<DeviceLighting>& raw)
{
    // The panel is released first, on success and failure alike.
    SetWorking (false);
    if (!stored)
    {
        QZ_LOG_ERROR ("Store lighting info to external memory fail when click save button{}",
                      DescribeDeviceForLog (device));
        prompter.Message (TRANS ("Mouse lighting"), TRANS ("The mouse did not answer. If it takes the lighting later, the page shows it once the mouse answers again."));
        // Lets the owner react to the mouse not answering.
        if (onDeviceFailed)
            onDeviceFailed();
        return;
    }
    // The stored record becomes the baseline. Save stays active only if the user edited again
    // while the save ran.
    savedLighting = edited;
    savedRaw = raw;
    saveButton.SetActive (!(lighting == edited));
}

void MouseLightSetting::RestoreDefaults()
{
    if (IsWorking())
        return;
    // The answer may come after the panel is gone; the safe pointer drops it then.
    prompter.Ask (TRANS ("Mouse lighting"), TRANS ("Are you sure to restore defaults?"),
                  [self = juce::Component::SafePointer<MouseLightSetting> (this)] (bool ok)
                  {
                      if (self != nullptr && ok)
                          self->RestoreDefaultsAnswered();
                  });
}

void MouseLightSetting::RestoreDefaultsAnswered()
{
    if (work.IsMouseTaken())
        return; // a firmware update owns the mouse: the panel takes no input meanwhile
    if (working || work.IsBusy())
    {
        // Device work started while the question was open: the restore runs once it is done.
        juce::Timer::callAfterDelay (kBusyRetryMs,
                                     [self = juce::Component::SafePointer<MouseLightSetting> (this)]
                                     {
                                         if (self != nullptr)
                                             self->RestoreDefaultsAnswered();
                                     });
        return;
    }

    struct Outcome
    {
        std::optional<DeviceLighting> before;
        bool reset = false;
        std::optional<DeviceLighting> raw;
    };
    // The device is taken at answer time, not when the question was asked.
    const auto device = MouseDataCache::GetInstance()->GetMouseInfo();
    SetWorking (true);
    const bool queued = work.RunForUser<Outcome> (
        [device]
        {
            Outcome o;
            // What the mouse runs first, so a read-back can tell a restore it carries out late.
            o.before = ReadDeviceLighting (device);
            // Only the lighting part of the mouse is reset.
            o.reset = ResetPartToDefault (device, DevicePart::Lighting);
            if (o.reset)
                o.raw = ReadDeviceLighting (device);
            return o;
        },
        [this, device] (Outcome o)
        {
            // On failure the lighting from before the reset is kept, so that FollowLateRestore can
            // spot a reset the mouse carries out later; on success it is cleared.
            unconfirmedRestore = o.reset ? std::nullopt : o.before;
            FinishRestore (device, o.reset, o.raw);
        });
    if (!queued)
        SetWorking (false);
}

bool MouseLightSetting::FollowLateRestore (const SarvikMouseInfo& device, const DeviceLighting& read)
{
    // The pending value is used up whether or not it matches, so one failed restore is followed at
    // most once. A later read that differs from the lighting before the reset is taken as the late
    // restore and finished as a success.
    const auto before = std::exchange (unconfirmedRestore, std::nullopt);
    if (!before || read == *before)
        return false;
    QZ_LOG_WARNING ("The mouse restored its default lighting late{}", DescribeDeviceForLog (device));
    FinishRestore (device, true, read);
    return true;
}

void MouseLightSetting::FinishRestore (const SarvikMouseInfo& device, bool reset,
                                       const std::optional<DeviceLighting>& raw)
{
    SetWorking (false);
    if (!reset)
    {
        // The mouse keeps its lighting, and mouse.json stays as it was.
        QZ_LOG_ERROR ("Reset lighting to default fail{}", DescribeDeviceForLog (device));
        prompter.Message (TRANS ("Mouse lighting"),
                          TRANS ("The mouse did not answer. If it restores the lighting defaults later, the page shows it once the mouse answers again."));
        if (onDeviceFailed)
            onDeviceFailed();
        return;
    }

    // mouse.json is reset only after the mouse's reset succeeded.
    auto* store = GetMouseJson();
    store->ResetLightingToDefaults();
    const bool saved = store->Save();

    if (raw)
    {
        // The read-back becomes both the edited and the saved record.
        lighting = ToLightingEffect (device, *raw);
    }
    else
    {
        // The mouse is back on its defaults, but could not be read: the defaults stand for it,
        // so that sending the panel's record does not undo the reset.
        const auto* s = GetMouseJson();
        lighting = s->GetEffect (s->GetCurrentEffect());
    }
    savedLighting = lighting;
    savedRaw = raw;
    // Save stays active when mouse.json could not be written.
    saveButton.SetActive (!saved);
    RefreshControls();
    rgbSwitch.setEnabled (lighting.effect != Off);
    // The restored colours go out through the callback.
    CallLightingCallback();
    if (!saved)
    {
        QZ_LOG_ERROR ("Save default lighting to mouse.json fail{}", DescribeDeviceForLog (device));
        prompter.Message (TRANS ("Mouse lighting"),
                          TRANS ("The mouse is back on its default lighting, but the settings file cannot be "
                                 "written."));
    }
}

//==============================================================================
void MouseLightSetting::PickRingColour()
{
    OpenPicker (true);
}

void MouseLightSetting::PickWheelColour()
{
    OpenPicker (false);
}

void MouseLightSetting::OpenPicker (bool ring)
{
    const int button = ring ? 0 : 1;
    // For WaveSimple, the ring button's colour is the single colour of both ring and wheel.
    const bool single = ring && lighting.effect == WaveSimple;
    auto* picker = new ColorPicker (ColourOf (ring ? lighting.colourB : lighting.colourA));
    picker->prompter.Message = prompter.Message;
    picker->prompter.Acknowledge = prompter.Acknowledge;
    juce::Component::SafePointer<MouseLightSetting> self (this);

    // While the picker is open, only the button and the callback follow the colour, not the
    // record, so cancelling can go back to the record.
    picker->onColorChanged = [self, button, ring, single] (juce::Colour c)
    {
        if (self == nullptr)
            return;
        self->ShowColourOnButton (button, c);
        // The other part keeps its record colour; in single mode both parts get c.
        const auto b = ColourOf (self->lighting.colourB);
        const auto a = ColourOf (self->lighting.colourA);
        if (single)
            self->CallLightingCallback (c, c);
        else if (ring)
            self->CallLightingCallback (c, a);
        else
            self->CallLightingCallback (b, c);
    };

    // Back to the record's colours, on the button, the preview and the mouse.
    auto restore = [self, button, ring]
    {
        if (self == nullptr)
            return;
        self->ShowColourOnButton (button, ColourOf (ring ? self->lighting.colourB : self->lighting.colourA));
        self->CallLightingCallback();
    };

    const auto area = GetPickerArea();
    picker->setBounds (area);
    auto& box = showPicker (picker, area, getParentComponent());
    // The call-out look is set on the box unless it already has it; the destructor takes it off a
    // box still open.
    if (&box.getLookAndFeel() != &callOutLookAndFeel)
        box.setLookAndFeel (&callOutLookAndFeel);
    juce::Component::SafePointer<juce::Component> safeBox (&box);
    // Kept so that the destructor can find a box that is still open.
    openBox = safeBox;

    // Only OK writes the colour into the record, to both colours for WaveSimple. No callback is
    // made here, since the live preview already sent this colour.
    picker->onOk = [self, safeBox, picker, ring, single]
    {
        if (self != nullptr)
        {
            const auto p = picker->GetColor().getARGB();
            if (single)
                self->lighting.colourA = self->lighting.colourB = p;
            else if (ring)
                self->lighting.colourB = p;
            else
                self->lighting.colourA = p;
            self->MarkSaveActive();
        }
        if (safeBox != nullptr)
            safeBox->exitModalState (1);
    };
    picker->onCancel = [restore, safeBox]
    {
        // Cancel takes the button and callback back to the record's colours before closing.
        restore();
        if (safeBox != nullptr)
            safeBox->exitModalState (2);
    };
    // Dismissing the box without OK or cancel also goes back to the record's colours.
    picker->onDismissed = restore;
    picker->onClosed = [safeBox]
    {
        // Only a call-out box still open is dismissed; any other box is left alone.
        if (auto* callOut = dynamic_cast<juce::CallOutBox*> (safeBox.getComponent()))
            callOut->dismiss();
    };
}
} // namespace zov
