// The start-up's decisions against a scripted system: calls in order, pauses on a fake clock,
// window or quit, and the log line that says why.
#include <App/StartupSequence.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>

using zov::StartupOptions;
using zov::StartupSequence;

namespace
{
// Stands in for the system that StartupSequence drives. Each override records its call by name and
// answers from the scripted fields. It either finishes at once or queues its continuation for the
// test to release later. This lets the tests check both the order of calls and that nothing runs
// before a held step has ended.
class FakePlatform : public zov::StartupPlatform
{
public:
    // Scripted system.
    bool installed = true, running = true, autoStart = true, setStartTypeOk = true;
    // Counted down by IsProgramRunning for the background program. With 2, the first two looks
    // find nothing and the third finds it; with 0 it is found at once.
    int bgAppearsAfterChecks = 0;   // checks of the background program that still find none
    // The same count for the tray. Any negative value means the tray is never found, which the
    // table uses to reach the 5000 ms give-up.
    int trayAppearsAfterChecks = 0; // -1: never
    bool trayFile = true, trayStarts = true, firstRun = false, agree = true, dataFolder = true;
    juce::String mousePath;
    bool answerYes = true;
    bool resetEndsAtOnce = true; // false: the reset's end waits for the test (heldReset)
    std::function<void()> heldReset;

    // Every recorded call, in order. Several tests compare whole lists, so a new call in the start
    // changes their expected lists.
    std::vector<std::string> calls;
    // Log lines with their level prefix, matched exactly by Logged.
    std::vector<std::string> log;
    // The sum of all pauses asked for, added when asked even if the pause is held. A test reading
    // it sees the pauses requested so far, not only those passed.
    int sleptMs = 0;
    // Counts the factory resets, so a declined question can be shown to start none.
    int resets = 0;

    // Calls that may wait on the service, the mouse or the settings lock made outside
    // OffMessageThread's work (the rest of the start runs on the message thread).
    std::vector<std::string> onMessageThread;
    // True only while OffMessageThread runs its work. Calls made then count as off the message
    // thread and are not flagged.
    bool inWork = false;
    // Records the call and flags the listed ones when made outside the work. Every test that
    // checks onMessageThread expects it to stay empty.
    void Call (const std::string& c)
    {
        calls.push_back (c);
        // "202" is the name RequestBgServiceLaunch records. StartTray is not in this list, so
        // starting the tray on the message thread is never flagged.
        if (!inWork && (c == "AutoStart(true)" || c == "AutoStart(false)" || c == "StartProgramService" || c == "202" ||
                        c == "PrepareDataFolder"))
            onMessageThread.push_back (c);
    }

