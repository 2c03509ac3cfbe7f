// The firmware update end to end: the real settings program opened on its main settings page, the
// real device library with the test updater module beside it in a copied program folder, the
// virtual mouse at firmware 0105, the manifest and package on the loopback server, and the
// clicks of a person through the X server. A flash the updater reports as failed shows
// "Upgrade failure" and the button offers the update again; the next one restarts the mouse with 0106,
// which the page then shows and the mouse keeps. The same page's language choice and the start-up
// factory-reset question are looked at on the screen too.
#include "ProgramSession.h"
#include "TestHttpServer.h"
#include "XServer.h"
#include "XTestDriver.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>

#include <signal.h>

namespace
{
namespace fs = std::filesystem;

// Page positions (window units, 1920 x 1080): the page sits at 148,129 in the window, the
// firmware button 37,498 in the page, 130 x 36.
constexpr int kFirmwareButtonX = 148 + 37 + 65;
constexpr int kFirmwareButtonY = 129 + 498 + 18;
// The restore button at 37,272 in the page, and the line above it that says what it does.
constexpr int kRestoreButtonX = 148 + 37 + 65;
constexpr int kRestoreButtonY = 129 + 272 + 18;
constexpr int kRestoreTextX = 148 + 37, kRestoreTextY = 129 + 238, kRestoreTextWidth = 588, kRestoreTextHeight = 26;
// The program's boxes are 500 x 206; OK alone is centred, OK beside Cancel is on the right.
constexpr int kBoxWidth = 500;
constexpr int kLoneOkX = 250, kPairedOkX = 323, kBoxButtonY = 172;
// The progress window is wider than the other boxes.
constexpr int kProgressWidth = 760;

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
        QZ_REQUIRE_SESSION (session);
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
        // Put in place whole: a download under way goes on with the package it began.
        qztest::WriteTextFile (served.file ("fw/K5_0106.zip.new"), zip);
        fs::rename (served.file ("fw/K5_0106.zip.new"), served.file ("fw/K5_0106.zip"));
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"FWVersion\":\"0106\",\"BaseURL\":\"" + server.Url ("/fw") +
                        "\",\"FWFile\":\"/K5_0106.zip\",\"SHA256\":\"" + mstest::Sha256Hex (zip) + "\"}";
        server.SetRule ("/mouse/sw.json", manifest);
    }

    // The settings program started to its first window, in its place once it holds still.
    std::optional<qztest::WindowInfo> Start (qztest::ChildProcess*& program, const std::vector<std::string>& arguments,
                                             const std::vector<std::string>& environment = {})
    {
        const auto shown = session.StartToWindow ("WvGamingUI", arguments, environment);
        program = shown.program;
        if (!shown.window)
            return std::nullopt;
        seen.insert (shown.window->id);
        return Placed (shown.windowPid, *shown.window);
    }

    // A new window may still be placed and sized: its geometry once it holds still counts.
    qztest::WindowInfo Placed (pid_t pid, const qztest::WindowInfo& window) const
    {
        qztest::WaitForStillPicture (display.Display(), window.id, 3000);
        return qztest::WindowNow (display.Display(), pid, window.id).value_or (window);
    }

    // Opens the page, waits for the offer and starts the update through the button and the
    // confirmation; the progress window.
    std::optional<qztest::WindowInfo> StartUpdate (qztest::ChildProcess*& program,
                                                   const std::vector<std::string>& environment = {})
    {
        const auto window = Start (program, {"--launch-main-setting"}, environment);
        // Logged as the page takes the offer: the button offers it from then on.
        if (!window || !session.WaitForLog ("WvGamingUI", "New firmware detected: 0106"))
            return std::nullopt;
        driver.SetWindow (window->id, double (window->width) / 1920);
        driver.Click (kFirmwareButtonX, kFirmwareButtonY);
        if (!ClickOk (program->Pid(), kPairedOkX, "confirmation"))
            return std::nullopt;
        return NextWindow (program->Pid(), 5000);
    }

    bool FirmwareFolderLeft() const
    {
        for (const auto& entry :
             fs::recursive_directory_iterator (session.RuntimeDir(), fs::directory_options::skip_permission_denied))
            if (entry.path().string().find ("sarvikmouse") != std::string::npos)
                return true;
        return false;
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
        {
            seen.insert (found->id);
            found = Placed (pid, *found);
        }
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
        return true;
    }

    // Whether the progress window's bar shows some progress (its blue fill, found nowhere else in
    // the window).
    bool BarFilled (const qztest::WindowInfo& progress) const
    {
        int width = 0, height = 0;
        const auto all = qztest::GrabWindowPixels (display.Display(), progress.id, width, height);
        return std::count (all.begin(), all.end(), 0xFF00B1FFu) > 20;
    }

    // Whether the progress window shows a status line above its bar (not only its background).
    bool ShowsStatus (const qztest::WindowInfo& progress) const
    {
        int width = 0, height = 0;
        const auto all = qztest::GrabWindowPixels (display.Display(), progress.id, width, height);
        const auto line =
            qztest::CropInUnits (all, width, height, double (progress.width) / kProgressWidth, 100, 85, 560, 40);
        return std::any_of (line.begin(), line.end(), [&] (auto p) { return p != line.front(); });
    }

    std::string StateFile() const { return qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt"); }

    // The effect mouse.json holds for the mouse.
    int StoredEffect() const
    {
        const auto mouse =
            juce::JSON::parse (juce::String (qztest::ReadTextFile (session.DataFolder() + "/mouse.json")));
        return (int) mouse["Mouse"]["CurrentEffect"];
    }

    // The effect the virtual mouse runs: the first number of its "lighting" line.
    int MouseEffect() const
    {
        const auto state = StateFile();
        const auto at = state.find ("lighting ");
        if (at == std::string::npos)
            return -1;
        std::istringstream line (state.substr (at + 9));
        int effect = -1;
        line >> effect;
        return effect;
    }

    // The pixels of a part of the window, given in window units.
    std::vector<uint32_t> Pixels (const qztest::WindowInfo& window, int x, int y, int width, int height) const
    {
        int w = 0, h = 0;
        const auto all = qztest::GrabWindowPixels (display.Display(), window.id, w, h);
        const double scale = double (window.width) / 1920;
        std::vector<uint32_t> part;
        for (int py = int (y * scale); py < int ((y + height) * scale) && py < h; ++py)
            for (int px = int (x * scale); px < int ((x + width) * scale) && px < w; ++px)
                part.push_back (all[static_cast<size_t> (py * w + px)]);
        return part;
    }

    // The settings program on its main settings page, once the page has read the mouse.
    std::optional<qztest::WindowInfo> OpenPage (qztest::ChildProcess*& program)
    {
        const auto window = Start (program, {"--launch-main-setting"});
        if (window && session.WaitForLog ("WvGamingUI", "Current firmware version: "))
            driver.SetWindow (window->id, double (window->width) / 1920);
        return window;
    }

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
    qztest::ChildProcess* program = nullptr;
    const auto window = Start (program, {"--launch-main-setting"});
    ASSERT_NE (program, nullptr);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "New firmware detected: 0106")) << session.Log ("WvGamingUI");
    // The mouse was there before the page: the page shows its version from the start.
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "Current firmware version: 0105")) << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitForStillPicture (display.Display(), window->id, 5000)) << "the active button drawn";
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("fw_e2e_page_0105.png")));

    driver.SetWindow (window->id, double (window->width) / 1920);
    driver.Click (kFirmwareButtonX, kFirmwareButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));
    // Once the first package is fetched, the server offers one that flashes: the check after the
    // failure finds it, and the second attempt restarts the mouse with 0106.
    ASSERT_TRUE (qztest::WaitUntil ([&] { return server.RequestCount ("/fw/K5_0106.zip") == 1; }, 10000));
    Offer ("stage 1 0\nstage 6 50\nsleep 1500\nstage 6 100\nreread\nstage 8 100\nstage 9 100\nversion 106\n"
           "stage 10 100\nreturn 1\n");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Upgrading firmware failed!")) << session.Log ("WvGamingUI");
    ASSERT_TRUE (ClickOk (program->Pid(), kLoneOkX, "Upgrade failure"));
    // Another try is the user's: no question comes unasked, the button offers it.
    EXPECT_FALSE (NextWindow (program->Pid(), 1500).has_value()) << "a box came up unasked";
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "New firmware detected: 0106"));
    driver.SetWindow (window->id, double (window->width) / 1920);
    driver.Click (kFirmwareButtonX, kFirmwareButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "second confirmation"));
    const auto progress = NextWindow (program->Pid(), 5000);
    ASSERT_TRUE (progress.has_value()) << "progress window";
    EXPECT_TRUE (session.Screenshot (*progress, qztest::ScreenshotPath ("fw_e2e_progress.png")));

    // The version is read again in the same window, then a box names the new version.
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Reading the mouse's firmware version again", 30000))
        << session.Log ("WvGamingUI");
    // The picture is for a person: taken once the status line is drawn, or said when it was not.
    if (!qztest::WaitUntil ([&] { return ShowsStatus (*progress); }, 5000))
        std::cout << "[ NOTE     ] the progress window had not drawn its status line within 5 s" << std::endl;
    EXPECT_TRUE (session.Screenshot (*progress, qztest::ScreenshotPath ("fw_e2e_checking.png")));
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Mouse firmware upgraded to 0106", 30000))
        << session.Log ("WvGamingUI");
    const auto success = NextWindow (program->Pid(), 10000);
    ASSERT_TRUE (success.has_value()) << "the box naming the new version";
    EXPECT_TRUE (session.Screenshot (*success, qztest::ScreenshotPath ("fw_e2e_success_box.png")));
    int boxWidth = 0, boxHeight = 0;
    const auto boxPixels = qztest::GrabWindowPixels (display.Display(), success->id, boxWidth, boxHeight);
    driver.SetWindow (success->id, double (success->width) / kBoxWidth);
    driver.Click (kLoneOkX, kBoxButtonY);
    auto boxShown = [&] { return qztest::WindowNow (display.Display(), program->Pid(), success->id).has_value(); };
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !boxShown(); }, 5000)) << "the box closes on OK";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return StateFile().find ("firmware 106\n") != std::string::npos; }, 5000))
        << StateFile();
    const auto log = session.Log ("WvGamingUI");
    EXPECT_EQ (Count (log, "Upgrading firmware failed!"), 1u) << log;
    qztest::WindowInfo screen;
    screen.id = qztest::ScreenWindow (display.Display());
    EXPECT_TRUE (qztest::WaitForStillPicture (display.Display(), screen.id, 5000)) << "the page drawn again";
    EXPECT_TRUE (session.Screenshot (screen, qztest::ScreenshotPath ("fw_e2e_page_0106.png")));
    // Where the box was, the screen shows the page again, not what the box left there.
    int screenWidth = 0, screenHeight = 0;
    const auto screenPixels = qztest::GrabWindowPixels (display.Display(), screen.id, screenWidth, screenHeight);
    int same = 0, compared = 0;
    for (int y = 0; y < boxHeight && success->y + y < screenHeight; ++y)
        for (int x = 0; x < boxWidth && success->x + x < screenWidth; ++x, ++compared)
            same += boxPixels[static_cast<size_t> (y * boxWidth + x)] ==
                    screenPixels[static_cast<size_t> ((success->y + y) * screenWidth + success->x + x)];
    EXPECT_LT (same, compared / 2) << same << " of " << compared << " pixels still show the box";

    // Nothing of either package is left in the private folder.
    EXPECT_FALSE (FirmwareFolderLeft());
    EXPECT_EQ (server.RequestCount ("/fw/K5_0106.zip"), 2);
}

