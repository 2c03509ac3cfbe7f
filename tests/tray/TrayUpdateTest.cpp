// The update check of the tray against a loopback HTTP server: what it returns, the result byte,
// the update timer and the log, for good and broken manifests; and the hand-over to the settings
// program's update.
#include "LogCapture.h"
#include "QzGamingTrayApplication.h"
#include "TestEnv.h"
#include "TestHttpServer.h"
#include "TrayEvents.h"
#include "UpdateCheckTable.h"

#include "Common/Platform/Folders.h"
#include "Common/Platform/NamedEvent.h"
#include "Rules/TrayNames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <thread>

namespace
{
constexpr int kIntervalMs = 60 * 60000; // CheckIntervalMinutes 60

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
        // Answered inside the question unless a test keeps the answer for later.
        app->seams.confirm = [this] (const juce::String&, const juce::String&, std::function<void (bool)> answered)
        {
            ++questions;
            if (insideQuestion)
                insideQuestion();
            if (keepAnswer)
                pendingAnswer = std::move (answered);
            else
                answered (answerYes);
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

    std::string programFolder;
    std::unique_ptr<qztest::TestHttpServer> server;
    std::unique_ptr<QzGamingTrayApplication> app;
    bool networkAlive = true;
    bool answerYes = false;
    bool keepAnswer = false;
    std::function<void (bool)> pendingAnswer;
    int questions = 0;
    std::function<void()> insideQuestion;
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
        uint8_t result = 7;
        const auto started = std::chrono::steady_clock::now();

        EXPECT_FALSE (app->checkForUpdates (&result));

        EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (12));
        EXPECT_EQ (result, c.result);
        EXPECT_TRUE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer));
        EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs);
        EXPECT_TRUE (log.Contains (c.logged)) << log.All();
        if (c.result == 0)
            EXPECT_TRUE (log.Contains ("User choose to not update")) << log.All();
        if (c.result == 2)
        {
            EXPECT_FALSE (log.Contains ("already latest")) << log.All();
            EXPECT_FALSE (log.Contains ("Version (On Server)")) << log.All();
        }
        EXPECT_EQ (server->RequestCount ("/ver.json") - requestsBefore, noUrl || !c.url.empty() ? 0 : 1);
        EXPECT_GT (app->getLastUpdateCheck(), 0);

        // The menu's check tells the user the same outcome.
        messages.clear();
        app->onTrayMenuCommand (zov::kTrayCheckUpdates);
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
    uint8_t result = 7;
    EXPECT_FALSE (app->checkForUpdates (&result));
    EXPECT_EQ (result, 7);
    EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), 1234);
    EXPECT_EQ (app->getLastUpdateCheck(), 0);
    EXPECT_TRUE (log.Contains ("No internet connection available!"));
    EXPECT_EQ (server->RequestCount ("/ver.json"), 0);

    // The menu's check says so in a box instead, and logs nothing.
    qztest::LogCapture menuLog;
    app->onTrayMenuCommand (3);
    EXPECT_EQ (messages,
               juce::StringArray ("Your PC is not connected to Internet. Please check your Internet connection."));
    EXPECT_FALSE (menuLog.Contains ("No internet"));

    networkAlive = true;
    Serve (Body (R"({"Version": "1.0.0"})"));
    messages.clear();
    app->onTrayMenuCommand (3);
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
    uint8_t result = 7;

    EXPECT_FALSE (app->checkForUpdates (&result));
    EXPECT_EQ (result, 0);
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
            if (watcher->Wait (5000) == zov::platform::WaitResult::Signalled)
                qztest::WriteTextFile (pulseFile, "1\n");
        });
    answerYes = true;
    qztest::LogCapture log;

    EXPECT_TRUE (app->checkForUpdates (nullptr));
    waiter.join();
    EXPECT_EQ (qztest::WaitForFile (argsFile), "--do-ota\n");
    EXPECT_TRUE (log.Contains ("Launch WvGamingUI.exe to perform upgrade"));
    EXPECT_FALSE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer)) << "stays stopped after a hand-over";
    EXPECT_EQ (watcher->Wait (0), zov::platform::WaitResult::TimedOut) << "the pulse was reset";
}

TEST_F (TrayUpdateTest, ResumeAndASecondCheckInsideTheQuestionReturnAtOnce)
{
    Serve (Body (R"({"Version": "2.0.0"})"));
    int inner = 0;
    insideQuestion = [&]
    {
        EXPECT_TRUE (app->isCheckRunning());
        app->resumed();
        EXPECT_FALSE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer)) << "resume left the timer alone";
        uint8_t nested = 7;
        EXPECT_FALSE (app->checkForUpdates (&nested));
        EXPECT_EQ (nested, 7);
        ++inner;
    };
    uint8_t result = 7;
    EXPECT_FALSE (app->checkForUpdates (&result));
    EXPECT_EQ (inner, 1);
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (server->RequestCount ("/ver.json"), 1);
    EXPECT_FALSE (app->isCheckRunning());

    // A question left open keeps its check running, and the timer stopped, until it is answered.
    keepAnswer = true;
    insideQuestion = nullptr;
    EXPECT_FALSE (app->checkForUpdates (&result));
    EXPECT_TRUE (app->isCheckRunning());
    app->resumed();
    EXPECT_FALSE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer));
    EXPECT_FALSE (app->checkForUpdates (&result));
    EXPECT_EQ (questions, 2);
    ASSERT_TRUE (pendingAnswer != nullptr);
    std::exchange (pendingAnswer, nullptr) (false);
    EXPECT_FALSE (app->isCheckRunning());
    EXPECT_EQ (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs) << "declined: re-armed";

    // Outside a check, a resume re-arms the timer from the last check.
    app->resumed();
    EXPECT_TRUE (app->isTimerRunning (QzGamingTrayApplication::kUpdateTimer));
    EXPECT_GT (app->getTimerInterval (QzGamingTrayApplication::kUpdateTimer), kIntervalMs - 60000);
}
