// The real settings program with "--do-ota" against the loopback server, in a copied program
// folder: it starts the verified installer with exactly "/isota=true" and leaves no package
// behind; SIGTERM during a trickled download ends it at once with "operation aborted"; with nothing
// to install it says why in its box and ends once that is read; two forwarded to a running
// program run one after the other.
#include "ProgramSession.h"
#include "TestHttpServer.h"
#include "XTestDriver.h"
#include "ZipFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
const std::string kInstaller = "#!/bin/sh\nprintf '%s' \"$*\" > \"$SARVIK_TEST_MARKER\"\n";

void WriteText (const std::string& path, const std::string& text)
{
    std::filesystem::create_directories (std::filesystem::path (path).parent_path());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

std::string ReadText (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}
} // namespace

TEST (SoftwareUpdateE2e, DoOtaStartsTheVerifiedInstallerAndSigtermAbortsATrickle)
{
    qztest::ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    qztest::TempDir served;
    qztest::TestHttpServer server (served.path());
    ASSERT_TRUE (server.IsRunning());

    const auto zip = mstest::MakeZip ({{"setup.exe", kInstaller}, {"readme.txt", "1.5.84"}});
    WriteText (served.file ("sw/pkg/sarvikpk-1.5.84.zip"), zip);
    qztest::HttpRule manifest;
    manifest.hasBody = true;
    manifest.body = "{\"Version\":\"1.5.84\",\"BaseURL\":\"" + server.Url ("/sw/pkg") +
                    "\",\"File\":\"sarvikpk-1.5.84.zip\",\"SHA256\":\"" + mstest::Sha256Hex (zip) + "\"}";
    server.SetRule ("/sw/update.json", manifest);
    WriteText (session.ProgramFolder() + "/ver.json",
               "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + server.Url ("/sw/update.json") + "\"}");

    const auto marker = session.Root() + "/marker";
    auto* program = session.StartProgram ("WvGamingUI", {"--do-ota"}, {"SARVIK_TEST_MARKER=" + marker});
    ASSERT_NE (program, nullptr);
    EXPECT_TRUE (program->WaitForExit (30000).has_value());
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !ReadText (marker).empty(); }, 10000))
        << session.ErrorOutput ("WvGamingUI");
    EXPECT_EQ (ReadText (marker), "/isota=true");
    const auto folder = session.RuntimeDir() + "/sarvik/{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}";
    EXPECT_TRUE (std::filesystem::exists (folder + "/setup.exe"));
    EXPECT_FALSE (std::filesystem::exists (folder + "/sarvikpk.zip")) << "the package is gone";

    // A trickled package: SIGTERM ends the program within 1.5 s, nothing started.
    std::filesystem::remove (marker);
    const auto big = mstest::MakeZip ({{"setup.exe", kInstaller}, {"data.bin", std::string (200000, 'd')}});
    WriteText (served.file ("sw/pkg/sarvikpk-1.5.84.zip"), big);
    manifest.body = "{\"Version\":\"1.5.84\",\"BaseURL\":\"" + server.Url ("/sw/pkg") +
                    "\",\"File\":\"sarvikpk-1.5.84.zip\",\"SHA256\":\"" + mstest::Sha256Hex (big) + "\"}";
    server.SetRule ("/sw/update.json", manifest);
    qztest::HttpRule trickle;
    trickle.tricklePerSecond = 1024;
    server.SetRule ("/sw/pkg/sarvikpk-1.5.84.zip", trickle);
    program = session.StartProgram ("WvGamingUI", {"--do-ota"}, {"SARVIK_TEST_MARKER=" + marker});
    ASSERT_NE (program, nullptr);
    ASSERT_TRUE (qztest::WaitUntil ([&] { return server.RequestCount ("/sw/pkg/sarvikpk-1.5.84.zip") >= 2; }, 20000));
    qztest::WaitUntil ([] { return false; }, 500); // a period: the signal comes well into the download
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE (program->Signal (SIGTERM));
    EXPECT_TRUE (program->WaitForExit (3000).has_value());
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1500));
    EXPECT_FALSE (program->EndedBySignal()) << "it ended itself, not by the signal";
    EXPECT_NE (session.ErrorOutput ("WvGamingUI").find ("Download setup package zip failed, operation aborted."),
               std::string::npos)
        << session.ErrorOutput ("WvGamingUI");
    EXPECT_FALSE (std::filesystem::exists (marker));
}