    void Log (Level level, const juce::String& text) override
    {
        // The prefixes make up the table's logLine strings; a warning "X" becomes "WARNING X".
        log.push_back ((level == Level::Error     ? "ERROR "
                        : level == Level::Warning ? "WARNING "
                                                  : "INFO ") +
                       text.toStdString());
    }
    // Goes into the same log with its own prefix, so the no-data-folder test can check that its
    // single line is of this kind.
    void ErrorLine (const juce::String& text) override { log.push_back ("stderr " + text.toStdString()); }
    void DeleteOldUpdateFolders() override { Call ("DeleteOldUpdateFolders"); }
    void LoadTranslations() override {}
    // An update ends at once, or (updatesWait) when the test ends it; those asked for meanwhile
    // wait, as the real ones do.
    void CheckForUpdate (std::function<void (bool)> ended) override
    {
        Call ("CheckForUpdate");
        // With updatesWait false, the callback runs inside this call with updateStarts; otherwise
        // it is queued for EndUpdate.
        if (!updatesWait)
            return ended (updateStarts);
        updates.push_back (std::move (ended));
    }
    // Busy while any update is queued, including a second one asked for while the first runs.
    bool UpdateBusy() override { return !updates.empty(); }
    void EndUpdate()
    {
        // Needs an update queued. The update is popped before its callback runs, so UpdateBusy
        // seen from the callback counts only the others. With two queued, the first ends with one
        // still waiting and the second with none, which is how the last test sees false and then
        // true.
        auto ended = std::move (updates.front());
        updates.pop_front();
        ended (updateStarts);
    }
    bool updateStarts = true;
    bool updatesWait = false;
    std::deque<std::function<void (bool)>> updates;
    bool removalWorks = true;
    bool IsInConsoleSession() override { return true; }
    // The text is trimmed so the recorded name reads "Debug --endUpdate" whatever whitespace it
    // carries.
    void DebugOutput (const juce::String& t) override { Call ("Debug " + t.trim().toStdString()); }
    bool GetAutoStartApSwitch() override { return autoStart; }
    bool SetServiceAutoStart (bool on) override
    {
        Call (on ? "AutoStart(true)" : "AutoStart(false)");
        return setStartTypeOk;
    }
    juce::String CurrentMousePath() override
    {
        // Looking for the mouse may wait on the mouse itself, so a look outside the work is
        // flagged.
        if (!inWork)
            onMessageThread.push_back ("CurrentMousePath");
        return mousePath;
    }
    // The questions are answered as their boxes answer: after the call that asked, when the test
    // lets the answers come (AnswerAll), or by the test itself with answerLater.
    void AskYesNo (const juce::String&, const juce::String&, std::function<void (bool)> answered) override
    {
        Call ("AskYesNo");
        // With answerLater, the callback is kept for the test to call with its own answer.
        // Otherwise the answer is queued and given by AnswerAll with answerYes, never inside this
        // call. The sequence must therefore cope with an answer that arrives after AskYesNo has
        // returned.
        if (answerLater)
            pendingAnswer = std::move (answered);
        else
            unanswered.push_back ([this, answered = std::move (answered)] { answered (answerYes); });
    }
    // Gives the answers asked for so far, and those they lead to, in order.
    void AnswerAll()
    {
        // Loops until empty rather than over a snapshot, because giving an answer can lead the
        // sequence to queue new ones, and those must be given in the same pass.
        while (!unanswered.empty())
        {
            auto answer = std::move (unanswered.front());
            unanswered.pop_front();
            answer();
        }
    }
    // Shared by AskYesNo and ShowAgreement, so both kinds of answer come in the order they were
    // asked.
    std::deque<std::function<void()>> unanswered;
    bool answerLater = false;
    std::function<void (bool)> pendingAnswer;
    void ResetMouseToFactory (const juce::String&, std::function<void()> finished) override
    {
        Call ("ResetMouseToFactory");
        ++resets;
        // With resetEndsAtOnce false, the continuation is kept in heldReset. The test can then
        // show that nothing after the reset runs before it ends.
        if (resetEndsAtOnce)
            finished();
        else
            heldReset = std::move (finished);
    }
    bool RemoveAllUsersDataFolders() override
    {
        Call ("RemoveAllUsersDataFolders");
        return removalWorks;
    }
    void RemoveOwnVendorFolderAndPins() override { Call ("RemoveOwnVendorFolderAndPins"); }
    bool IsProgramRunning (const char* exe) override
    {
        // Picks the counter by name: kBackgroundProgram uses bgAppearsAfterChecks, and any other
        // name uses the tray's counter.
        auto& remaining =
            std::string (exe) == StartupSequence::kBackgroundProgram ? bgAppearsAfterChecks : trayAppearsAfterChecks;
        if (remaining < 0)
            return false; // never
        // A positive count is spent one look at a time: 1 gives false and leaves 0, so the next
        // look returns true.
        if (remaining == 0)
            return true;
        --remaining;
        return false;
    }
    bool RequestBgServiceLaunch() override
    {
        // Always succeeds; only whether the background program is then found is scripted.
        Call ("202");
        return true;
    }
    bool PrepareDataFolder() override
    {
        Call ("PrepareDataFolder");
        // Returning false here makes the sequence quit before logging starts.
        return dataFolder;
    }
    void InitLogging() override { Call ("InitLogging"); }
    void OpenLogFile() override { Call ("OpenLogFile"); }
    bool IsFirstRun() override { return firstRun; }
    void ShowAgreement (std::function<void (bool)> answered) override
    {
        Call ("ShowAgreement");
        // The agreement is answered like a question, through AnswerAll, with agree.
        unanswered.push_back ([this, answered = std::move (answered)] { answered (agree); });
    }
    void MarkFirstRunDone() override { Call ("MarkFirstRunDone"); }
    bool IsServiceInstalled() override
    {
        Call ("IsServiceInstalled");
        return installed;
    }
    bool IsServiceRunning() override
    {
        // A service query outside the work is flagged, as a mouse look is.
        if (!inWork)
            onMessageThread.push_back ("IsServiceRunning");
        return running;
    }
    bool StartProgramService() override
    {
        Call ("StartProgramService");
        return true;
    }
    // Always true, so no row reaches a failed wait after the service was started.
    bool IsServiceRunningAfterWait() override { return true; }
    bool TrayFileExists() override { return trayFile; }
    bool StartTray() override
    {
        Call ("StartTray");
        return trayStarts;
    }
    // A pause passes at once on the fake clock, or (pausesWait) when the test lets it pass.
    void After (int ms, std::function<void()> then) override
    {
        // Counted before `then` runs, so pauses requested inside `then` are already added when
        // this call returns.
        sleptMs += ms;
        if (!pausesWait)
            return then();
        pauses.push_back (std::move (then));
    }
    // The work runs at once; `then` follows it, or (workWaits) when the test lets it.
    void OffMessageThread (std::function<void()> work, std::function<void()> then) override
    {
        // The flag is set around the work only. `then` runs with it false, so calls made in `then`
        // count as message-thread calls.
        inWork = true;
        work();
        inWork = false;
        // With workWaits, `then` joins the same queue as held pauses, so PassPause releases
        // whichever was queued first.
        if (!workWaits)
            return then();
        pauses.push_back (std::move (then));
    }
    bool workWaits = false;
    bool pausesWait = false;
    // Holds both held pauses and held continuations of work, in the order they were requested.
    std::deque<std::function<void()>> pauses;
    void PassPause()
    {
        // Needs something queued; the tests assert the queue's size before calling.
        auto then = std::move (pauses.front());
        pauses.pop_front();
        then();
    }

