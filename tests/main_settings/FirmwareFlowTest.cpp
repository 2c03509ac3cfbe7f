// The firmware flow on a scripted mouse and updater against the loopback server: success needs
// the end of the flash and the new version read back; every other ending is "Upgrade failure",
// and the image stays on disk for as long as the updater may read it.
#include "CoreTestEnvironment.h"
#include "FakeFirmwareMouse.h"
#include "LogCapture.h"
#include "MainSettings/FWUpgradeProgressWindow.h"
#include "MainSettings/FirmwareUpgrader.h"
#include "TestHttpServer.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <deque>

using namespace zov;

namespace
{
class FirmwareFlowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingstest::GetCoreFolders();
        ASSERT_TRUE (server.IsRunning());
        ServePackage (mstest::MakeZip ({{"K5_0106.sfw", "firmware image"}}));
    }

    void ServePackage (const std::string& zip)
    {
        const juce::File fw = juce::File (served.path()).getChildFile ("fw");
        fw.createDirectory();
        fw.getChildFile ("K5_0106.zip").replaceWithData (zip.data(), zip.size());
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"FWVersion\":\"0106\",\"BaseURL\":\"" + server.Url ("/fw") +
                        "\",\"FWFile\":\"/K5_0106.zip\",\"SHA256\":\"" + mstest::Sha256Hex (zip) + "\"}";
        server.SetRule ("/mouse/sw.json", manifest);
    }

    struct Outcome
    {
        juce::StringArray questions, messages;
        juce::String label = "0105";
        bool buttonActive = true;
    };

    // Runs the flow with answers to its questions (missing answers are Cancel).
    Outcome Run (mstest::FakeFirmwareMouse& mouse, std::deque<bool> answers)
    {
        Outcome outcome;
        juce::Component owner;
        Prompter prompter (owner);
        prompter.Confirm = [&] (const juce::String&, const juce::String& text)
        {
            outcome.questions.add (text);
            if (answers.empty())
                return false;
            const bool answer = answers.front();
            answers.pop_front();
            return answer;
        };
        prompter.Message = [&] (const juce::String&, const juce::String& text) { outcome.messages.add (text); };
        FirmwareUpgrader upgrader (mouse.Device(), prompter);
        upgrader.manifestAddress = server.Url ("/mouse/sw.json");
        upgrader.tempRoot = juce::File (runtime.path());
        upgrader.fillStepMs = 1;
        upgrader.verifyTimeoutMs = 400;
        upgrader.verifyPollMs = 50;
        upgrader.silenceMs = 2000;
        upgrader.limits.stallMs = 500;
        upgrader.setButtonActive = [&] (bool active) { outcome.buttonActive = active; };
        upgrader.setVersionLabel = [&] (const juce::String& text) { outcome.label = text; };
        const auto offer = IsNewFirmwareAvailable (mouse.Device(), upgrader.manifestAddress);
        EXPECT_TRUE (offer.newer);
        upgrader.UpgradeFirmware (offer);
        return outcome;
    }

    qztest::TempDir served, runtime;
    qztest::TestHttpServer server{served.path()};
};
} // namespace

