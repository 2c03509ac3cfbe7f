// The update check of the tray against a loopback HTTP server: how it ends (reported once the
// check is over), the update timer and the log, for good and broken manifests; the hand-over to
// the settings program's update; the program's real boxes; and a server that never answers, which
// leaves the message thread free until the tray goes and cancels the download.
#include "LogCapture.h"
#include "QzGamingTrayApplication.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "TrayEvents.h"
#include "UpdateCheckTable.h"

#include "MessagePump.h"
#include <Common/Platform/Folders.h>
#include <Common/Platform/NamedEvent.h>
#include <Controls/Boxes.h>
#include <Controls/CustomAlertWindow.h>
#include <Rules/TrayNames.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

using zov::tray::QzGamingTrayApplication;

namespace
{
constexpr int kIntervalMs = 60 * 60000; // CheckIntervalMinutes 60
using End = QzGamingTrayApplication::UpdateCheckEnd;
using Report = QzGamingTrayApplication::UpdateCheckReport;

// How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
constexpr int kWaitMs = 20000;

// The program's box on screen, if any.
zov::CustomAlertWindow* OpenBox()
{
    auto* box = dynamic_cast<zov::CustomAlertWindow*> (zov::Boxes::Current());
    return box != nullptr && box->isShowing() ? box : nullptr;
}

// A left click through the box's window at the centre of the button, as the window system gives it.
void ClickOn (zov::CustomAlertWindow& box, juce::Component& button)
{
    auto* peer = box.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto at = peer->getComponent().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
    static juce::int64 time = 0;
    for (const auto mods :
         {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
    }
}

class TrayUpdateTest : public qztest::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // ver.json's path is fixed at its first read: one program folder for the whole suite.
        static qztest::TempDir folder;
        programFolder = folder.path();
        juce::File (programFolder).getChildFile ("WvGamingUI").deleteFile();
        zov::platform::SetProgramFolderForTesting (programFolder);
        server = std::make_unique<qztest::TestHttpServer> (temp.path());
        ASSERT_TRUE (server->IsRunning());
        WriteVerJson (server->Url ("/ver.json"));

        app = std::make_unique<QzGamingTrayApplication>();
        app->seams.isNetworkAlive = [this] { return networkAlive; };
        // Answered on a later turn of the loop, as a person answers the real box, unless a test
        // keeps the answer for later.
        app->seams.confirm = [this] (const juce::String&, const juce::String&, std::function<void (bool)> answered)
        {
            ++questions;
            if (keepAnswer)
                pendingAnswer = std::move (answered);
            else
                juce::MessageManager::callAsync ([answered = std::move (answered), yes = answerYes]
                                                 { answered (yes); });
        };
        app->seams.message = [this] (const juce::String&, const juce::String& text) { messages.add (text); };
        app->settingsProgram = juce::File (programFolder + "/WvGamingUI");
        app->exitEventPulseMs = 300;
    }

    void TearDown() override
    {
        app.reset();
        server.reset();
        PlatformTest::TearDown();
    }

    void WriteVerJson (const std::string& url)
    {
        juce::DynamicObject::Ptr ver (new juce::DynamicObject());
        ver->setProperty ("AppVersion", "1.5.83");
        ver->setProperty ("SwJsonURL", juce::String (url));
        ver->setProperty ("StartupDelayMinutes", 5);
        ver->setProperty ("CheckIntervalMinutes", 60);
        ASSERT_TRUE (juce::File (programFolder + "/ver.json").replaceWithText (juce::JSON::toString (ver.get())));
    }

    void Serve (const qztest::HttpRule& rule)
    {
        server->ClearRules();
        server->SetRule ("/ver.json", rule);
    }

    static qztest::HttpRule Body (const std::string& body, int status = 200)
    {
        qztest::HttpRule rule;
        rule.body = body;
        rule.hasBody = true;
        rule.status = status;
        return rule;
    }

    // Starts a check; its report, once it has ended (none within the bound).
    std::optional<Report> Check()
    {
        auto report = std::make_shared<std::optional<Report>>();
        auto reports = std::make_shared<int> (0);
        app->checkForUpdates (
            [report, reports] (const Report& r)
            {
                *report = r;
                ++*reports;
            });
        EXPECT_FALSE (report->has_value()) << "told on a later turn of the loop";
        qztest::DispatchMessagesUntil ([&] { return report->has_value(); }, kWaitMs);
        qztest::DispatchMessagesFor (20); // a period: a second report would come in it
        EXPECT_LE (*reports, 1) << "told once";
        return *report;
    }

