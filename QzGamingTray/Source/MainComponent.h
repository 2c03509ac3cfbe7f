#pragma once

#include <Common/Mouse/MouseSubscription.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseInfo.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace zov::tray
{
// Content of the tray's hidden window. It re-applies the brightness and speed saved in mouse.json
// to a mouse that arrives, and to one that reports a lighting change while the settings program
// is closed. Mice present before it registers (listed by the manager's start on the device
// worker, at tray start) are left as they are.
//
// The listeners run on the device library's threads (a wireless link, a notice, an interface's
// arrival); they touch no component and make no component pointer:
// they hand the record to the message thread, which runs the restore's device calls as jobs of
// the device worker (read, then the saved values taken from mouse.json here, then write).
class MainComponent : public juce::Component
{
public:
    // Whether the settings program runs (in any session); the default looks for "WvGamingUI.exe".
    using ProgramCheck = std::function<bool()>;

    explicit MainComponent (ProgramCheck settingsProgramRunning = {}, MouseWork& work = MouseWork::GetInstance());
    ~MainComponent() override;

    void resized() override;

    // From any thread.
    void onMouseArrival (const SarvikMouseInfo& device);
    // On the message thread after a mouse arrived (a receiver's link report, a replug): what is
    // read of a mouse once a period is read now.
    std::function<void()> onMouseKnown;
    void onMouseNotification (const SarvikMouseInfo& device);

    // A restore's device work is queued, running or not yet handed back.
    bool isRestoring() const { return restoring || work.IsBusy(); }

    static bool IsSettingsProgramRunning();

private:
    // A restore asked for: the mouse's record and whether it waits while the settings program runs
    // (a notice's restore does, an arrival's does not).
    using Wanted = std::pair<SarvikMouseInfo, bool>;
    using WantedByPath = std::map<juce::String, Wanted>;
    static void Merge (WantedByPath& into, const Wanted& wanted);

    // The listeners' way to the message thread. What they ask for gathers here (the latest per
    // mouse) behind one posted message, so a burst of notices costs one message. The owner is
    // read and cleared on the message thread only.
    struct Link
    {
        MainComponent* owner = nullptr;
        std::mutex lock;
        WantedByPath asked;
        bool posted = false;
    };
    void ask (const Wanted& wanted) const;

    // One restore at a time: one asked for meanwhile waits (the latest per mouse) and runs after it.
    void restoreSavedLighting (const Wanted& wanted);
    void startRestore (const Wanted& wanted);
    void restoreEnded();

    ProgramCheck settingsProgramRunning;
    MouseWorkClient work;
    const std::shared_ptr<Link> link = std::make_shared<Link>();
    bool restoring = false;
    WantedByPath waiting;
    std::unique_ptr<MouseSubscription> mice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zov::tray