TEST_F (FirmwareFlowTest, ScriptTable)
{
    const juce::String confirm = "Do you want to upgrade mouse firmware to 0106?";
    const struct Case
    {
        const char* name;
        std::vector<std::string> script;
        bool success;
    } cases[] = {
        {"flash and restart", {"6:50", "6:100", "8:100", "9:100", "version:106", "10:100"}, true},
        {"stage 6 at 100, then the updater reads the image again",
         {"6:100", "sleep:300", "reread", "8:100", "9:100", "version:106", "10:100"},
         true},
        {"failure report with an error code as value", {"6:40", "11:500"}, false},
        {"end of flash but the old version", {"6:100", "8:100", "9:100", "10:100"}, false},
        {"mouse gone after the end of flash", {"6:100", "8:100", "10:100", "gone"}, false},
        {"stage outside the protocol", {"6:10", "12:0", "version:106"}, false},
        {"value outside 0 to 100", {"6:150", "version:106", "10:100"}, false},
        {"updater falls silent", {"6:10"}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mstest::FakeFirmwareMouse mouse (c.script);
        qztest::LogCapture log;
        const auto outcome = Run (mouse, {true});
        EXPECT_EQ (mouse.updateCalls.load(), 1);
        EXPECT_EQ (outcome.questions[0], confirm);
        if (c.success)
        {
            EXPECT_EQ (outcome.label, "0106");
            EXPECT_TRUE (outcome.messages.isEmpty());
            EXPECT_FALSE (log.Contains ("Upgrading firmware failed!"));
        }
        else
        {
            EXPECT_EQ (outcome.label, "0105");
            EXPECT_EQ (outcome.messages, juce::StringArray ("Upgrade failure"));
            EXPECT_TRUE (log.Contains ("Upgrading firmware failed!"));
            EXPECT_TRUE (outcome.buttonActive);
        }
        EXPECT_TRUE (juce::File (runtime.path()).findChildFiles (juce::File::findFilesAndDirectories, false).isEmpty())
            << "the image and package are removed afterwards";
    }
    mstest::FakeFirmwareMouse reread ({"6:100", "sleep:200", "reread", "version:106", "10:100"});
    Run (reread, {true});
    EXPECT_TRUE (reread.imageSeenAtReread.load()) << "the image stays while the updater runs";
}

TEST_F (FirmwareFlowTest, BadPackagesNeverReachTheUpdater)
{
    const std::string packages[] = {
        mstest::MakeZip ({{"readme.txt", "no image"}}),
        mstest::MakeZip ({{"bin/K5_0106.sfw", "image in a sub-folder"}}),
        mstest::MakeZip ({{"a.sfw", "1"}, {"b.sfw", "2"}}),
        mstest::MakeZip ({{"../K5_0106.sfw", "escape"}}),
    };
    for (const auto& zip : packages)
    {
        ServePackage (zip);
        mstest::FakeFirmwareMouse mouse ({"10:100", "version:106"});
        qztest::LogCapture log;
        const auto outcome = Run (mouse, {true});
        EXPECT_EQ (mouse.updateCalls.load(), 0);
        EXPECT_EQ (outcome.messages, juce::StringArray ("Upgrade failure"));
        EXPECT_TRUE (log.Contains ("Cannot find firmware bin in the zip file: ")) << log.All();
    }
}

TEST_F (FirmwareFlowTest, ReceiverAsksForTheCableAndCancelDownloadsNothing)
{
    mstest::FakeFirmwareMouse mouse ({"10:100", "version:106"});
    mouse.type = 1;
    const auto before = server.RequestCount ("/fw/K5_0106.zip");
    const auto outcome = Run (mouse, {false});
    EXPECT_EQ (outcome.questions, juce::StringArray ("To continue, please connect the mouse to USB port."));
    EXPECT_EQ (server.RequestCount ("/fw/K5_0106.zip"), before);
    EXPECT_EQ (mouse.updateCalls.load(), 0);

    // Plugged in before OK: the flow goes on to the confirmation.
    mstest::FakeFirmwareMouse plugged ({"10:100", "version:106"});
    plugged.type = 1;
    juce::Component owner;
    Prompter prompter (owner);
    juce::StringArray questions;
    prompter.Confirm = [&] (const juce::String&, const juce::String& text)
    {
        questions.add (text);
        plugged.type = 0;
        return questions.size() == 1;
    };
    FirmwareUpgrader upgrader (plugged.Device(), prompter);
    upgrader.manifestAddress = server.Url ("/mouse/sw.json");
    upgrader.tempRoot = juce::File (runtime.path());
    upgrader.UpgradeFirmware (IsNewFirmwareAvailable (plugged.Device(), upgrader.manifestAddress));
    EXPECT_EQ (questions, juce::StringArray ({"To continue, please connect the mouse to USB port.",
                                              "Do you want to upgrade mouse firmware to 0106?"}));
}

TEST_F (FirmwareFlowTest, CheckTable)
{
    mstest::FakeFirmwareMouse mouse;
    const auto address = server.Url ("/mouse/sw.json");
    const auto digest = std::string (64, 'a');
    const auto base = server.Url ("/fw");
    const struct
    {
        std::string manifest;
        bool newer;
    } cases[] = {
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         true},
        {"{\"FWVersion\":106,\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}", true},
        {"{\"FWVersion\":\"0105\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"FWVersion\":\"1234567890\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest +
             "\"}",
         false},
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\"}", false},
        {"{\"FWVersion\":\"0106\",\"BaseURL\":\"http://example.com/fw\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest +
             "\"}",
         false},
        {"{\"FWVersion\":1e300,\"BaseURL\":\"" + base + "\",\"FWFile\":\"x.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"BaseURL\":\"" + base + "\"}", false},
        {"not json", false},
        {"\"0106\"", false},
    };
    for (const auto& c : cases)
    {
        qztest::HttpRule rule;
        rule.hasBody = true;
        rule.body = c.manifest;
        server.SetRule ("/mouse/sw.json", rule);
        EXPECT_EQ (IsNewFirmwareAvailable (mouse.Device(), address).newer, c.newer) << c.manifest;
    }

    // An unreadable mouse makes no request.
    mouse.present = false;
    const auto before = server.RequestCount ("/mouse/sw.json");
    EXPECT_FALSE (IsNewFirmwareAvailable (mouse.Device(), address).newer);
    EXPECT_EQ (server.RequestCount ("/mouse/sw.json"), before);

    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw", "/K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw/", "K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw/", "/K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (JoinFirmwareUrl ("https://h/fw", "K5.zip"), "https://h/fw/K5.zip");
    EXPECT_EQ (FormatFirmwareVersion (105), "0105");
    EXPECT_EQ (FormatFirmwareVersion (12345), "12345");
}

TEST_F (FirmwareFlowTest, ProgressWindowScreenshot)
{
    auto& shared = SharedFirmwareProgress();
    shared.Reset();
    shared.progress = 0.45f;
    FWUpgradeProgressWindow window (shared, 60000, 1);
    window.launchThread();
    juce::Component* alert = nullptr;
    for (int i = 0; i < 100 && alert == nullptr; ++i)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        for (int c = 0; c < juce::Desktop::getInstance().getNumComponents(); ++c)
            if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (c)))
                alert = w;
    }
    ASSERT_NE (alert, nullptr);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    const auto image = alert->createComponentSnapshot (alert->getLocalBounds());
    const auto out =
        juce::File (juce::String (std::getenv ("QZ_BINARY_DIR"))).getChildFile ("tests/fw_progress_window.png");
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::PNGImageFormat().writeImageToStream (image, stream);
    shared.jobFailed = true; // the window ends only now
    EXPECT_TRUE (window.waitForThreadToExit (5000));
}