// During a flash the mouse is the update's: Escape on the progress window changes nothing, and
// clicks behind it (Restore, where the page's navigation, a DPI stage and a lighting effect
// would be) open no question and send the mouse nothing: the updater's command is the only write
// it gets, then and after the flash.
TEST_F (FirmwareE2e, EscapeAndClicksDuringTheFlashReachNeitherTheUserNorTheMouse)
{
    ASSERT_TRUE (driver.IsOpen());
    // About 6 s of flashing before the updater's command, then the mouse restarts with 0106.
    Offer ("stage 1 0\nstage 6 20\nsleep 6000\nstage 6 100\nreread\nstage 8 100\nstage 9 100\nversion 106\n"
           "stage 10 100\nreturn 1\n");
    qztest::ChildProcess* program = nullptr;
    const auto window = Start (program, {"--launch-main-setting"});
    ASSERT_NE (program, nullptr);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "New firmware detected: 0106", 10000)) << session.Log ("WvGamingUI");
    driver.SetWindow (window->id, double (window->width) / 1920);
    driver.Click (kFirmwareButtonX, kFirmwareButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));
    const auto progress = NextWindow (program->Pid(), 5000);
    ASSERT_TRUE (progress.has_value()) << "progress window";
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "The firmware update owns the mouse", 5000))
        << session.Log ("WvGamingUI");
    ASSERT_TRUE (qztest::WaitUntil ([&] { return server.RequestCount ("/fw/K5_0106.zip") == 1; }, 10000));
    const auto commandsBefore = qztest::ReadTextFile (session.CommandLog()).size();

    driver.SetWindow (progress->id, double (progress->width) / kProgressWidth);
    driver.Click (kProgressWidth / 2, 60); // the box's text: the keyboard is the box's
    driver.Key ("Escape");
    driver.SetWindow (window->id, double (window->width) / 1920);
    const struct
    {
        int x, y;
    } clicks[] = {
        {kRestoreButtonX, kRestoreButtonY}, // Restore on this page
        {229, 97},                          // the page's way back to the home page
        {1280, 838},                        // the home page's mouse settings
        {303, 882},                         // a DPI stage there
        {229, 97},                          //
        {647, 838},                         // the home page's lighting
        {300, 204},                         // an effect there
    };
    for (const auto& c : clicks)
    {
        driver.Click (c.x, c.y);
        driver.Pause (150); // a person's pace between clicks
    }
    // Nothing may come of them: no window other than the page and the progress window shows up
    // (none within a second), and the progress window stays.
    const auto otherWindow = [&]
    {
        for (const auto& w : qztest::WindowsOfProcess (display.Display(), program->Pid()))
            if (w.id != window->id && w.id != progress->id)
                return std::optional<std::string> (w.title);
        return std::optional<std::string>();
    };
    EXPECT_FALSE (qztest::WaitUntil ([&] { return otherWindow().has_value(); }, 1000))
        << "a window opened during the flash: " << otherWindow().value_or ("");
    qztest::WindowInfo screen;
    screen.id = qztest::ScreenWindow (display.Display());
    EXPECT_TRUE (session.Screenshot (screen, qztest::ScreenshotPath ("fw_e2e_clicks_during_flash.png")));
    EXPECT_TRUE (qztest::WindowNow (display.Display(), program->Pid(), progress->id).has_value())
        << "Escape closed the progress window";

    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Mouse firmware upgraded to 0106", 30000))
        << session.Log ("WvGamingUI");
    ASSERT_TRUE (ClickOk (program->Pid(), kLoneOkX, "the box naming the new version"));

    // From the clicks on, the updater's command is the only write the mouse got from the settings
    // program (the reads after its restart are the update's check and the pages' reads that
    // waited for it; the tray writes the mouse's lighting back when it comes back). The jobs that
    // waited run after the flash: none of them writes, within a second of it either.
    std::string written;
    const auto writes = [&]
    {
        written.clear();
        std::istringstream commands (qztest::ReadTextFile (session.CommandLog()).substr (commandsBefore));
        int flashes = 0;
        for (std::string line; std::getline (commands, line);)
        {
            flashes += line == "cable WvGamingUI 40 f1";
            if (line != "cable WvGamingUI 40 f1" && line.rfind ("cable WvGamingUI 40 ", 0) == 0)
                written += line + "\n";
        }
        return flashes;
    };
    EXPECT_FALSE (qztest::WaitUntil ([&] { return writes() != 1 || !written.empty(); }, 1000))
        << "the updater's command alone: " << writes() << " flashes; written to the mouse: " << written;
    EXPECT_NE (StateFile().find ("firmware 106\n"), std::string::npos) << StateFile();
}

