// The firmware update end to end: the real settings program opened on its main settings page, the
// real device library with the test updater module beside it in a copied program folder, the
// virtual mouse at firmware 0105, the manifest and package on the loopback server, and the
// clicks of a person through the X server. A flash the updater reports as failed shows
// "Upgrade failure" and offers the update again; the next one restarts the mouse with 0106,
// which the page then shows and the mouse keeps.
#include "ProgramSession.h"
#include "TestHttpServer.h"
#include "XServer.h"
#include "XTestDriver.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace
{
namespace fs = std::filesystem;

// Page positions (window units, 1920 x 1080): the page sits at 148,129 in the window, the
// firmware button 37,498 in the page, 130 x 36.
constexpr int kFirmwareButtonX = 148 + 37 + 65;
constexpr int kFirmwareButtonY = 129 + 498 + 18;
// The program's boxes are 500 x 206; OK alone is centred, OK beside Cancel is on the right.
constexpr int kBoxWidth = 500;
constexpr int kLoneOkX = 250, kPairedOkX = 323, kBoxButtonY = 172;

size_t Count (const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

class FirmwareE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (session.IsReady());
        ASSERT_FALSE (display.Display().empty());
        session.SetDisplay (display.Display());
        ASSERT_TRUE (server.IsRunning());
        ASSERT_TRUE (session.StartVirtualMouse ("[cable]\nfirmware 105\n"));
        ASSERT_TRUE (session.PrepareInstalledUser());
        ASSERT_TRUE (session.RegisterService (4));
        // The updater is found beside the device library; the test's copy of the folder only.
        fs::copy_file (FAKE_UPDATER_FULL,
                       session.ProgramFolder() + "/" + fs::path (FAKE_UPDATER_FULL).filename().string(),
                       fs::copy_options::overwrite_existing);
        fs::create_directories (served.file ("fw"));
        qztest::WriteTextFile (session.ProgramFolder() + "/ver.json",
                               "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"\",\"FWJsonURL\":\"" +
                                   server.Url ("/mouse/sw.json") + "\"}");
    }

    void TearDown() override { session.StopAll(); }

    // Serves a package whose image is this updater script, and the manifest offering it as 0106.
    void Offer (const std::string& script)
    {
        const auto zip = mstest::MakeZip ({{"K5_0106.sfw", script}});
        qztest::WriteTextFile (served.file ("fw/K5_0106.zip"), zip);
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"FWVersion\":\"0106\",\"BaseURL\":\"" + server.Url ("/fw") +
                        "\",\"FWFile\":\"/K5_0106.zip\",\"SHA256\":\"" + mstest::Sha256Hex (zip) + "\"}";
        server.SetRule ("/mouse/sw.json", manifest);
    }

    // The next window of the program that is none of those seen before.
    std::optional<qztest::WindowInfo> NextWindow (pid_t pid, int timeoutMs)
    {
        std::optional<qztest::WindowInfo> found;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (display.Display(), pid))
                    if (seen.count (w.id) == 0)
                        found = w;
                return found.has_value();
            },
            timeoutMs, 20);
        if (found)
            seen.insert (found->id);
        return found;
    }

    // Clicks a box's OK button once the box is there.
    bool ClickOk (pid_t pid, int okX, const char* what)
    {
        const auto box = NextWindow (pid, 10000);
        if (!box)
        {
            ADD_FAILURE() << "no box: " << what;
            return false;
        }
        driver.SetWindow (box->id, double (box->width) / kBoxWidth);
        driver.Click (okX, kBoxButtonY);
        driver.Settle (100);
        return true;
    }

    std::string StateFile() const { return qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt"); }

    qztest::PrivateXServer display{96};
    qztest::ProgramSession session;
    qztest::TempDir served;
    qztest::TestHttpServer server{served.path()};
    qztest::XTestDriver driver{display.Display()};
    std::set<unsigned long> seen;
};
} // namespace

TEST_F (FirmwareE2e, FailedFlashIsReportedThenASecondFlashBringsTheMouseTo0106)
{
    ASSERT_TRUE (driver.IsOpen());
    // The updater reports failure (stage 11) after a moment.
    Offer ("stage 1 0\nstage 6 50\nsleep 300\nstage 11 500\nreturn 1\n");
    auto* program = session.StartProgram ("WvGamingUI", {"--launch-main-setting"});
    ASSERT_NE (program, nullptr);
    const auto window = NextWindow (program->Pid(), 30000);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "New firmware detected: 0106", 10000)) << session.Log ("WvGamingUI");
    // The mouse was there before the page: the page shows its version from the start.
    EXPECT_NE (session.Log ("WvGamingUI").find ("Current firmware version: 0105"), std::string::npos)
        << session.Log ("WvGamingUI");
    qztest::WaitUntil ([] { return false; }, 500); // the button turns active, every child painted
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("fw_e2e_page_0105.png")));

    driver.SetWindow (window->id, double (window->width) / 1920);
    driver.Click (kFirmwareButtonX, kFirmwareButtonY);
    driver.Settle (100);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Upgrading firmware failed!", 15000)) << session.Log ("WvGamingUI");

    // The second attempt gets a package that flashes: the mouse restarts with 0106.
    Offer ("stage 1 0\nstage 6 50\nsleep 1500\nstage 6 100\nreread\nstage 8 100\nstage 9 100\nversion 106\n"
           "stage 10 100\nreturn 1\n");
    ASSERT_TRUE (ClickOk (program->Pid(), kLoneOkX, "Upgrade failure"));
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "second confirmation"));
    const auto progress = NextWindow (program->Pid(), 5000);
    ASSERT_TRUE (progress.has_value()) << "progress window";
    qztest::WaitUntil ([] { return false; }, 300);
    EXPECT_TRUE (session.Screenshot (*progress, qztest::ScreenshotPath ("fw_e2e_progress.png")));

    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Mouse firmware upgraded to 0106", 30000))
        << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitUntil ([&] { return StateFile().find ("firmware 106\n") != std::string::npos; }, 5000))
        << StateFile();
    const auto log = session.Log ("WvGamingUI");
    EXPECT_EQ (Count (log, "Upgrading firmware failed!"), 1u) << log;
    qztest::WaitUntil ([] { return false; }, 300);
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("fw_e2e_page_0106.png")));

    // Nothing of either package is left in the private folder.
    std::vector<std::string> left;
    for (const auto& entry :
         fs::recursive_directory_iterator (session.RuntimeDir(), fs::directory_options::skip_permission_denied))
        if (entry.path().string().find ("sarvikmouse") != std::string::npos)
            left.push_back (entry.path().string());
    EXPECT_TRUE (left.empty()) << left.front();
    EXPECT_EQ (server.RequestCount ("/fw/K5_0106.zip"), 2);
}