    // The menu's check, run until it has ended.
    void MenuCheck()
    {
        app->onTrayMenuCommand (zov::kTrayCheckUpdates);
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !app->isCheckRunning(); }, kWaitMs));
        qztest::DispatchMessagesFor (20); // a period: a second box would come in it
    }

    std::string programFolder;
    std::unique_ptr<qztest::TestHttpServer> server;
    std::unique_ptr<QzGamingTrayApplication> app;
    bool networkAlive = true;
    bool answerYes = false;
    bool keepAnswer = false;
    std::function<void (bool)> pendingAnswer;
    int questions = 0;
    juce::StringArray messages;
};
} // namespace

TEST_F (TrayUpdateTest, ManifestTable)
{
    const auto cases = qztest::UpdateCheckTable();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool noUrl = c.url == "-";
        WriteVerJson (noUrl ? std::string() : c.url.empty() ? server->Url ("/ver.json") : c.url);
        Serve (c.rule);
        const int requestsBefore = server->RequestCount ("/ver.json");
        app->startTimer (QzGamingTrayApplication::kUpdateTimer, 1234);
        qztest::LogCapture log;

        const auto report = Check();

        ASSERT_TRUE (report.has_value()) << "the check ended";
        EXPECT_EQ (report->end, c.result == 0 ? End::Declined : c.result == 1 ? End::Latest : End::NotChecked);
        EXPECT_EQ (report->outcome == zov::sarvik::UpdateCheckOutcome::Newer, c.result == 0);
        EXPECT_FALSE (app->isCheckRunning());
        EXPECT_TRUE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer));
        EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs);
        EXPECT_TRUE (log.Contains (c.logged)) << log.All();
        if (c.result == 0)
        {
            EXPECT_TRUE (log.Contains ("User choose to not update")) << log.All();
        }
        if (c.result == 2)
        {
            EXPECT_FALSE (log.Contains ("already latest")) << log.All();
            EXPECT_FALSE (log.Contains ("Version (On Server)")) << log.All();
        }
        EXPECT_EQ (server->RequestCount ("/ver.json") - requestsBefore, noUrl || !c.url.empty() ? 0 : 1);
        EXPECT_GT (app->getLastUpdateCheck(), 0);

        // The menu's check tells the user the same outcome once it has ended.
        messages.clear();
        MenuCheck();
        EXPECT_EQ (messages, *c.shown != 0 ? juce::StringArray (c.shown) : juce::StringArray());
    }
    EXPECT_EQ (questions, 4) << "asked for the two newer versions only, once per check";
}

TEST_F (TrayUpdateTest, WithoutNetworkNothingChanges)
{
    networkAlive = false;
    Serve (Body (R"({"Version": "9.9.9"})"));
    app->startTimer (QzGamingTrayApplication::kUpdateTimer, 1234);
    qztest::LogCapture log;
    const auto report = Check();
    ASSERT_TRUE (report.has_value());
    EXPECT_EQ (report->end, End::NoNetwork);
    EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), 1234);
    EXPECT_EQ (app->getLastUpdateCheck(), 0);
    EXPECT_TRUE (log.Contains ("No internet connection available!"));
    EXPECT_EQ (server->RequestCount ("/ver.json"), 0);

    // The menu's check says so in a box instead, and logs nothing.
    qztest::LogCapture menuLog;
    MenuCheck();
    EXPECT_EQ (messages,
               juce::StringArray ("Your PC is not connected to Internet. Please check your Internet connection."));
    EXPECT_FALSE (menuLog.Contains ("No internet"));

    networkAlive = true;
    Serve (Body (R"({"Version": "1.0.0"})"));
    messages.clear();
    MenuCheck();
    EXPECT_EQ (messages, juce::StringArray ("You are using the latest version of SARVIK Wireless Mouse K5."));
}

TEST_F (TrayUpdateTest, AcceptedUpdateWithTheSettingsProgramMissingClosesNothing)
{
    Serve (Body (R"({"Version": "2.0.0"})"));
    app->trayExitEvent = zov::tray::CreateTrayExitEvent();
    auto watcher = zov::platform::NamedEvent::Open (zov::tray::kTrayExitEventName);
    ASSERT_NE (watcher, nullptr);
    answerYes = true;
    qztest::LogCapture log;

    const auto report = Check();
    ASSERT_TRUE (report.has_value());
    EXPECT_EQ (report->end, End::HandOverFailed);
    EXPECT_EQ (watcher->Wait (0), zov::platform::WaitResult::TimedOut) << "no pulse: nothing could start";
    EXPECT_TRUE (log.Contains ("Cannot start the update")) << log.All();
    EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs);
}