// Where "--do-ota" finds nothing to install, the program says why in its box, and ends once the
// user has read it.
TEST (SoftwareUpdateE2e, DoOtaWithNothingToInstallSaysWhyThenEnds)
{
    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    ASSERT_FALSE (server.Display().empty());
    session.SetDisplay (server.Display());
    qztest::TempDir served;
    qztest::TestHttpServer http (served.path());
    ASSERT_TRUE (http.IsRunning());
    qztest::HttpRule same;
    same.hasBody = true;
    same.body = R"({"Version":"1.5.83"})";
    http.SetRule ("/sw/update.json", same);
    const char* title = "SARVIK Wireless Mouse K5";

    const struct
    {
        const char* name;
        std::string address;
    } rows[] = {{"no_address", ""}, {"same_version", http.Url ("/sw/update.json")}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        WriteText (session.ProgramFolder() + "/ver.json",
                   "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + row.address + "\"}");
        const auto shown = session.StartToWindow ("WvGamingUI", {"--do-ota"});
        auto* const program = shown.program;
        const auto& box = shown.window;
        ASSERT_TRUE (box.has_value()) << session.ErrorOutput ("WvGamingUI");
        EXPECT_EQ (box->title, title);
        EXPECT_FALSE (program->WaitForExit (500).has_value()) << "it waits for the user";
        EXPECT_TRUE (
            session.Screenshot (*box, qztest::ScreenshotPath (std::string ("sw_update_e2e_") + row.name + ".png")));
        qztest::XTestDriver driver (server.Display());
        driver.Key ("Return");
        EXPECT_EQ (program->WaitForExit (10000).value_or (-1), 0);
    }
}

