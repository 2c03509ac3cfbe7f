#pragma once

#include "MouseFunctionComponent.h"
#include "RowDrag.h"

#include <Common/Mouse/MouseDeviceInfo.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseInfo.h>
#include <Controls/DPISlider.h>
#include <Controls/GUIButton.h>
#include <Controls/ProgressBarLinear.h>
#include <Controls/Prompter.h>
#include <Controls/RadioButton.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zov
{
class MouseComponent;

// The performance page: battery, the common functions, report rate and the five DPI stages of
// the cached mouse, with "Restore defaults". Every device call addresses the mouse of the cache
// at the moment it acts.
class MouseSettingPage : public juce::Component,
                         public juce::DragAndDropContainer,
                         public juce::ChangeListener,
                         public juce::Timer,
                         public juce::Button::Listener,
                         public juce::Slider::Listener
{
public:
    MouseSettingPage();
    ~MouseSettingPage() override;

    void paint (juce::Graphics&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;
    void buttonClicked (juce::Button*) override;
    void sliderValueChanged (juce::Slider*) override;

    void OnDPILevelsChanged (const juce::uint8* levels);

    void OnMouseConnect();
    void OnMouseDisconnect();
    void OnDeviceDPIChanged();
    void OnFactoryReset();

    // Asks first; the mouse is reset once the user said OK (once it is free, when device work
    // started while the question was open).
    void RestoreDefaults();
    // Called by the container: the battery is read while the page is seen, once a period (at
    // once when the last reading is a period old), and not at all while it is hidden.
    void SetShown (bool shown);
    static constexpr int kBatteryPeriodMs = 60000;

    // Starts the drag of a common-function row; tests record it instead.
    zov::RowDragStarter startRowDrag;
    // The restore question and any other box of the page.
    zov::Prompter& GetPrompter() { return prompter; }

    // For the owner and tests.
    zov::MouseFunctionComponent& GetFunctionPanel() { return *functionPanel; }
    zov::RadioButton& GetReportRateButton (int index) { return *reportRateButtons[(size_t) index]; }
    zov::DPISlider& GetDPISlider() { return dpiSlider; }
    zov::GUIButton& GetRestoreButton() { return restoreButton; }
    double GetBatteryLevel() const { return batteryLevel; }
    // A read, change or restore is waiting for the mouse: the controls take no input meanwhile.
    bool IsWorking() const { return work.IsBusy(); }
    // A battery reading is waiting for the mouse (the page goes on meanwhile).
    bool IsReadingBattery() const { return batteryWork.IsBusy(); }
    // A write failed or came late: the page reads the mouse back once it answers again.
    bool IsWaitingForMouse() const { return recheck.isTimerRunning(); }
    static constexpr int kRecheckMs = 1000;

    static constexpr int kRateCount = 4;

private:
    void RestoreDefaultsAnswered();
    using DeviceInfo = std::optional<zov::sarvik::DeviceInfo>;

    struct Recheck : juce::Timer
    {
        std::function<void()> fn;
        void timerCallback() override { fn(); }
    };

    void SetWorking (bool on);
    void DeviceFailed (const juce::String& text);
    void RecheckMouse();
    static bool IsCurrentMouse (const zov::SarvikMouseInfo& mouse);
    static juce::String DescribeRestoreParts (int buttonsTaken, bool rate, bool dpi);

    void SetControlsEnabled (bool on);
    void UpdateReportRateControls (int connectionType, const DeviceInfo& info);
    void UpdateDPIControls (int connectionType, const DeviceInfo& info);
    void RefreshFromMouse();
    void UpdateBatteryLevel();
    void LoadDefaultCommonMacros();
    void SetFunctionPanel (const std::vector<zov::sarvik::MacroSet>& functions);
    void SelectReportRate (int index);
    void StartRowDrag (int index, zov::MacroListComponent_Mouse& row);

    const int leftMargin = 21;
    const int innerMargin = 16;
    const int columnWidth = 480;

    zov::MouseComponent* mousePicture;
    juce::Label batteryCaption;
    double batteryLevel = 1.0;
    juce::uint32 batteryReadAt = 0; // the millisecond counter at the last reading
    bool batteryReadAgain = false;  // asked for while a reading was under way
    zov::ProgressBarLinear batteryBar;
    juce::Label functionCaption;
    std::unique_ptr<zov::MouseFunctionComponent> functionPanel;
    juce::Label reportRateCaption;
    std::vector<std::unique_ptr<zov::RadioButton>> reportRateButtons;
    uint8_t selectedReportRate = 0;
    int pendingRate = -1;        // sent, not yet answered
    bool restoreWaiting = false; // confirmed while the mouse was busy
    // What the page showed when a restore went unanswered (the read-back tells whether it ran).
    struct HeldSettings
    {
        int rate = 0, stage = 0;
        std::array<juce::uint8, 5> levels{};
        int macros = 0;
    };
    std::optional<HeldSettings> unconfirmedRestore;
    juce::Label dpiCaption;
    zov::DPISlider dpiSlider;
    zov::GUIButton restoreButton;
    std::array<juce::String, 4> listenerKeys;
    juce::Label workingNote;
    zov::MouseWorkClient work;
    zov::MouseWorkClient rereading;
    zov::MouseWorkClient batteryWork;
    Recheck recheck;

    zov::Prompter prompter;
    // What the mouse last accepted, for controls whose write it refused.
    int acceptedStage = 2;
    std::array<juce::uint8, 5> acceptedLevels{4, 8, 16, 32, 76};
    // The shown levels were put in order and the mouse still holds its own.
    bool levelsDifferFromMouse = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MouseSettingPage)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseSettingPage)
};
} // namespace zov