    // Exact match, prefix included.
    bool Logged (const std::string& line) const { return std::find (log.begin(), log.end(), line) != log.end(); }
    bool Called (const std::string& c) const { return std::find (calls.begin(), calls.end(), c) != calls.end(); }
    std::vector<std::string> ServiceCalls() const
    {
        // Keeps only the commands to the service, the background program and the tray, in call
        // order, which is what each row's serviceCalls lists.
        std::vector<std::string> out;
        for (const auto& c : calls)
            if (c == "AutoStart(true)" || c == "AutoStart(false)" || c == "StartProgramService" || c == "202" ||
                c == "StartTray")
                out.push_back (c);
        return out;
    }
};

using Calls = std::vector<std::string>;
// The outcome of a start whose questions the fake answers once the start has asked them.
StartupSequence::Outcome RunNow (FakePlatform& platform, StartupSequence& sequence, const StartupOptions& options)
{
    // Stays empty until the sequence reports, so a start that never ends can be told apart from
    // one that quits.
    std::optional<StartupSequence::Outcome> outcome;
    sequence.Run (options,
                  [&outcome] (StartupSequence::Outcome o)
                  {
                      // Fails if the sequence reports twice.
                      EXPECT_FALSE (outcome.has_value()) << "one outcome only";
                      outcome = o;
                  });
    // Run's questions are answered only here, after Run has returned, so the outcome may arrive
    // during AnswerAll.
    platform.AnswerAll();
    EXPECT_TRUE (outcome.has_value()) << "an outcome";
    // Falls back to Quit only so a value is returned; when no outcome came, the EXPECT above has
    // already failed.
    return outcome.value_or (StartupSequence::Outcome::Quit);
}
} // namespace