// Two "--do-ota" forwarded to the running settings program: the second waits for the first, so
// there is never more than one download window. The first package does not match its digest: the
// user is told, and only once that box is read does the second update check and download; its
// installer starts and the program ends.
TEST (SoftwareUpdateE2e, TwoForwardedUpdatesRunOneAfterTheOther)
{
    qztest::PrivateXServer display{96};
    qztest::ProgramSession session;
    QZ_REQUIRE_SESSION (session);
    ASSERT_FALSE (display.Display().empty());
    session.SetDisplay (display.Display());
    qztest::TempDir served;
    qztest::TestHttpServer server (served.path());
    ASSERT_TRUE (server.IsRunning());
    ASSERT_TRUE (session.StartVirtualMouse());
    ASSERT_TRUE (session.PrepareInstalledUser());
    ASSERT_TRUE (session.RegisterService (4));

    // About 24 s at 1 KiB/s for the first download (the second is forwarded meanwhile), 6 s for the
    // second.
    const auto zip = mstest::MakeZip ({{"setup.exe", kInstaller}, {"data.bin", std::string (24000, 'd')}});
    WriteText (served.file ("sw/pkg/sarvikpk-1.5.84.zip"), zip);
    const auto offer = [&] (const std::string& digest)
    {
        qztest::HttpRule manifest;
        manifest.hasBody = true;
        manifest.body = "{\"Version\":\"1.5.84\",\"BaseURL\":\"" + server.Url ("/sw/pkg") +
                        "\",\"File\":\"sarvikpk-1.5.84.zip\",\"SHA256\":\"" + digest + "\"}";
        server.SetRule ("/sw/update.json", manifest);
    };
    const auto trickle = [&] (int bytesPerSecond)
    {
        qztest::HttpRule rule;
        rule.tricklePerSecond = bytesPerSecond;
        server.SetRule ("/sw/pkg/sarvikpk-1.5.84.zip", rule);
    };
    offer (mstest::Sha256Hex ("another package"));
    trickle (1024);
    WriteText (session.ProgramFolder() + "/ver.json",
               "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + server.Url ("/sw/update.json") + "\",\"FWJsonURL\":\"\"}");

    const auto marker = session.Root() + "/marker";
    const auto started = session.StartToWindow ("WvGamingUI", {}, {"SARVIK_TEST_MARKER=" + marker});
    auto* const program = started.program;
    const auto& window = started.window;
    ASSERT_TRUE (window.has_value()) << session.ErrorOutput ("WvGamingUI");

    // Every 20 ms, how many download windows the program shows; the most ever seen.
    const std::string downloading = "SARVIK Wireless Mouse K5 is downloading";
    const auto downloadWindows = [&]
    {
        std::vector<qztest::WindowInfo> found;
        for (const auto& w : qztest::WindowsOfProcess (display.Display(), program->Pid()))
            if (w.title == downloading)
                found.push_back (w);
        return found;
    };
    std::atomic<bool> watching{true};
    std::atomic<size_t> mostAtOnce{0};
    std::thread watcher (
        [&]
        {
            while (watching)
            {
                mostAtOnce = std::max (mostAtOnce.load(), downloadWindows().size());
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        });
    struct StopWatching
    {
        std::atomic<bool>& watching;
        std::thread& watcher;
        ~StopWatching()
        {
            watching = false;
            watcher.join();
        }
    } stopWatching{watching, watcher};

    const auto forward = [&]
    {
        const auto run = session.RunProgram ("WvGamingUI", {"--do-ota"});
        EXPECT_EQ (run.exitCode, 0) << run.output;
    };
    forward();
    std::vector<qztest::WindowInfo> shown;
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !(shown = downloadWindows()).empty(); }, 30000))
        << session.ErrorOutput ("WvGamingUI");
    forward();
    ASSERT_TRUE (qztest::WaitUntil (
        [&]
        {
            return session.ErrorOutput ("WvGamingUI").find ("A forwarded line waits until the one before it has ended") !=
                   std::string::npos;
        },
        10000))
        << session.ErrorOutput ("WvGamingUI");
    qztest::WaitUntil ([] { return false; }, 1000); // a period: the second download must not start in it
    EXPECT_EQ (downloadWindows().size(), 1u) << "the second waits";
    EXPECT_EQ (server.RequestCount ("/sw/update.json"), 1) << "not even checked yet";
    EXPECT_TRUE (session.Screenshot (shown.front(), qztest::ScreenshotPath ("sw_update_e2e_first_download.png")));

    // The first package fails its digest: the user is told, with no download window left.
    offer (mstest::Sha256Hex (zip));
    trickle (4096);
    const auto box = session.ExpectBoxOver (*window, program->Pid(), "SARVIK Wireless Mouse K5",
                                            qztest::ScreenshotPath ("sw_update_e2e_first_failed.png"), 40000);
    ASSERT_TRUE (box.has_value()) << session.ErrorOutput ("WvGamingUI");
    EXPECT_TRUE (downloadWindows().empty());
    EXPECT_EQ (server.RequestCount ("/sw/update.json"), 1) << "the second waits for the box";
    EXPECT_FALSE (program->WaitForExit (300).has_value()) << "the program waits for the second";

    // Read: the second update checks, downloads in a window of its own and starts the installer.
    qztest::XTestDriver driver (display.Display());
    driver.Key ("Return");
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !(shown = downloadWindows()).empty(); }, 30000))
        << session.ErrorOutput ("WvGamingUI");
    // A window just mapped is not drawn yet: its title (which does not change) settles first.
    std::vector<std::uint32_t> title;
    qztest::WaitUntil (
        [&]
        {
            int width = 0, height = 0;
            auto pixels = qztest::GrabWindowPixels (display.Display(), shown.front().id, width, height, false);
            pixels.resize (std::min<size_t> (pixels.size(), size_t (width) * 50));
            const bool settled = !pixels.empty() && pixels == title;
            title = std::move (pixels);
            return settled;
        },
        3000, 200);
    EXPECT_TRUE (session.Screenshot (shown.front(), qztest::ScreenshotPath ("sw_update_e2e_second_download.png")));
    EXPECT_EQ (program->WaitForExit (60000).value_or (-1), 0) << session.ErrorOutput ("WvGamingUI");
    ASSERT_TRUE (qztest::WaitUntil ([&] { return !ReadText (marker).empty(); }, 10000));
    EXPECT_EQ (ReadText (marker), "/isota=true");
    EXPECT_EQ (server.RequestCount ("/sw/update.json"), 2);
    EXPECT_EQ (mostAtOnce.load(), 1u) << "one download window at a time";
}
