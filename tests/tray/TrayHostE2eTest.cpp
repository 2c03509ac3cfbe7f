// The real tray program in real desktop hosts from Debian's packages, under a private X server:
// the icon in an XEmbed tray area (trayer) and listed over a private session bus by a
// StatusNotifierWatcher with a standalone host showing it. The hosts start after the tray (the
// usual login order) and restart; the icon comes back each time, at a usable size, and its menu,
// opened by clicks through the X server, reaches the tray's commands.
#include "ChildProcess.h"
#include "ProgramSession.h"
#include "StatusWatcher.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
using namespace std::chrono_literals;

std::string TrayLog (const qztest::ProgramSession& session)
{
    return qztest::ReadTextFile (session.ConfigHome() + "/Sarvik/Gaming Mouse/M/WvGamingTray.log");
}

bool Installed (const std::string& program)
{
    return ::access (program.c_str(), X_OK) == 0;
}

class TrayHostE2eTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        for (const auto* program :
             {"/usr/bin/trayer", "/usr/bin/status-notifier-watcher", "/usr/bin/gtk-sni-tray-standalone"})
            ASSERT_TRUE (Installed (program)) << program << " (test.sh installs it)";
        ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    }

    void TearDown() override { session.StopAll(); }

    bool StartHost (qztest::ChildProcess& host, const std::vector<std::string>& argv)
    {
        qztest::ChildOptions options;
        options.environment = session.Environment();
        options.errorFile = session.Root() + "/hosts.err";
        return host.Start (argv, options);
    }

    bool StartTrayer (qztest::ChildProcess& trayer)
    {
        return StartHost (trayer, {"/usr/bin/trayer", "--edge", "top", "--align", "left", "--widthtype", "pixel",
                                   "--width", "120", "--height", "32", "--transparent", "false", "--tint", "0x404040",
                                   "--SetDockType", "false"});
    }

    qztest::ChildProcess* StartTray()
    {
        EXPECT_TRUE (session.WriteDataFile ("mouse.json", R"({"Language": 1})"));
        auto* tray = session.StartProgram ("WvGamingTray");
        EXPECT_NE (tray, nullptr);
        EXPECT_TRUE (session.WaitForLog ("WvGamingTray", "Version: "));
        return tray;
    }

    // The tray's icon window as docked in another program's window.
    std::optional<qztest::WindowInfo> DockedIcon (pid_t tray, int timeoutMs)
    {
        std::optional<qztest::WindowInfo> icon;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (session.Display(), tray))
                    if (!w.topLevel)
                        icon = w;
                return icon.has_value();
            },
            timeoutMs);
        return icon;
    }

    std::vector<qztest::WindowInfo> TopLevelWindows (pid_t pid)
    {
        std::vector<qztest::WindowInfo> top;
        for (const auto& w : qztest::WindowsOfProcess (session.Display(), pid))
            if (w.topLevel)
                top.push_back (w);
        return top;
    }

    qztest::ProgramSession session;
};
} // namespace

TEST_F (TrayHostE2eTest, TrayerStartedLaterDocksAUsableIconAgainAfterARestartAndItsMenuQuits)
{
    auto* tray = StartTray();
    ASSERT_NE (tray, nullptr);
    std::this_thread::sleep_for (500ms); // a period: no window is to come of it
    EXPECT_TRUE (qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty()) << "no tray area: no window";

    std::optional<qztest::WindowInfo> icon;
    for (int start = 0; start < 2; ++start) // the panel comes up after the tray, then restarts
    {
        SCOPED_TRACE (start);
        qztest::ChildProcess trayer;
        ASSERT_TRUE (StartTrayer (trayer));
        icon = DockedIcon (tray->Pid(), 2000 + (start == 0 ? 3000 : 0)); // trayer's own start aside
        ASSERT_TRUE (icon.has_value()) << "docked within 2 s of the area's start";
        // trayer gives the asked-for width and the panel's height; the icon then asks for a square.
        qztest::WaitUntil (
            [&]
            {
                icon = DockedIcon (tray->Pid(), 100);
                return icon.has_value() && icon->width == icon->height;
            },
            1000);
        ASSERT_TRUE (icon.has_value());
        std::printf ("docked in trayer at %dx%d px\n", icon->width, icon->height);
        EXPECT_GE (icon->width, 16);
        EXPECT_GE (icon->height, 16);
        EXPECT_LE (icon->width, 64);
        const auto area = qztest::WaitForWindow (session.Display(), trayer.Pid(), 3000);
        ASSERT_TRUE (area.has_value());
        EXPECT_TRUE (qztest::WaitForStillPicture (session.Display(), area->id, 5000)) << "the area never drew the icon";
        EXPECT_TRUE (
            session.Screenshot (*area, qztest::ScreenshotPath ("tray_host_trayer_" + std::to_string (start) + ".png")));
        if (start == 1)
        {
            // A real right click on the icon opens the menu; its last entry quits.
            qztest::XTestDriver driver (session.Display());
            ASSERT_TRUE (driver.IsOpen());
            driver.SetWindow (icon->id);
            driver.Click (icon->width / 2, icon->height / 2, 3);
            driver.Pause (400);
            std::vector<qztest::WindowInfo> menu;
            qztest::WaitUntil (
                [&]
                {
                    menu = TopLevelWindows (tray->Pid());
                    return !menu.empty();
                },
                3000);
            ASSERT_FALSE (menu.empty()) << "the right click opened the menu";
            EXPECT_TRUE (session.Screenshot (menu[0], qztest::ScreenshotPath ("tray_host_trayer_menu.png")));
            driver.SetWindow (menu[0].id);
            driver.Click (menu[0].width / 2, menu[0].height - 14, 1);
            EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
            return;
        }
        trayer.Stop();
        // The area ended: nothing of the tray is left on the desktop.
        EXPECT_TRUE (
            qztest::WaitUntil ([&] { return qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty(); }, 2000))
            << "no stray icon window";
    }
}