TEST (StartupSequence, DecisionTable)
{
    // One scripted system and what the start must do with it.
    struct Row
    {
        const char* name;
        // The scripted fields, copied into the FakePlatform of the same names.
        bool installed, running, autoStart, setStartTypeOk;
        int bgAfter, trayAfter;
        bool trayFile, trayStarts;
        StartupSequence::Outcome outcome;
        // The expected ServiceCalls(), in order.
        Calls serviceCalls;
        // The expected total of pauses on the fake clock.
        int sleptMs;
        const char* logLine; // must be logged
    };
    using O = StartupSequence::Outcome;
    // Worked rows: bgAfter 2 makes the first two looks fail, so two launch requests and 2 × 500 =
    // 1000 ms are expected. bgAfter 1 stops after one request and 500 ms. "stopped, autostart off"
    // sets the start type on, starts the service and sets it back off. The rows where the tray
    // never comes all end with Quit after 5000 ms.
    const Row rows[] = {
        {"all running", true, true, true, true, 0, 0, true, true, O::ShowWindow, {}, 0, nullptr},
        {"not installed",
         false,
         true,
         true,
         true,
         0,
         0,
         true,
         true,
         O::Quit,
         {},
         0,
         "ERROR Application close due to WvService.exe is not installed."},
        {"stopped, autostart off",
         true,
         false,
         false,
         true,
         0,
         3,
         true,
         true,
         O::ShowWindow,
         {"AutoStart(true)", "StartProgramService", "AutoStart(false)"},
         300,
         "WARNING The WvService is not running now, start the service."},
        {"stopped, autostart on",
         true,
         false,
         true,
         true,
         0,
         0,
         true,
         true,
         O::ShowWindow,
         {"AutoStart(true)", "StartProgramService"},
         0,
         nullptr},
        {"start type fails",
         true,
         false,
         true,
         false,
         0,
         0,
         true,
         true,
         O::ShowWindow,
         {"AutoStart(true)", "StartProgramService"},
         0,
         "ERROR The service is not running correctly!"},
        {"background missing before and after 202",
         true,
         true,
         true,
         true,
         2,
         0,
         true,
         true,
         O::ShowWindow,
         {"202", "202"},
         1000,
         "INFO WvBgService is not running, restart!"},
        {"background appears after the first 202",
         true,
         true,
         true,
         true,
         1,
         0,
         true,
         true,
         O::ShowWindow,
         {"202"},
         500,
         nullptr},
        {"tray missing, service was running: started",
         true,
         true,
         true,
         true,
         0,
         2,
         true,
         true,
         O::ShowWindow,
         {"StartTray"},
         100,
         "INFO WvGamingTray.exe is not running, launch it"},
        {"tray never comes",
         true,
         true,
         true,
         true,
         0,
         -1,
         true,
         true,
         O::Quit,
         {"StartTray"},
         5000,
         "WARNING Tray is not running exit.."},
        {"no tray file: nothing started",
         true,
         true,
         true,
         true,
         0,
         -1,
         false,
         true,
         O::Quit,
         {},
         5000,
         "WARNING Tray is not running exit.."},
        {"tray start fails",
         true,
         true,
         true,
         true,
         0,
         -1,
         true,
         false,
         O::Quit,
         {"StartTray"},
         5000,
         "ERROR Launch WvGamingTray.exe failed"},
        {"service started here: the tray is not started by us",
         true,
         false,
         true,
         true,
         0,
         -1,
         true,
         true,
         O::Quit,
         {"AutoStart(true)", "StartProgramService"},
         5000,
         "WARNING Tray is not running exit.."},
    };
    for (const auto& row : rows)
    {
        // Names the failing row in each failure message.
        SCOPED_TRACE (row.name);
        FakePlatform p;
        p.installed = row.installed;
        p.running = row.running;
        p.autoStart = row.autoStart;
        p.setStartTypeOk = row.setStartTypeOk;
        p.bgAppearsAfterChecks = row.bgAfter;
        p.trayAppearsAfterChecks = row.trayAfter;
        p.trayFile = row.trayFile;
        p.trayStarts = row.trayStarts;
        // A fresh fake and sequence for each row, so no state carries over between rows.
        StartupSequence sequence (p);
        EXPECT_EQ (RunNow (p, sequence, {}), row.outcome);
        EXPECT_EQ (p.ServiceCalls(), row.serviceCalls);
        EXPECT_EQ (p.sleptMs, row.sleptMs);
        if (row.logLine != nullptr)
            EXPECT_TRUE (p.Logged (row.logLine)) << row.logLine;
        // Order: folders, data folder and log before any service call.
        EXPECT_EQ (p.calls.front(), "DeleteOldUpdateFolders");
        // find returns end when a call is missing, so a row without InitLogging also fails this
        // comparison.
        EXPECT_LT (std::find (p.calls.begin(), p.calls.end(), "InitLogging"),
                   std::find (p.calls.begin(), p.calls.end(), "IsServiceInstalled"));
        // The log file opens only after the chain was started, whatever the outcome.
        EXPECT_EQ (p.calls.back(), "OpenLogFile");
        EXPECT_EQ (p.onMessageThread, Calls())
            << "the data folder's preparation and the service's commands run off the message thread";
    }
}

