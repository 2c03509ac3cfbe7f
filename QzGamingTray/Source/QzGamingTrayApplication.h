#pragma once

#include "BatteryCheck.h"
#include "FileChange.h"
#include "LowBatteryOSD.h"
#include "MainComponent.h"
#include "Rules/SleepDetector.h"
#include "StatusNotifierIcon.h"
#include "TaskbarComponent.h"

#include "Rules/TrayInstance.h"

#include "Common/Platform/ChangeWatch.h"
#include "Common/Platform/NamedEvent.h"
#include "Common/Platform/TerminationSignals.h"
#include "Common/Settings/UpdateManifest.h"
#include "Common/System/UserFolders.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zov::tray
{
class XEmbedIcon;
}

// The tray program: one per session. It re-applies the saved lighting to arriving mice, warns
// about a low battery, checks for software updates, opens the settings program, and quits on
// "--close", its menu, the session's close event or the end of the session.
class QzGamingTrayApplication : public juce::JUCEApplication, public juce::MultiTimer
{
public:
    enum TimerId
    {
        kUpdateTimer = 0,
        kLanguageTimer = 1, // only where the system tells no file change or clock jump
        kBusAnswerTimer = 2 // the XEmbed icon waits this long for a watcher's first answer
    };
    static constexpr int kLanguagePollMs = 1000;

    // Makes every box of the tray a CustomAlertWindow.
    class LookAndFeel_AlertWindow : public juce::LookAndFeel_V4
    {
    public:
        juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                              const juce::String& button1, const juce::String& button2,
                                              const juce::String& button3, juce::MessageBoxIconType iconType,
                                              int numButtons, juce::Component* associatedComponent) override;
    };

    // Never shown: it carries the lighting listeners and the battery check.
    class MainWindow : public juce::DocumentWindow, private juce::Timer
    {
    public:
        static constexpr int kBatteryPeriodMs = 120000;
        // The battery period and reader are given by tests.
        explicit MainWindow (const juce::String& name, int batteryPeriodMs = kBatteryPeriodMs,
                             zov::tray::BatteryCheck::Reader reader = {});
        ~MainWindow() override;

        void closeButtonPressed() override;
        // Reads the first mouse's battery (not on the cable) and shows a notice at a threshold.
        void checkBatteryLevel();

        zov::LowBatteryOSD* getLowBatteryOSD() const { return osd.getComponent(); }

    private:
        void timerCallback() override;

        int batteryPeriodMs;
        zov::tray::BatteryCheck battery;
        juce::Component::SafePointer<zov::LowBatteryOSD> osd;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    // What the update check reaches outside the process; tests replace the members.
    struct UpdateSeams
    {
        std::function<bool()> isNetworkAlive;
        // The manifest's text; none when the download failed.
        std::function<std::optional<juce::String> (const juce::String& url)> download;
        // Asks and returns; the answer (true for OK) comes later, on the message thread.
        std::function<void (const juce::String& title, const juce::String& text, std::function<void (bool)> answered)>
            confirm;
        std::function<void (const juce::String& title, const juce::String& text)> message;
        // Starts a program file hidden with the arguments; true once it runs.
        std::function<bool (const juce::File& program, const juce::StringArray& arguments)> startProgram;
    };

    QzGamingTrayApplication();
    ~QzGamingTrayApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void resumed() override;
    void timerCallback (int timerID) override;

    // The language in mouse.json and resumes from suspend are followed through the system's events
    // (a change of the file, a jump of the wall clock); where it has none, a look once a second
    // (kLanguageTimer) serves both. Made by initialise; tests call it on their own.
    void watchLanguageAndClock();
    void stopWatchingLanguageAndClock();
    bool isPollingLanguage() const { return isTimerRunning (kLanguageTimer); }

    void onTrayMenuCommand (int command);
    void launchSettingsProgram();
    bool launchSettingsProgramForUpdate();

    // true only when the hand-over to the settings program's update started by the time this
    // returns (a newer version's question is answered later: the hand-over follows then). The
    // result byte is 1 when the manifest was read and offers no newer version, 0 when it offers
    // one, 2 when no check took place (no address, no answer, an unusable manifest); untouched
    // without network or while another check runs (its question open, say).
    bool checkForUpdates (uint8_t* result);
    // The answer to the newer version's question; true when the hand-over started.
    bool updateAnswered (bool accepted);
    zov::sarvik::UpdateCheck fetchUpdateManifest();
    bool isNetworkAlive();
    // The menu's check: a box for "latest", "no Internet" and a check that could not take place.
    void checkForUpdatesInteractively();

    // The end-of-session signals, made by main before any thread; null in tests.
    static zov::platform::TerminationSignals* terminationSignals;

    UpdateSeams seams;
    juce::File settingsProgram; // WvGamingUI beside this program
    int exitEventPulseMs = 1000;
    // The tray exit event (created by initialise; tests may set their own).
    std::unique_ptr<zov::platform::NamedEvent> trayExitEvent;
    std::int64_t getLastUpdateCheck() const { return lastUpdateCheck; }
    bool isCheckRunning() const { return checkRunning.load(); }

private:
    int checkIntervalMs() const;
    void pollLanguage();
    // A resume is told by the time spent asleep since boot, which grows across each suspend.
    void checkForResume();
    void startStatusIcon();
    // The XEmbed icon is wanted while no watcher lists the icon over the bus.
    void updateXEmbedIcon();
    template <typename Box>
    auto withAlertLookAndFeel (Box&& box);

    std::unique_ptr<zov::TaskbarComponent> trayIcon;
    std::unique_ptr<zov::StatusNotifierIcon> statusIcon;
    bool statusIconAnswered = false;
    zov::tray::TrayInstance instance;
    std::shared_ptr<zov::platform::NamedEvent> closeEvent;
    LookAndFeel_AlertWindow alertLookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::int64_t lastUpdateCheck = 0;
    zov::sarvik::UpdateCheckOutcome lastFailedCheck = zov::sarvik::UpdateCheckOutcome::NotFetched;
    std::atomic<bool> checkRunning{false};
    juce::String language;
    zov::tray::FileChange mouseJsonChange{zov::sarvik::GetUserDataFile ("mouse.json")};
    zov::tray::SleepDetector sleepDetector;
    std::unique_ptr<zov::platform::FileChangeWatch> languageWatch;
    std::unique_ptr<zov::platform::ClockJumpWatch> clockWatch;
    std::unique_ptr<zov::tray::XEmbedIcon> xembedIcon;
    bool started = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QzGamingTrayApplication)
};