TEST_F (FirmwareE2e, SigtermDuringTheFlashEndsTheProgramOnceTheUpdaterHasReturned)
{
    ASSERT_TRUE (driver.IsOpen());
    // A flash of about 3 s that reads its image again at the end.
    Offer ("stage 1 0\nstage 6 30\nsleep 3000\nstage 6 100\nreread\nstage 8 100\nstage 9 100\nversion 106\n"
           "stage 10 100\nreturn 1\n");
    qztest::ChildProcess* program = nullptr;
    const auto progress = StartUpdate (program);
    ASSERT_TRUE (progress.has_value()) << session.Log ("WvGamingUI");
    // The flash under way: the updater's first progress shows in the bar.
    ASSERT_TRUE (qztest::WaitUntil ([&] { return BarFilled (*progress); }, 15000)) << session.Log ("WvGamingUI");
    ASSERT_TRUE (program->Signal (SIGTERM));
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Quit requested during the firmware update"))
        << session.Log ("WvGamingUI");
    qztest::WaitForStillPicture (display.Display(), progress->id, 2000);
    EXPECT_TRUE (session.Screenshot (*progress, qztest::ScreenshotPath ("fw_e2e_finishing.png")));
    // A second request (here Ctrl+C) within that time changes nothing.
    ASSERT_TRUE (program->Signal (SIGINT));
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "Quit requested again")) << session.Log ("WvGamingUI");

    // The updater's own run bounds the wait: about 1.5 s more here.
    const auto exitCode = program->WaitForExit (20000);
    ASSERT_TRUE (exitCode.has_value()) << "still running: " << session.Log ("WvGamingUI");
    EXPECT_FALSE (program->EndedBySignal());
    EXPECT_EQ (*exitCode, 0);
    const auto log = session.Log ("WvGamingUI");
    EXPECT_NE (log.find ("The firmware update has finished: the program ends now."), std::string::npos) << log;
    EXPECT_NE (log.find ("QzGamingUIApplication::shutdown"), std::string::npos) << log;
    // The updater ran to its end with its image: the mouse took 0106 and keeps it.
    EXPECT_TRUE (qztest::WaitUntil ([&] { return StateFile().find ("firmware 106\n") != std::string::npos; }, 5000))
        << StateFile();
    EXPECT_FALSE (FirmwareFolderLeft());
}