TEST (StartupSequence, OptionsOfTheStartAndOfForwardedLines)
{
    struct Row
    {
        const char* line;
        StartupSequence::Outcome outcome;
        Calls calls;
    };
    using O = StartupSequence::Outcome;
    // "--endUpdate --close" sets the start type inside the work, since the check below expects no
    // flagged calls. "--CLOSE" is not taken as "--close", so the full start runs.
    const Row rows[] = {
        {"--do-ota --close", O::Quit, {"DeleteOldUpdateFolders", "CheckForUpdate"}},
        {"--uninstall --close",
         O::Quit,
         {"DeleteOldUpdateFolders", "RemoveAllUsersDataFolders", "RemoveOwnVendorFolderAndPins"}},
        {"--close", O::Quit, {"DeleteOldUpdateFolders"}},
        {"--endUpdate --close", O::Quit, {"DeleteOldUpdateFolders", "Debug --endUpdate", "AutoStart(true)"}},
        {"--fw-default --close", O::Quit, {"DeleteOldUpdateFolders"}}, // no mouse: no box
        {"--CLOSE", O::ShowWindow, {}},                                // case counts
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.line);
        FakePlatform p;
        StartupSequence sequence (p);
        // For outcomes other than Quit the calls are not compared, because the whole service chain
        // is then part of them.
        EXPECT_EQ (RunNow (p, sequence, StartupOptions::Parse (row.line)), row.outcome);
        if (row.outcome == O::Quit)
            EXPECT_EQ (p.calls, row.calls);
        EXPECT_EQ (p.onMessageThread, Calls());
    }

    // A forwarded line is run as a first start runs it: the factory-reset question (only with a
    // mouse), the clean-up, the end.
    struct Forwarded
    {
        const char* line;
        const char* mousePath;
        bool quits;
        Calls calls;
    };
    // These calls omit DeleteOldUpdateFolders, since a forwarded line runs only its options.
    // "--do-ota" quits even without "--close", an empty line does not, and the fw-default question
    // is asked only when mousePath is non-empty.
    const Forwarded forwarded[] = {
        {"--close", "", true, {}},
        {"--do-ota --close", "", true, {"CheckForUpdate"}},
        {"--do-ota", "", true, {"CheckForUpdate"}},
        {"--uninstall", "", false, {"RemoveAllUsersDataFolders", "RemoveOwnVendorFolderAndPins"}},
        {"", "", false, {}},
        {"--launch-main-setting --fw-default --endUpdate something else", "", false, {}},
        {"--fw-default", "/virtual/cable.sock", false, {"AskYesNo", "ResetMouseToFactory"}},
        {"--fw-default --uninstall --close",
         "/virtual/cable.sock",
         true,
         {"AskYesNo", "ResetMouseToFactory", "RemoveAllUsersDataFolders", "RemoveOwnVendorFolderAndPins"}},
    };
    for (const auto& row : forwarded)
    {
        SCOPED_TRACE (row.line);
        FakePlatform p;
        p.mousePath = row.mousePath;
        StartupSequence sequence (p);
        std::optional<bool> quits;
        // HandleForwarded reports whether the program should quit instead of returning an Outcome.
        sequence.HandleForwarded (StartupOptions::Parse (row.line), [&] (bool q) { quits = q; });
        p.AnswerAll();
        // Comparing optionals also fails when no report came.
        EXPECT_EQ (quits, std::optional<bool> (row.quits));
        EXPECT_EQ (p.calls, row.calls);
        EXPECT_EQ (p.onMessageThread, Calls()) << "the mouse is looked for off the message thread";
    }

    // The forwarded question is answered later: nothing is removed, nor the program ended, until
    // then; the reset runs only on yes.
    for (const bool yes : {false, true})
    {
        FakePlatform p;
        p.mousePath = "/virtual/cable.sock";
        p.answerLater = true;
        StartupSequence sequence (p);
        std::optional<bool> quits;
        sequence.HandleForwarded (StartupOptions::Parse ("--fw-default --uninstall --close"),
                                  [&] (bool q) { quits = q; });
        // Before the answer, only the question has been asked.
        EXPECT_FALSE (quits.has_value());
        EXPECT_EQ (p.calls, Calls ({"AskYesNo"}));
        ASSERT_TRUE (p.pendingAnswer != nullptr);
        // The answer is given by the test; the removals and the quit follow within this call.
        p.pendingAnswer (yes);
        EXPECT_EQ (quits, std::optional<bool> (true));
        auto calls = Calls ({"AskYesNo", "RemoveAllUsersDataFolders", "RemoveOwnVendorFolderAndPins"});
        // On yes, the reset comes between the question and the removals.
        if (yes)
            calls.insert (calls.begin() + 1, "ResetMouseToFactory");
        EXPECT_EQ (p.calls, calls);
        EXPECT_EQ (p.resets, yes ? 1 : 0);
    }

    // A clean-up that could not remove everything says so in the exit status; one that did, not.
    for (const bool works : {true, false})
    {
        FakePlatform p;
        p.removalWorks = works;
        StartupSequence sequence (p);
        EXPECT_EQ (RunNow (p, sequence, StartupOptions::Parse ("--uninstall --close")), O::Quit);
        // ExitStatus is 1 when RemoveAllUsersDataFolders reported failure, and 0 when it
        // succeeded.
        EXPECT_EQ (sequence.ExitStatus(), works ? 0 : 1);
    }

    // A forwarded update ends the program also when no installer started, once it has ended and
    // no other waits: a second one asked for meanwhile runs first.
    FakePlatform failing;
    // With updateStarts false, neither update starts an installer, yet both must still end.
    failing.updateStarts = false;
    failing.updatesWait = true;
    StartupSequence sequence (failing);
    std::vector<bool> ends;
    // Both HandleForwarded calls return with their update queued.
    sequence.HandleForwarded (StartupOptions::Parse ("--do-ota"), [&ends] (bool q) { ends.push_back (q); });
    sequence.HandleForwarded (StartupOptions::Parse ("--do-ota"), [&ends] (bool q) { ends.push_back (q); });
    EXPECT_EQ (failing.calls, Calls ({"CheckForUpdate", "CheckForUpdate"}));
    EXPECT_TRUE (ends.empty()) << "the updates run";
    failing.EndUpdate();
    // The first end, with another update still queued, is reported as false.
    EXPECT_EQ (ends, std::vector<bool> ({false})) << "the second still runs";
    failing.EndUpdate();
    EXPECT_EQ (ends, std::vector<bool> ({false, true}));
}