TEST_F (TrayUpdateTest, AcceptedUpdateClosesTheSettingsProgramThenStartsItWithDoOta)
{
    Serve (Body (R"({"Version": "2.0.0"})"));
    const auto argsFile = temp.file ("args");
    const auto pulseFile = temp.file ("pulse-seen");
    qztest::WriteScript (programFolder + "/WvGamingUI",
                         "[ -e '" + pulseFile + "' ] && echo \"$@\" > '" + argsFile + "'\n");
    app->trayExitEvent = zov::tray::CreateTrayExitEvent();
    app->startTimer (QzGamingTrayApplication::kUpdateTimer, 1234);

    // A settings program's watcher: it sees the pulse before the new program starts.
    auto watcher = zov::platform::NamedEvent::Open (zov::tray::kTrayExitEventName);
    ASSERT_NE (watcher, nullptr);
    std::thread waiter (
        [&]
        {
            if (watcher->Wait (15000) == zov::platform::WaitResult::Signalled)
                qztest::WriteTextFile (pulseFile, "1\n");
        });
    answerYes = true;
    qztest::LogCapture log;

    const auto report = Check();
    waiter.join();
    ASSERT_TRUE (report.has_value());
    EXPECT_EQ (report->end, End::HandedOver);
    EXPECT_EQ (qztest::WaitForFile (argsFile), "--do-ota\n");
    EXPECT_TRUE (log.Contains ("Launch WvGamingUI.exe to perform upgrade"));
    EXPECT_FALSE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer)) << "stays stopped after a hand-over";
    EXPECT_EQ (watcher->Wait (0), zov::platform::WaitResult::TimedOut) << "the pulse was reset";
}

// The pulse is held by a timer: while the settings program's watchers see the event set, the
// tray's message thread goes on, and the hand-over waits for the pulse's end.
TEST_F (TrayUpdateTest, ThePulseBeforeTheHandOverHoldsNoMessageThread)
{
    Serve (Body (R"({"Version": "2.0.0"})"));
    qztest::WriteScript (programFolder + "/WvGamingUI", "exit 0\n");
    app->trayExitEvent = zov::tray::CreateTrayExitEvent();
    app->exitEventPulseMs = 1000;
    auto watcher = zov::platform::NamedEvent::Open (zov::tray::kTrayExitEventName);
    ASSERT_NE (watcher, nullptr);
    answerYes = true;

    std::optional<Report> report;
    app->checkForUpdates ([&] (const Report& r) { report = r; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] { return watcher->Wait (0) == zov::platform::WaitResult::Signalled; }, kWaitMs))
        << "the pulse was not seen while the message loop ran";
    EXPECT_TRUE (qztest::MessageThreadAnswersWithin (300)) << "the pulse holds the message thread";
    EXPECT_FALSE (report.has_value()) << "handed over before the pulse ended";
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return report.has_value(); }, kWaitMs));
    EXPECT_EQ (report->end, End::HandedOver);
    EXPECT_EQ (watcher->Wait (0), zov::platform::WaitResult::TimedOut) << "the pulse was reset";
}

TEST_F (TrayUpdateTest, AnOpenQuestionKeepsItsCheckRunningUntilAnswered)
{
    Serve (Body (R"({"Version": "2.0.0"})"));
    keepAnswer = true;
    std::optional<Report> first;
    app->checkForUpdates ([&] (const Report& r) { first = r; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return pendingAnswer != nullptr; }, kWaitMs)) << "the question";
    EXPECT_TRUE (app->isCheckRunning());
    EXPECT_FALSE (first.has_value()) << "not ended before the answer";

    // Meanwhile a resume leaves the timer alone, and another check starts nothing: it hears how
    // the running one ends.
    app->resumed();
    EXPECT_FALSE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer)) << "resume left the timer alone";
    std::optional<Report> second;
    app->checkForUpdates ([&] (const Report& r) { second = r; });
    qztest::DispatchMessagesFor (50); // a period: the second check may start nothing in it
    EXPECT_FALSE (second.has_value());
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (server->RequestCount ("/ver.json"), 1);

    std::exchange (pendingAnswer, nullptr) (false);
    ASSERT_TRUE (first.has_value());
    EXPECT_EQ (first->end, End::Declined);
    ASSERT_TRUE (second.has_value());
    EXPECT_EQ (second->end, End::Declined);
    EXPECT_FALSE (app->isCheckRunning());
    EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs) << "declined: re-armed";

    // Outside a check, a resume re-arms the timer from the last check.
    app->resumed();
    EXPECT_TRUE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer));
    EXPECT_GT (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs - 60000);

    // An answer that comes after the tray is gone finds nothing to do.
    bool late = false;
    app->checkForUpdates ([&] (const Report&) { late = true; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return pendingAnswer != nullptr; }, kWaitMs));
    app.reset();
    std::exchange (pendingAnswer, nullptr) (true);
    qztest::DispatchMessagesFor (50); // a period: no report may come in it
    EXPECT_FALSE (late);
}