TEST_F (FirmwareE2e, AnUpdaterSilentBeyondTheBoundStillFindsItsImage)
{
    ASSERT_TRUE (driver.IsOpen());
    // Silent for 4 s against a bound of 1.5 s; then it reads its image again and flashes.
    Offer ("stage 1 0\nstage 6 10\nsleep 4000\nreread\nversion 106\nstage 10 100\nreturn 1\n");
    qztest::ChildProcess* program = nullptr;
    const auto progress = StartUpdate (program, {"QZ_FW_SILENCE_MS=1500"});
    ASSERT_TRUE (progress.has_value()) << session.Log ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "reported nothing for 1500 ms")) << session.Log ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Upgrading firmware failed!")) << session.Log ("WvGamingUI");
    EXPECT_TRUE (FirmwareFolderLeft()) << "the image stays while the updater runs";
    const auto box = NextWindow (program->Pid(), 10000);
    ASSERT_TRUE (box.has_value()) << "Upgrade failure";
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("fw_e2e_silence_failure.png")));
    driver.SetWindow (box->id, double (box->width) / kBoxWidth);
    driver.Click (kLoneOkX, kBoxButtonY);

    // The updater found its image after the bound: the mouse restarts with 0106.
    EXPECT_TRUE (qztest::WaitUntil ([&] { return StateFile().find ("firmware 106\n") != std::string::npos; }, 15000))
        << StateFile();
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !FirmwareFolderLeft(); }, 5000)) << "removed once it returned";
    program->Signal (SIGTERM);
    EXPECT_EQ (program->WaitForExit (10000).value_or (-1), 0);
}

