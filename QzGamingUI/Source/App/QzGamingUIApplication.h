#pragma once

#include "PrivacyPolicyAlertWindow.h"
#include "StartupSequence.h"
#include "SystemStartupPlatform.h"
#include "TrayExitWatcher.h"

#include <Common/Platform/SingleInstance.h>
#include <Common/Platform/TerminationSignals.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace zov
{
class MainWindow;

// The settings program: one instance per user, decided by the instance channel before anything
// else; the start-up sequence; the window; the tray watcher; and the orderly end.
class QzGamingUIApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    // signals: made first thing in main, before any thread starts.
    explicit QzGamingUIApplication (zov::platform::TerminationSignals& signals);
    ~QzGamingUIApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    // The instance channel decides (the toolkit's own hand-over forwards nothing on Linux).
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void resumed() override { startTimer (1000); }

    static constexpr const char* kInstanceId = "WvGamingUI";
    // Shutdown's waits for device work: for the queued jobs, then for a job still running.
    static constexpr int kShutdownIdleWaitMs = 3000;
    static constexpr int kShutdownStopWaitMs = 2000;

private:
    void timerCallback() override { stopTimer(); }
    // The start has decided: the program quits, or its window opens.
    void Started (const zov::StartupOptions& options, zov::StartupSequence::Outcome outcome);
    // Runs `then` by message once the interface font and the launcher's DPI are there (what is
    // laid out to the scale reads both, which the message thread does not wait for).
    static void AfterFontAndScale (std::function<void()> then);
    // The program was opened again: its window (and the box open over it) restored, raised and
    // given the focus.
    void BringWindowBack();
    // Runs forwarded lines in order once the window is built; before it, only a line with
    // "--close", which ends the start: no window is built then.
    void RunForwardedLines();
    // A forwarded line has ended; quitNow: it asked the program to end (update: it was a
    // software update, which leaves the end to a later one that waits).
    void ForwardedLineDone (bool quitNow, bool update);

    zov::platform::TerminationSignals& terminationSignals;
    std::unique_ptr<MainWindow> mainWindow;
    zov::SystemStartupPlatform platform;
    zov::StartupSequence startup{platform};
    std::unique_ptr<zov::TrayExitWatcher> watcher;
    // Let go first at shutdown: a start meanwhile opens a window of its own.
    std::optional<zov::platform::SingleInstance> instance{std::in_place, kInstanceId};

    std::mutex forwardedLock;
    std::vector<std::string> forwardedLines;
    bool initialised = false;
    bool forwardedLineRunning = false; // its factory-reset question is open
    bool closingBeforeWindow = false;
    bool quitting = false;
    // A device job outlived the shutdown's bound: the process ends without destructors.
    bool deviceWorkAbandoned = false;
};
} // namespace zov