// The program's own boxes, as the tray shows them: the question for a newer version keeps the
// program's size and its buttons while open and is answered by a click on Cancel; the menu's
// check tells the latest version in a box that OK closes. The check ends only with the answer.
TEST_F (TrayUpdateTest, TheRealBoxesAskAndTell)
{
    app = std::make_unique<QzGamingTrayApplication>();
    app->seams.isNetworkAlive = [] { return true; };
    app->settingsProgram = juce::File (programFolder + "/WvGamingUI");
    Serve (Body (R"({"Version": "2.0.0"})"));
    qztest::LogCapture log;

    std::optional<Report> report;
    app->checkForUpdates ([&] (const Report& r) { report = r; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenBox() != nullptr; }, kWaitMs)) << "the question";
    auto* box = OpenBox();
    // A period: a look change around the box would lay it out again in it.
    qztest::DispatchMessagesFor (300);
    EXPECT_EQ (box->getWidth(), 500);
    EXPECT_EQ (box->getHeight(), 206);
    ASSERT_NE (box->GetOkButton(), nullptr);
    ASSERT_NE (box->GetCancelButton(), nullptr);
    EXPECT_EQ (box->GetOkButton()->getHeight(), 36);
    EXPECT_TRUE (box->getLocalBounds().contains (box->GetCancelButton()->getBounds()));
    EXPECT_TRUE (app->isCheckRunning());
    EXPECT_FALSE (report.has_value()) << "the check runs on while the question is open";

    ClickOn (*box, *box->GetCancelButton());
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return report.has_value(); }, kWaitMs))
        << "answered by the click";
    EXPECT_EQ (report->end, End::Declined);
    EXPECT_TRUE (log.Contains ("User choose to not update")) << log.All();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenBox() == nullptr; }, kWaitMs));

    Serve (Body (R"({"Version": "1.0.0"})"));
    app->onTrayMenuCommand (zov::kTrayCheckUpdates);
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenBox() != nullptr; }, kWaitMs))
        << "the latest version is told";
    box = OpenBox();
    EXPECT_EQ (box->getWidth(), 500);
    EXPECT_EQ (box->GetCancelButton(), nullptr);
    ASSERT_NE (box->GetOkButton(), nullptr);
    ClickOn (*box, *box->GetOkButton());
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([] { return OpenBox() == nullptr; }, kWaitMs)) << "OK closed it";
}

// A server that takes the request and never answers: the download runs on the check's own thread,
// so the message thread goes on; the tray going away cancels it and hears nothing of it after.
TEST_F (TrayUpdateTest, ASilentServerLeavesTheMessageThreadAnsweringAndTheTrayCancelsItWhenItGoes)
{
    qztest::HttpRule silent;
    silent.silent = true;
    Serve (silent);
    bool ended = false;
    app->checkForUpdates ([&] (const Report&) { ended = true; });
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return server->RequestCount ("/ver.json") == 1; }, 5000))
        << "asked the server";

    EXPECT_TRUE (qztest::MessageThreadAnswersWithin (100)) << "the download holds the message thread";
    EXPECT_TRUE (app->isCheckRunning());
    EXPECT_FALSE (ended);
    app->onTrayMenuCommand (zov::kTrayCheckUpdates); // the menu's check waits for the running one
    // A period: a second request would reach the server in it.
    qztest::DispatchMessagesFor (50);
    EXPECT_EQ (server->RequestCount ("/ver.json"), 1) << "one check at a time";

    qztest::LogCapture log;
    app.reset(); // as the tray quits
    EXPECT_TRUE (log.Contains ("Update manifest not fetched: cancelled")) << log.All();
    qztest::DispatchMessagesFor (100); // a period: no report may come in it
    EXPECT_FALSE (ended) << "no report after the tray is gone";
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (server->RequestCount ("/ver.json"), 1);
}