// The language chosen from the page's drop-down: once its menu has closed, the notice comes up
// over the page with nothing of the menu left on the screen; after OK the program hands over to
// the launcher and ends, with the choice in mouse.json.
TEST_F (FirmwareE2e, ChoosingALanguageShowsTheNoticeOverAPageWithoutTheMenu)
{
    ASSERT_TRUE (driver.IsOpen());
    qztest::ChildProcess* program = nullptr;
    const auto window = Start (program, {"--launch-main-setting"});
    ASSERT_NE (program, nullptr);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    driver.SetWindow (window->id, double (window->width) / 1920);
    qztest::WindowInfo screen;
    screen.id = qztest::ScreenWindow (display.Display());
    // The menu's highlighted row, in the menu's area of the whole screen.
    auto highlightedPixels = [&] (const qztest::WindowInfo& menu)
    {
        int width = 0, height = 0;
        const auto pixels = qztest::GrabWindowPixels (display.Display(), screen.id, width, height);
        int n = 0;
        for (int y = std::max (0, menu.y); y < std::min (height, menu.y + menu.height); ++y)
            for (int x = std::max (0, menu.x); x < std::min (width, menu.x + menu.width); ++x)
                n += pixels[static_cast<size_t> (y * width + x)] == 0xFF00B1FFu ? 1 : 0;
        return n;
    };

    // The box at 37,112 in the page, 36 high; its menu opens below it.
    driver.Click (148 + 37 + 60, 129 + 112 + 18);
    const auto menu = NextWindow (program->Pid(), 5000);
    ASSERT_TRUE (menu.has_value()) << "the drop-down's menu";
    EXPECT_TRUE (session.Screenshot (screen, qztest::ScreenshotPath ("settings_language_menu.png")));
    EXPECT_GT (highlightedPixels (*menu), 0) << "the menu shows its chosen row";
    // "Russian", the second row.
    driver.Click (148 + 37 + 60, 129 + 112 + 36 + 36 + 18);
    const auto notice = NextWindow (program->Pid(), 10000);
    ASSERT_TRUE (notice.has_value()) << "the notice";
    EXPECT_EQ (highlightedPixels (*menu), 0) << "the menu is gone from the screen when the notice is up";
    EXPECT_TRUE (session.Screenshot (screen, qztest::ScreenshotPath ("settings_language_notice_screen.png")));
    EXPECT_TRUE (session.Screenshot (*notice, qztest::ScreenshotPath ("settings_language_notice.png")));
    for (const auto& w : qztest::WindowsOfProcess (display.Display(), program->Pid()))
        EXPECT_TRUE (w.id == window->id || w.id == notice->id) << "a window still up: " << w.title;
    EXPECT_NE (qztest::ReadTextFile (session.DataFolder() + "/mouse.json").find ("\"Language\": 3"), std::string::npos);

    // OK: the program ends by itself, with no other event to wake it.
    driver.SetWindow (notice->id, double (notice->width) / kBoxWidth);
    driver.Click (kLoneOkX, kBoxButtonY);
    const auto exitCode = program->WaitForExit (15000);
    ASSERT_TRUE (exitCode.has_value()) << session.Log ("WvGamingUI");
    EXPECT_EQ (*exitCode, 0);
}