TEST (StartupSequence, CancelledAgreementWritesNoMarkerAndCallsNoService)
{
    FakePlatform p;
    p.firstRun = true;
    p.agree = false;
    StartupSequence sequence (p);
    // With agree false, the answer queued by ShowAgreement is given during RunNow and ends the
    // start with Quit before any service call.
    EXPECT_EQ (RunNow (p, sequence, {}), StartupSequence::Outcome::Quit);
    EXPECT_TRUE (p.Called ("ShowAgreement"));
    EXPECT_FALSE (p.Called ("MarkFirstRunDone"));
    EXPECT_FALSE (p.Called ("IsServiceInstalled"));

    FakePlatform agreed;
    agreed.firstRun = true;
    StartupSequence again (agreed);
    // With agreement given, the marker is written and the start reaches its window.
    EXPECT_EQ (RunNow (agreed, again, {}), StartupSequence::Outcome::ShowWindow);
    EXPECT_TRUE (agreed.Called ("MarkFirstRunDone"));
}

TEST (StartupSequence, NoDataFolderQuitsWithOneLineAndWritesNothing)
{
    FakePlatform p;
    p.dataFolder = false;
    StartupSequence sequence (p);
    EXPECT_EQ (RunNow (p, sequence, {}), StartupSequence::Outcome::Quit);
    EXPECT_FALSE (p.Called ("InitLogging"));
    // Exactly one line, and it comes through ErrorLine, not Log.
    EXPECT_EQ (p.log.size(), 1u);
    // rfind at position 0 tests for the prefix.
    EXPECT_EQ (p.log.front().rfind ("stderr ", 0), 0u);
}

