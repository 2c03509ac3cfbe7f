#pragma once

#include <Common/Mouse/SarvikMouseInfo.h>
#include <Controls/Prompter.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov
{
class HomePage;
class MouseSubscription;

// The main window's content and the program's one bridge from the device layer to the pages.
// The mouse manager starts (and is listened to) through a MouseSubscription, on the device
// worker. Device listeners name the mouse in the data cache on the thread they are called on,
// hand every device call (the button reads of an arrival, what a notice asks for) to the device
// thread (MouseWork) and everything else (mouse.json, the hub's channels, the reconciliation
// timer) to the message thread, so no listener waits for the message thread, the message thread never
// waits for the mouse, and no event runs after destruction.
class MainComponent : public juce::Component, private juce::Timer
{
public:
    using ContentFactory = std::function<std::unique_ptr<juce::Component> (bool launchMainSetting)>;
    // makeContent defaults to the program's HomePage.
    explicit MainComponent (bool launchMainSetting, ContentFactory makeContent = {});
    ~MainComponent() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    void OnMouseConnect (const zov::SarvikMouseInfo& record);
    void OnMouseDisconnect (const zov::SarvikMouseInfo& record);
    void OnMouseNotify (const zov::SarvikMouseInfo& record);

    static constexpr int kReconcileMs = 3000;
    // How soon a rescue that found the settings lock held is tried again.
    static constexpr int kLockRetryMs = 100;

    // The program's boxes for what no page owns: an unreadable settings file (told once, naming
    // where the user's file is now) and a notice's save that failed.
    zov::Prompter prompter{*this};
    // Keeps an unreadable mouse.json or app.json aside and tells the user where (or that it was
    // left, or that a folder stands in its place); once, after the window stands (later while
    // another program holds the settings lock).
    void TellUnreadableSettings();

private:
    // Made on the message thread with this component; copied from the device library's threads
    // (a SafePointer made there would set up the component's weak reference off the message
    // thread), read on the message thread only.
    const juce::Component::SafePointer<MainComponent> selfRef{this};

    void timerCallback() override;
    // On the message thread, unless this component is gone by then.
    void OnMessageThread (std::function<void (MainComponent&)> work);
    // job on the device thread, then then on the message thread unless this component is gone.
    void OnDeviceThread (std::function<void()> job, std::function<void (MainComponent&)> then);
    static std::unique_ptr<juce::Component> MakeContent (bool launchMainSetting, const ContentFactory& makeContent);
    void ApplyNotice (const zov::SarvikMouseInfo& record);
    void ApplyLightingNotice (const zov::SarvikMouseInfo& record);
    // The record's buttons read on the device thread, then the channel told.
    void ReadMacrosThenAnnounce (int channel, const zov::SarvikMouseInfo& record);
    // Arrivals and removals: the channel (for a record with a path), then a fresh reconciliation.
    void PublishAndReconcile (int channel, const zov::SarvikMouseInfo& record);

    std::unique_ptr<juce::Component> homePage;
    std::unique_ptr<zov::MouseSubscription> mice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zov