// The factory-reset question of an uninstall ("--fw-default") in the program's own box, whole;
// dismissed with Escape, after which the program ends (--close).
TEST_F (FirmwareE2e, FactoryResetQuestionAtStartIsTheProgramsBox)
{
    ASSERT_TRUE (driver.IsOpen());
    qztest::ChildProcess* program = nullptr;
    const auto box = Start (program, {"--fw-default", "--close"});
    ASSERT_NE (program, nullptr);
    ASSERT_TRUE (box.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("settings_fw_default_question.png")));
    EXPECT_GE (box->width, kBoxWidth) << "the program's box, as wide as its title";
    driver.SetWindow (box->id, double (box->width) / kBoxWidth);
    driver.Key ("Escape");
    const auto exitCode = program->WaitForExit (15000);
    ASSERT_TRUE (exitCode.has_value()) << session.Log ("WvGamingUI");
    EXPECT_EQ (*exitCode, 0);
}

// A factory reset while the mouse does not answer (the virtual mouse stopped, as a mouse on a bad
// link): the box closes at once and the page says that it is working, repainting while the mouse
// is silent; when the library gives up, a box says that the mouse was not reset, and mouse.json
// is as it was. The mouse, run again, carries out what it was sent: it is indeed not reset.
TEST_F (FirmwareE2e, FactoryResetWithAStalledMouseTellsTheUserAndKeepsTheFiles)
{
    ASSERT_TRUE (driver.IsOpen());
    qztest::ChildProcess* program = nullptr;
    const auto window = OpenPage (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    const auto mouseJsonBefore = qztest::ReadTextFile (session.DataFolder() + "/mouse.json");
    const auto mouseBefore = StateFile();
    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    ASSERT_EQ (::kill (mice[0], SIGSTOP), 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill (pid, SIGCONT); }
    } resume{mice[0]};

    const auto textBefore = Pixels (*window, kRestoreTextX, kRestoreTextY, kRestoreTextWidth, kRestoreTextHeight);
    driver.Click (kRestoreButtonX, kRestoreButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));
    // The event loop lives while the mouse is silent: the page repaints its working line.
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        { return Pixels (*window, kRestoreTextX, kRestoreTextY, kRestoreTextWidth, kRestoreTextHeight) != textBefore; },
        500))
        << "the page did not repaint while the mouse is stalled";
    qztest::WaitForStillPicture (display.Display(), window->id, 2000);
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("settings_reset_stalled.png")));
    const auto textWorking = Pixels (*window, kRestoreTextX, kRestoreTextY, kRestoreTextWidth, kRestoreTextHeight);

    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "The mouse did not take the factory reset", 60000))
        << session.Log ("WvGamingUI");
    const auto box = NextWindow (program->Pid(), 10000);
    ASSERT_TRUE (box.has_value()) << "the box saying the mouse was not reset";
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("settings_reset_not_done.png")));
    driver.SetWindow (box->id, double (box->width) / kBoxWidth);
    driver.Click (kLoneOkX, kBoxButtonY);
    EXPECT_EQ (qztest::ReadTextFile (session.DataFolder() + "/mouse.json"), mouseJsonBefore);
    EXPECT_TRUE (qztest::WaitUntil (
        [&] {
            return Pixels (*window, kRestoreTextX, kRestoreTextY, kRestoreTextWidth, kRestoreTextHeight) != textWorking;
        },
        3000))
        << "the page no longer says that it is working";
    qztest::WaitForStillPicture (display.Display(), window->id, 2000);
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("settings_reset_not_done_page.png")));

    // Run again: what the stopped mouse was sent runs now, and the box stays true.
    ASSERT_EQ (::kill (resume.pid, SIGCONT), 0);
    EXPECT_FALSE (qztest::WaitUntil ([&] { return StateFile() != mouseBefore; }, 2000))
        << "the mouse was reset after the box said it was not";
    EXPECT_EQ (qztest::ReadTextFile (session.DataFolder() + "/mouse.json"), mouseJsonBefore);
}

