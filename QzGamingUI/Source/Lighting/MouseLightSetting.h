#pragma once

#include <Controls/BrightnessSlider.h>
#include <Controls/CustomComboBox.h>
#include <Controls/GUIButton.h>
#include <Controls/Prompter.h>
#include <Controls/SharedLookAndFeels.h>

#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Settings/LightingEffect.h>

#include <functional>
#include <optional>

namespace zov
{
class ColorPicker;

// The narrow lighting panel on the left of the lighting page. It edits one lighting record and
// hands every edit to its owner (the lighting callback), which previews it and sends it to the
// mouse; only "Save" makes it permanent, on the mouse and in mouse.json. It also keeps the saved
// record (last loaded, saved or reset), which the owner writes back when the user leaves.
class MouseLightSetting : public juce::Component,
                          public juce::ComboBox::Listener,
                          public juce::Button::Listener,
                          public juce::Slider::Listener
{
public:
    using LightingCallback = std::function<void (const juce::Colour& ringColour, const juce::Colour& wheelColour)>;
    // How a colour picker is shown; by default in a call-out box that closes when another
    // program comes to the front. Returns the box, whose modal state the picker ends.
    using PickerShower =
        std::function<juce::Component&(ColorPicker* picker, const juce::Rectangle<int>& area, juce::Component* parent)>;

    explicit MouseLightSetting (const LightingCallback& callback);
    ~MouseLightSetting() override;

    // Takes what the mouse shows as edited and saved record; raw is the mouse's own bytes, which
    // leaving the page writes back as they were.
    void LoadLighting (const zov::sarvik::LightingEffect& record,
                       std::optional<zov::sarvik::DeviceLighting> raw = std::nullopt);
    // Shows what the mouse now runs (read back after a failed or late write) without changing the
    // saved record; Save is lit when it differs from what is saved.
    void ShowMouseLighting (const zov::sarvik::LightingEffect& record);
    // The page reads the mouse: the panel takes no input and says that it waits.
    void ShowLoading (bool on);
    // A live edit waits for a mouse slow to answer: the same, until its write comes back.
    void ShowWaitingForLiveEdit (bool on);
    // No mouse: nothing can be edited, saved or restored.
    void DisableControls();
    // Loads the effect's record from mouse.json and applies it; the same effect does nothing.
    void SelectEffect (uint8_t effect);

    zov::sarvik::LightingEffect GetLighting() const { return lighting; }
    std::optional<zov::sarvik::LightingEffect> GetSavedLighting() const { return savedLighting; }
    std::optional<zov::sarvik::DeviceLighting> GetSavedRaw() const { return savedRaw; }
    // A save or restore is waiting for the mouse, or a firmware update owns it: the panel and the
    // page take no input.
    bool IsWorking() const { return working || work.IsMouseTaken(); }

    // A read-back after a restore the mouse did not confirm: lighting other than what the mouse
    // ran before the restore is the restore carried out late, and is followed as one confirmed at
    // once (mouse.json back on its defaults). True when it was; any later read-back is plain.
    bool FollowLateRestore (const zov::SarvikMouseInfo& device, const zov::sarvik::DeviceLighting& read);
    // The mouse answered another way (an edit it took, a fresh load): no restore is outstanding.
    void ForgetUnconfirmedRestore() { unconfirmedRestore.reset(); }

    // Whether mouse.json holds this record for the effect (by the fields that effect shows).
    bool IsSameAsStored (uint8_t effect, const zov::sarvik::LightingEffect& record) const;

    void PickRingColour();
    void PickWheelColour();
    void SaveLighting();
    void RestoreDefaults();
    void ToggleRgbLighting();
    void ToggleRingLighting();

    void comboBoxChanged (juce::ComboBox*) override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    // The area given to a colour picker, in the coordinates of the panel's parent.
    static juce::Rectangle<int> GetPickerArea() { return {-108, 159, 296, 550}; }

    //==============================================================================
    // Seams: the restore confirmation, the failure messages and the picker's box.
    zov::Prompter prompter{*this};
    PickerShower showPicker;

    // The lighting's device work; the page sends its edits through it too, so they reach the
    // mouse in order with Save and Restore.
    zov::MouseWorkClient work;
    // Called when a save or restore starts and ends (the page greys its effect buttons).
    std::function<void (bool working)> onWorkingChanged;
    // Called when the mouse failed a save or restore, after the user was told: the page reads the
    // mouse back once it answers again.
    std::function<void()> onDeviceFailed;

    // The controls, for the page's layout checks and for driving the panel.
    juce::Label colourTitle, speedTitle, rgbCaption, ringCaption, brightnessTitle;
    juce::TextButton colourButtons[2];
    juce::Label colourCaptions[2];
    CustomComboBox speedCombo;
    juce::ImageButton rgbSwitch, ringSwitch;
    BrightnessSlider brightnessSlider;
    GUIButton restoreButton, saveButton;
    juce::Label workingNote;

private:
    // After its question: the mouse goes back to its default lighting.
    void RestoreDefaultsAnswered();
    void SetWorking (bool on);
    // Shows IsWorking() and loading: the panel greyed with its note, the page told.
    void ShowWorking();
    void FinishSave (const zov::SarvikMouseInfo& device, const zov::sarvik::LightingEffect& edited, bool stored,
                     const std::optional<zov::sarvik::DeviceLighting>& raw);
    void FinishRestore (const zov::SarvikMouseInfo& device, bool reset,
                        const std::optional<zov::sarvik::DeviceLighting>& raw);
    void RefreshControls();
    void SetControlsEnabled (bool turnOn, bool ringTurnOn);
    void UpdateLayout();
    void ShowSpeed (int speed);
    void ShowColourOnButton (int index, const juce::Colour& colour);
    void ShowSwitches();
    void FlipSwitch (uint8_t& flag);
    void MarkSaveActive();
    void CallLightingCallback (const juce::Colour& ring, const juce::Colour& wheel);
    void CallLightingCallback();
    void OpenPicker (bool ring);

    // What the mouse ran before a restore it did not confirm.
    std::optional<zov::sarvik::DeviceLighting> unconfirmedRestore;

    static constexpr int kCaptionX = 8;
    static constexpr int kBusyRetryMs = 100;
    static constexpr int kColourCaptionWidth = 90;
    static constexpr int kGap = 8;
    static constexpr int kSectionGap = 16;
    static constexpr int kSpeedGap = 48;

    zov::sarvik::LightingEffect lighting;
    std::optional<zov::sarvik::LightingEffect> savedLighting;
    std::optional<zov::sarvik::DeviceLighting> savedRaw;
    bool working = false;
    bool mouseTaken = false; // as last shown
    bool loading = false; // the page reads the mouse
    bool waitingForLiveEdit = false;
    LightingCallback lightingCallback;
    zov::LookAndFeel_CallOutBox callOutLookAndFeel;
    juce::Component::SafePointer<juce::Component> openBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseLightSetting)
};
} // namespace zov