TEST (StartupSequence, TheUninstallGoesOnOnlyOnceTheFactoryResetHasEndedAndNeverWaitsForIt)
{
    FakePlatform p;
    p.mousePath = "/virtual/cable.sock";
    p.resetEndsAtOnce = false;
    StartupSequence sequence (p);
    std::optional<StartupSequence::Outcome> outcome;
    sequence.Run (StartupOptions::Parse ("--fw-default --uninstall --close"),
                  [&outcome] (StartupSequence::Outcome o) { outcome = o; });
    // The question is answered yes here (answerYes by default), which starts the reset; its end
    // stays held.
    p.AnswerAll();
    // Run returned with the reset still going: nothing removed yet, no outcome.
    EXPECT_FALSE (outcome.has_value());
    EXPECT_FALSE (p.Called ("RemoveAllUsersDataFolders"));
    ASSERT_TRUE (p.heldReset);
    // Ending the reset lets the uninstall and the quit go on within this call.
    p.heldReset();
    EXPECT_EQ (outcome, StartupSequence::Outcome::Quit);
    EXPECT_EQ (p.calls, Calls ({"DeleteOldUpdateFolders", "AskYesNo", "ResetMouseToFactory",
                                "RemoveAllUsersDataFolders", "RemoveOwnVendorFolderAndPins"}));

    FakePlatform no;
    no.mousePath = "/virtual/cable.sock";
    // With answerYes false, no reset runs and the start still quits.
    no.answerYes = false;
    StartupSequence declined (no);
    EXPECT_EQ (RunNow (no, declined, StartupOptions::Parse ("--fw-default --close")), StartupSequence::Outcome::Quit);
    EXPECT_EQ (no.resets, 0);
}