// A factory reset the mouse takes: the mouse, which goes back to its own factory lighting, gets the
// default lighting that mouse.json now holds, so the two agree.
TEST_F (FirmwareE2e, AfterAFactoryResetTheMouseRunsTheLightingOfMouseJson)
{
    ASSERT_TRUE (driver.IsOpen());
    qztest::ChildProcess* program = nullptr;
    const auto window = OpenPage (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_NE (MouseEffect(), 0) << "the mouse starts on an effect other than the stored one";
    driver.Click (kRestoreButtonX, kRestoreButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return MouseEffect() == StoredEffect(); }, 20000))
        << "mouse " << MouseEffect() << ", mouse.json " << StoredEffect() << "\n"
        << StateFile() << session.Log ("WvGamingUI");
    EXPECT_EQ (session.Log ("WvGamingUI").find ("did not take the factory reset"), std::string::npos);
    qztest::WaitForStillPicture (display.Display(), window->id, 2000);
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("settings_reset_done.png")));
}

// A factory reset the mouse holds beyond the library's wait and carries out afterwards (the virtual
// mouse keeps the reset command for a while): the box says that the mouse did not answer, the page
// waits, and once the mouse answers the program follows the reset as one answered at once: the
// mouse runs the default lighting that mouse.json now holds.
TEST_F (FirmwareE2e, AFactoryResetTheMouseCarriesOutLateIsFollowed)
{
    // Not on its factory settings (rate and DPI stage), so a read tells the reset.
    ASSERT_TRUE (session.StartVirtualMouse ("[cable]\nfirmware 105\nrate 1\ndpi 3 4 8 16 32 64\n", "cable",
                                            {"--hold-command", "62:4000"}));
    ASSERT_TRUE (driver.IsOpen());
    qztest::ChildProcess* program = nullptr;
    const auto window = OpenPage (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    const auto mouseBefore = StateFile();
    ASSERT_NE (MouseEffect(), 0) << "the mouse starts on an effect other than the stored one";
    driver.Click (kRestoreButtonX, kRestoreButtonY);
    ASSERT_TRUE (ClickOk (program->Pid(), kPairedOkX, "confirmation"));

    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "The mouse did not confirm the factory reset", 60000))
        << session.Log ("WvGamingUI");
    const auto box = NextWindow (program->Pid(), 10000);
    ASSERT_TRUE (box.has_value()) << "the box saying the mouse did not answer";
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("settings_reset_late_box.png")));
    EXPECT_EQ (StateFile(), mouseBefore) << "the mouse holds the reset";
    driver.SetWindow (box->id, double (box->width) / kBoxWidth);
    driver.Click (kLoneOkX, kBoxButtonY);

    ASSERT_TRUE (
        session.WaitForLog ("WvGamingUI", "The mouse carried out the factory reset once it answered again", 60000))
        << session.Log ("WvGamingUI");
    EXPECT_TRUE (qztest::WaitUntil ([&] { return MouseEffect() == StoredEffect(); }, 20000))
        << "mouse " << MouseEffect() << ", mouse.json " << StoredEffect() << "\n"
        << StateFile() << session.Log ("WvGamingUI");
    EXPECT_NE (StateFile(), mouseBefore) << "the mouse was reset";
    qztest::WaitForStillPicture (display.Display(), window->id, 2000);
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("settings_reset_late_done.png")));
}

// Where no firmware updater exists, the firmware button is off and a line beside it says why; no
// firmware manifest is fetched.
TEST_F (FirmwareE2e, WithoutAnUpdaterTheFirmwareButtonIsOffAndSaysWhy)
{
    ASSERT_TRUE (driver.IsOpen());
    fs::remove (session.ProgramFolder() + "/" + fs::path (FAKE_UPDATER_FULL).filename().string());
    Offer ("stage 10 100\nreturn 1\n");
    qztest::ChildProcess* program = nullptr;
    const auto window = OpenPage (program);
    ASSERT_TRUE (window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "No firmware updater on this system")) << session.Log ("WvGamingUI");
    // The page's check comes a moment later: none comes within 2 s.
    EXPECT_FALSE (qztest::WaitUntil ([&] { return server.RequestCount ("/mouse/sw.json") > 0; }, 2000));
    EXPECT_TRUE (session.Screenshot (*window, qztest::ScreenshotPath ("settings_no_updater.png")));
    driver.Click (kFirmwareButtonX, kFirmwareButtonY);
    EXPECT_FALSE (NextWindow (program->Pid(), 1000).has_value()) << "the button is off";
}
