#pragma once

#include "BatteryWatch.h"
#include "FileChange.h"
#include "LowBatteryOSD.h"
#include "MainComponent.h"
#include "ManifestFetch.h"
#include "Rules/SleepDetector.h"
#include "StatusNotifierIcon.h"
#include "TaskbarComponent.h"

#include "Rules/TrayInstance.h"

#include <Common/Mouse/MouseWork.h>
#include <Common/Platform/ChangeWatch.h>
#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/TerminationSignals.h>
#include <Common/Settings/UpdateManifest.h>
#include <Common/System/UserFolders.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zov::tray
{
class XEmbedIcon;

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

    // Never shown: it carries the lighting listeners and the battery check.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        static constexpr int kBatteryPeriodMs = 120000;
        // The battery period, reader and device worker are given by tests.
        explicit MainWindow (const juce::String& name, int batteryPeriodMs = kBatteryPeriodMs,
                             zov::tray::BatteryCheck::Reader reader = {},
                             zov::MouseWork& work = zov::MouseWork::GetInstance());
        ~MainWindow() override;

        void closeButtonPressed() override;

        zov::LowBatteryOSD* getLowBatteryOSD() const { return osd.getComponent(); }
        zov::tray::BatteryWatch& getBatteryWatch() { return battery; }

    private:
        zov::tray::BatteryWatch battery;
        juce::Component::SafePointer<zov::LowBatteryOSD> osd;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

    // What the update check reaches outside the process; tests replace the members.
    struct UpdateSeams
    {
        std::function<bool()> isNetworkAlive;
        // The manifest's text; none when the download failed. Runs on the check's own thread and
        // ends soon after the cancel is given.
        zov::tray::ManifestFetch::Download download;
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

    // How an update check ended.
    enum class UpdateCheckEnd
    {
        NoNetwork,      // no Internet connection: nothing was fetched
        Latest,         // the manifest was read and offers no newer version
        NotChecked,     // no check took place (no address, no answer, an unusable manifest)
        Declined,       // a newer version was offered and the user said no
        HandOverFailed, // the user took the newer version, but the settings program could not start
        HandedOver      // the settings program was started for its update
    };
    struct UpdateCheckReport
    {
        UpdateCheckEnd end = UpdateCheckEnd::NotChecked;
        zov::sarvik::UpdateCheckOutcome outcome = zov::sarvik::UpdateCheckOutcome::NotFetched; // the manifest's
    };
    using UpdateCheckDone = std::function<void (const UpdateCheckReport&)>;

    // Starts a check and returns at once: the manifest is fetched on a thread of its own, a newer
    // version is offered in a question, and `done` runs once on the message thread when the check
    // has ended (the question answered), never after the tray is gone or when the question goes
    // away unanswered; NoNetwork comes on a later turn of the loop too. One check at a time: asked
    // for while one runs (its download, or its question open), nothing new starts and `done` is
    // told how the running one ended.
    void checkForUpdates (UpdateCheckDone done = {});
    // The answer to the newer version's question; true when the hand-over started.
    bool updateAnswered (bool accepted);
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
    bool isCheckRunning() const { return checkRunning; }

private:
    int checkIntervalMs() const;
    void pollLanguage();
    // A resume is told by the time spent asleep since boot, which grows across each suspend.
    void checkForResume();
    // The hidden window (with the battery check and the mouse's listeners), once the interface
    // font is ready.
    void makeWindow();
    void startStatusIcon();
    // The XEmbed icon is wanted while no watcher lists the icon over the bus.
    void updateXEmbedIcon();
    void manifestJudged (zov::sarvik::UpdateCheck check);
    void checkEnded (const UpdateCheckReport& report);
    // Hands a report to done on a later turn of the loop, while this object lives.
    void reportLater (UpdateCheckDone done, UpdateCheckReport report);

    std::unique_ptr<zov::TaskbarComponent> trayIcon;
    std::unique_ptr<zov::StatusNotifierIcon> statusIcon;
    bool statusIconAnswered = false;
    zov::tray::TrayInstance instance;
    std::shared_ptr<zov::platform::NamedEvent> closeEvent;
    std::unique_ptr<MainWindow> mainWindow;
    std::int64_t lastUpdateCheck = 0;
    bool checkRunning = false;                // from the start of a check until its end is reported
    std::vector<UpdateCheckDone> toldOfCheck; // whoever asked for the running check
    zov::tray::ManifestFetch manifestFetch;
    juce::String language;
    zov::tray::FileChange mouseJsonChange{zov::sarvik::GetUserDataFile ("mouse.json")};
    zov::tray::SleepDetector sleepDetector;
    std::unique_ptr<zov::platform::FileChangeWatch> languageWatch;
    std::unique_ptr<zov::platform::ClockJumpWatch> clockWatch;
    std::unique_ptr<zov::tray::XEmbedIcon> xembedIcon;
    bool started = false;
    // Cleared when this object goes: answers and reports posted earlier find it gone.
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QzGamingTrayApplication)
};
} // namespace zov::tray
