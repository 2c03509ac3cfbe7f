#pragma once

#include "MouseLightSetting.h"
#include "PreviewMouseComponent.h"
#include <Controls/ImageLabelButtons.h>

#include <Common/Mouse/SarvikMouseInfo.h>

#include <array>
#include <memory>
#include <mutex>

namespace zov
{
// The content of the lighting page: six effect buttons, the two wave options, the lighting
// panel on the left and a live preview of the lighting on the mouse picture. Every edit is
// previewed and sent to the mouse at once; leaving the page sends the saved lighting back.
class MouseLightSubPage : public juce::Component, public juce::Button::Listener, private juce::Timer
{
public:
    MouseLightSubPage();
    ~MouseLightSubPage() override;

    // The page became the shown one: read the mouse again.
    void activate();
    // The page is left: the mouse goes back to the saved lighting, exactly the bytes read or saved
    // (nothing before the first load). Sent through the device thread; the page need not wait.
    void RestoreSavedLighting();
    // A write failed or came late: tell the user once, show what is known to be on the mouse,
    // and read the mouse back once it answers again.
    void OnWriteFailed();
    // The mouse's lighting is being read (the page waits for it).
    bool IsLoading() const { return loading.IsBusy(); }
    // Reading the mouse back after a failure is pending.
    bool IsWaitingForMouse() const { return isTimerRunning(); }
    // A live edit's write has waited so long that the page shows it waits and takes no edit.
    bool IsShowingLiveWait() const { return liveWaitShown; }
    static constexpr int kLiveWaitMs = 300;
    static constexpr int kRecheckMs = 1000;
    // The panel's lighting callback: preview the edited record with these colours and send it.
    void ApplyLighting (const juce::Colour& ringColour, const juce::Colour& wheelColour);
    void ReloadLighting (const zov::SarvikMouseInfo& device);
    // The preview of an effect, with the buttons set to match; none for an unknown effect.
    std::unique_ptr<zov::sarvik::PreviewMouseComponent> CreateEffectPreview (uint8_t effect);

    bool OnEffectButtonClicked (juce::Button* button);
    bool OnWaveOptionClicked (juce::Button* button);

    void OnFactoryReset (const zov::SarvikMouseInfo&);
    void OnMouseConnect (const zov::SarvikMouseInfo&);
    void OnMouseDisconnect (const zov::SarvikMouseInfo&);
    void OnLightingEffectChanged (const zov::SarvikMouseInfo&);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void buttonClicked (juce::Button*) override;

    MouseLightSetting& GetSettings() { return settings; }
    zov::sarvik::PreviewMouseComponent* GetPreview() const { return preview.get(); }
    ImageLabelButton& GetEffectButton (int index) { return *effectButtons[(size_t) index]; }
    ImageLabelButton& GetWaveOption (int index) { return *waveOptions[(size_t) index]; }

    static juce::Rectangle<int> GetPreviewBounds() { return {797, 299, 301, 480}; }
    static juce::Rectangle<int> GetPanelBounds() { return {13, 151, 186, 744}; }
    static juce::Rectangle<int> GetBackgroundArea() { return {13, 151, 1692, 744}; }
    // Where the wireless notice is drawn.
    static juce::Rectangle<int> GetNoticeArea();

    static constexpr int kEffectButtonCount = 6;
    static constexpr int kWavingIndex = 3;

private:
    void timerCallback() override;
    void ShowReadBack (const zov::sarvik::DeviceLighting& raw);
    void Reload (const char* reason);
    // What a reload read (none: the mouse did not answer).
    void ShowLoaded (const zov::SarvikMouseInfo& device, const std::optional<zov::sarvik::DeviceLighting>& read);
    void ShowPreview (std::unique_ptr<zov::sarvik::PreviewMouseComponent> newPreview,
                      const zov::sarvik::LightingEffect& record);
    void ShowWaveOptions (bool show);
    void SetAllButtonsEnabled (bool enabled);
    void EndLiveWait();
    static void LayOutRow (const std::vector<ImageLabelButton*>& buttons, juce::Rectangle<int> area);

    juce::Image background;
    juce::Rectangle<int> backgroundArea = GetBackgroundArea();
    std::array<std::unique_ptr<ImageLabelButton>, kEffectButtonCount> effectButtons;
    std::array<std::unique_ptr<ImageLabelButton>, 2> waveOptions;
    MouseLightSetting settings;
    std::unique_ptr<zov::sarvik::PreviewMouseComponent> preview;
    std::array<juce::String, 4> hubKeys;

    // Edits are sent one at a time: while one is on its way only the latest waiting one is kept,
    // so a slider drag on a slow mouse does not queue every step.
    struct PendingWrite
    {
        std::mutex lock;
        std::optional<zov::sarvik::LightingEffect> record;
        zov::SarvikMouseInfo device;
    };
    std::shared_ptr<PendingWrite> pendingWrite = std::make_shared<PendingWrite>();
    // The lighting last known to be on the mouse (read, or written with success).
    std::optional<zov::sarvik::LightingEffect> onMouse;
    // Which wave the Waving button picks (the mouse keeps the variant of the last wave).
    uint8_t lastWave = zov::sarvik::WaveFlow;
    zov::MouseWorkClient recheck;
    zov::MouseWorkClient loading;
    struct LiveWait : juce::Timer
    {
        std::function<void()> fn;
        void timerCallback() override { fn(); }
    };
    LiveWait liveWait;
    int liveWrites = 0; // live-edit writes posted and not yet handed back
    bool liveWaitShown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseLightSubPage)
};
} // namespace zov