TEST_F (TrayHostE2eTest, ListedByARealWatcherStartedLaterAndRestartedItsHostsMenuReachesTheTray)
{
    qztest::PrivateSessionBus bus;
    ASSERT_TRUE (bus.IsReady()) << "dbus-daemon could not be started";
    session.SetSessionBus (bus.Address());
    auto* tray = StartTray();
    ASSERT_NE (tray, nullptr);
    qztest::TestStatusWatcher client (bus.Address()); // reads what the desktop's watcher lists
    // Named by the id the tray knows itself by, the one in the session's PID namespace.
    const auto ours = "StatusNotifierItem-" + std::to_string (session.InnerPid (session.ProgramPid (*tray))) + "-";
    const auto listed = [&]
    {
        for (const auto& item : client.ListedItems())
            if (item.find (ours) != std::string::npos)
                return true;
        return false;
    };

    for (int start = 0; start < 3; ++start) // the watcher comes after the tray, then restarts twice
    {
        SCOPED_TRACE (start);
        qztest::ChildProcess watcher;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE (StartHost (watcher, {"/usr/bin/status-notifier-watcher"}));
        EXPECT_TRUE (qztest::WaitUntil (listed, 3000, 20)) << "registered with the watcher";
        std::printf (
            "listed %d ms after the watcher's start\n",
            (int) std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - started)
                .count());
        if (start < 2)
        {
            watcher.Stop();
            EXPECT_TRUE (qztest::WaitUntil ([&] { return !listed(); }, 3000, 50));
            continue;
        }

        // A host shows it: the logo, and its menu (the exported one) on a right click.
        qztest::ChildProcess host;
        ASSERT_TRUE (StartHost (host, {"/usr/bin/gtk-sni-tray-standalone"}));
        const auto hostWindow = qztest::WaitForWindow (session.Display(), host.Pid(), 10000);
        ASSERT_TRUE (hostWindow.has_value()) << "the host's window";
        // It reads the item and draws it.
        EXPECT_TRUE (qztest::WaitForStillPicture (session.Display(), hostWindow->id, 10000)) << "the host never drew";
        const auto shown = qztest::WindowsOfProcess (session.Display(), host.Pid()).front();
        EXPECT_TRUE (session.Screenshot (shown, qztest::ScreenshotPath ("tray_host_sni.png")));
        EXPECT_TRUE (TopLevelWindows (tray->Pid()).empty()) << "no XEmbed icon beside the listed one";

        qztest::XTestDriver driver (session.Display());
        ASSERT_TRUE (driver.IsOpen());
        driver.SetWindow (shown.id);
        driver.Click (std::min (shown.width, shown.height) / 2, std::min (shown.width, shown.height) / 2, 3);
        driver.Pause (600);
        std::optional<qztest::WindowInfo> menu;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (session.Display(), host.Pid()))
                    if (w.id != shown.id && w.topLevel)
                        menu = w;
                return menu.has_value();
            },
            3000);
        ASSERT_TRUE (menu.has_value()) << "the host opened the tray's exported menu";
        EXPECT_TRUE (session.Screenshot (*menu, qztest::ScreenshotPath ("tray_host_sni_menu.png")));
        // Quit is its last entry.
        driver.SetWindow (menu->id);
        driver.Click (menu->width / 2, menu->height - 12, 1);
        EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0)) << "Quit reached the tray";
    }
}