TEST (StartupSequence, ThePausesForTheBackgroundProgramAndTheTrayReturnAndTheStartGoesOnOnlyAfterThem)
{
    // The background program is missing at both looks and the tray at the first three: each
    // pause hands the rest of the start back, and nothing after it runs before it has passed.
    FakePlatform p;
    // Pauses are held, so each step can be checked between them.
    p.pausesWait = true;
    p.bgAppearsAfterChecks = 2;
    p.trayAppearsAfterChecks = 3;
    StartupSequence sequence (p);
    std::optional<StartupSequence::Outcome> outcome;
    sequence.Run ({}, [&outcome] (StartupSequence::Outcome o) { outcome = o; });

    // Lets the one waiting pause pass; the pauses asked for so far then add up to `total`.
    auto pass = [&p] (int total)
    {
        ASSERT_EQ (p.pauses.size(), 1u);
        p.PassPause();
        EXPECT_EQ (p.sleptMs, total);
    };
    // After Run returns, the first look has failed, one request has been made and the first 500 ms
    // pause is held; nothing else has run yet.
    EXPECT_EQ (p.calls, Calls ({"DeleteOldUpdateFolders", "202"}));
    EXPECT_EQ (p.sleptMs, 500);
    // Passing it runs up to the second request. Logging has started, the restart line is logged
    // and the second 500 ms pause is held.
    pass (1000);
    EXPECT_TRUE (p.Called ("InitLogging"));
    EXPECT_EQ (p.calls.back(), "202");
    EXPECT_TRUE (p.Logged ("INFO WvBgService is not running, restart!"));
    EXPECT_FALSE (p.Called ("StartTray"));
    // The background wait is over; the tray is missed, started, and a 100 ms pause is held.
    pass (1100);
    EXPECT_EQ (p.calls.back(), "StartTray");
    EXPECT_TRUE (p.Logged ("INFO WvGamingTray.exe is not running, launch it"));
    // Another 100 ms pause while the tray is still missing.
    pass (1200);
    EXPECT_FALSE (outcome.has_value());
    // The total stays at 1200 because no new pause is asked for: the tray is found and the start
    // ends.
    pass (1200);
    EXPECT_TRUE (p.pauses.empty());
    EXPECT_EQ (outcome, StartupSequence::Outcome::ShowWindow);
    EXPECT_EQ (p.calls.back(), "OpenLogFile");
}

TEST (StartupSequence, TheServiceIsAskedAndStartedOffTheMessageThreadAndTheStartGoesOnOnlyAfterIt)
{
    for (const bool running : {false, true})
    {
        SCOPED_TRACE (running ? "service running" : "service stopped");
        FakePlatform p;
        p.running = running;
        // The work runs at once, but its continuation is held.
        p.workWaits = true;
        StartupSequence sequence (p);
        std::optional<StartupSequence::Outcome> outcome;
        sequence.Run ({}, [&outcome] (StartupSequence::Outcome o) { outcome = o; });

        // The data folder is prepared first, off the message thread.
        ASSERT_EQ (p.pauses.size(), 1u);
        // Releases the data folder's continuation; the service's work then runs and its
        // continuation is held.
        p.PassPause();
        // Run returned while the service's commands were under way elsewhere; nothing of the
        // chain after them has run.
        EXPECT_FALSE (outcome.has_value());
        ASSERT_EQ (p.pauses.size(), 1u);
        // For a stopped service, the commands have already been made inside the work.
        EXPECT_EQ (p.ServiceCalls(), running ? Calls() : Calls ({"AutoStart(true)", "StartProgramService"}));
        EXPECT_FALSE (p.Called ("OpenLogFile"));
        // Releasing the service's continuation finishes the start within this call.
        p.PassPause();
        EXPECT_EQ (outcome, StartupSequence::Outcome::ShowWindow);
        EXPECT_EQ (p.calls.back(), "OpenLogFile");
    }
}

TEST (StartupSequence, TheDataFolderIsPreparedOffTheMessageThreadAndLoggingStartsOnlyAfterIt)
{
    // The preparation waits for the settings lock, which the background program holds for
    // seconds while it rebuilds the folder: the start hands the rest over and returns.
    for (const bool prepared : {true, false})
    {
        SCOPED_TRACE (prepared ? "prepared" : "no data folder");
        FakePlatform p;
        p.dataFolder = prepared;
        p.workWaits = true;
        StartupSequence sequence (p);
        std::optional<StartupSequence::Outcome> outcome;
        sequence.Run ({}, [&outcome] (StartupSequence::Outcome o) { outcome = o; });

        // With workWaits, PrepareDataFolder has run inside the work, and nothing after it has run.
        EXPECT_EQ (p.calls, Calls ({"DeleteOldUpdateFolders", "PrepareDataFolder"}));
        EXPECT_EQ (p.onMessageThread, Calls());
        EXPECT_FALSE (outcome.has_value());
        ASSERT_EQ (p.pauses.size(), 1u);
        // Releasing the continuation: with no folder, logging never starts and the start quits.
        p.PassPause();
        EXPECT_EQ (p.Called ("InitLogging"), prepared);
        if (!prepared)
            EXPECT_EQ (outcome, StartupSequence::Outcome::Quit);
    }
}
