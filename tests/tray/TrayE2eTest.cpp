// The real tray program on the virtual mouse under Xvfb: no window without a tray area, the
// lighting restore on a mouse that arrives (none at start), the low-battery box, the close
// event, "--CLOSE" under a translated title, the icon docked in an XEmbed tray area with its
// menu driven through the X server, the icon listed over a session bus once the desktop's
// watcher runs, and "Check for updates" on a connected machine and on one that is not.
#include "BuildFolders.h"
#include "ChildProcess.h"
#include "ProgramSession.h"
#include "StatusWatcher.h"
#include "TestHttpServer.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <Common/Platform/NamedEvent.h>
#include <Common/System/CloseEventName.h>
#include <Rules/TrayNames.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Breathing, saved at brightness 37 and speed level 4 (the mouse gets 3).
std::string MouseJson (int language)
{
    return R"({"Language": )" + std::to_string (language) + R"(, "Mouse": {"SupportEffects": [
        {"Effect": 1, "Speed": 4, "Brightness": 37, "Colours": ["FF000000", "FF000000"]}]}})";
}

// The receiver's lighting line of the virtual mouse's state file.
std::string LightingLine (const std::string& state)
{
    const auto section = state.find ("[receiver]");
    const auto at = state.find ("\nlighting ", section == std::string::npos ? 0 : section);
    if (at == std::string::npos)
        return {};
    return state.substr (at + 1, state.find ('\n', at + 1) - at - 1);
}

std::string TrayLog (const qztest::ProgramSession& session)
{
    return qztest::ReadTextFile (session.ConfigHome() + "/Sarvik/Gaming Mouse/M/WvGamingTray.log");
}

int CountOf (const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++n;
    return n;
}

// The session's network is the fixture's: the update checks need one of their own (a machine's
// network differs from machine to machine); the others need none.
template <qztest::SessionNetwork kNetwork>
class TrayE2eFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        // The test opens the tray's events as a program of its session would.
        for (const auto& variable : session.Environment())
        {
            const auto eq = variable.find ('=');
            env.emplace_back (variable.substr (0, eq), std::getenv (variable.substr (0, eq).c_str()));
            ::setenv (variable.substr (0, eq).c_str(), variable.substr (eq + 1).c_str(), 1);
        }
    }

    void TearDown() override
    {
        session.StopAll();
        for (auto& [name, value] : env)
            if (value != nullptr)
                ::setenv (name.c_str(), value, 1);
            else
                ::unsetenv (name.c_str());
    }

    // The test's XEmbed tray area on the session's display; true once it owns the area.
    bool StartTrayArea (qztest::ChildProcess& area)
    {
        qztest::ChildOptions options;
        options.environment = session.Environment();
        options.captureOutput = true;
        const auto areaProgram = qztest::BuildFolder() + "/tests/sarvik-test-tray-area";
        return area.Start ({areaProgram}, options) && area.ReadLine (5000) == std::optional<std::string> ("ready");
    }

    // The icon the tray area docked next, as it reported it on its output: the window and the
    // size it gave (the size the icon asked for).
    struct Docked
    {
        unsigned long window = 0;
        int width = 0, height = 0;
    };
    static std::optional<Docked> DockedIcon (qztest::ChildProcess& area, int timeoutMs)
    {
        const auto line = area.ReadLine (timeoutMs);
        Docked docked;
        if (!line ||
            std::sscanf (line->c_str(), "docked %lu %dx%d", &docked.window, &docked.width, &docked.height) != 3)
            return std::nullopt;
        return docked;
    }

    qztest::ChildProcess* StartTray (int language, const std::vector<std::string>& environment = {})
    {
        EXPECT_TRUE (session.WriteDataFile ("mouse.json", MouseJson (language)));
        auto* tray = session.StartProgram ("WvGamingTray", {}, environment);
        EXPECT_NE (tray, nullptr);
        EXPECT_TRUE (session.WaitForLog ("WvGamingTray", "Version: "));
        return tray;
    }

    qztest::ProgramSession session{qztest::SessionIsolation::Full, kNetwork};
    std::vector<std::pair<std::string, const char*>> env;
};

using TrayE2eTest = TrayE2eFixture<qztest::SessionNetwork::Machine>;

// The tray on the session bus of a desktop whose watcher runs, with its exported menu's "Check
// for updates" found.
template <qztest::SessionNetwork kNetwork>
class TrayUpdateFixture : public TrayE2eFixture<kNetwork>
{
protected:
    void SetUp() override
    {
        TrayE2eFixture<kNetwork>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure())
            return;
        ASSERT_TRUE (bus.IsReady()) << "dbus-daemon could not be started";
        this->session.SetSessionBus (bus.Address());
        ASSERT_TRUE (watcher.Own());
        ASSERT_TRUE (this->session.StartVirtualMouse ({}, "receiver"));
        tray = this->StartTray (1);
        ASSERT_NE (tray, nullptr);
        ASSERT_TRUE (watcher.WaitForRegistrations (1, 5000));
        service = watcher.Registered()[0];
        for (const auto& [id, label] : watcher.GetMenu (service, "/MenuBar"))
            if (label.find ("pdate") != std::string::npos)
                checkItem = id;
        ASSERT_NE (checkItem, -1) << "the menu's update check";
    }

    bool NoWindows() const { return qztest::WindowsOfProcess (this->session.Display(), tray->Pid()).empty(); }

    // The box the check ends in: shown (its screenshot saved under `name`) at the program's
    // 500 x 206, laid out once (a look change while it is open lays it out anew at another
    // size), and closed by its OK, alone in its middle.
    void CloseBox (const std::string& name)
    {
        // The box's window, once it has its size (on a loaded machine the server may show the
        // new window for a moment before its bounds are set).
        std::optional<qztest::WindowInfo> box;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (this->session.Display(), tray->Pid()))
                    if (w.topLevel && w.width >= 200)
                        box = w;
                return box.has_value();
            },
            20000);
        ASSERT_TRUE (box.has_value()) << "the box" << TrayLog (this->session);
        EXPECT_TRUE (this->session.Screenshot (*box, qztest::ScreenshotPath ("tray_e2e_update_" + name + ".png")));
        EXPECT_NEAR (double (box->height) / box->width, 206.0 / 500, 0.01) << box->width << "x" << box->height;
        driver.SetWindow (box->id, double (box->width) / 500);
        driver.Click (250, 172);
        EXPECT_TRUE (qztest::WaitUntil ([&] { return NoWindows(); }, 5000)) << "the box closes";
    }

    void Quit()
    {
        EXPECT_TRUE (watcher.ClickMenuItem (service, "/MenuBar", 4));
        EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
    }

    qztest::PrivateSessionBus bus;
    qztest::TestStatusWatcher watcher{bus.Address()};
    qztest::ChildProcess* tray = nullptr;
    std::string service;
    int checkItem = -1;
    qztest::XTestDriver driver{this->session.Display()};
};

using TrayUpdateE2eTest = TrayUpdateFixture<qztest::SessionNetwork::Link>;
using TrayOfflineE2eTest = TrayUpdateFixture<qztest::SessionNetwork::None>;
} // namespace

TEST_F (TrayE2eTest, NoWindowRestoreOnArrivalLowBatteryAndCloseEvent)
{
    const std::string startLighting = "lighting 1 100 2 0 255 0 0 0 255 0 0 0 255 16 0";
    ASSERT_TRUE (session.StartVirtualMouse ("[receiver]\nbattery 5\n" + startLighting + "\n", "receiver"));
    // The battery period is shortened from 120 s to 20 s (the program allows only shortening).
    const auto period = 20s;
    const auto started = std::chrono::steady_clock::now();
    auto* tray = StartTray (1, {"QZ_TRAY_BATTERY_MS=20000"});
    ASSERT_NE (tray, nullptr);
    std::unique_ptr<zov::platform::NamedEvent> exitEvent;
    qztest::WaitUntil (
        [&]
        {
            exitEvent = zov::platform::NamedEvent::Open (zov::tray::kTrayExitEventName);
            return exitEvent != nullptr;
        },
        5000);
    ASSERT_NE (exitEvent, nullptr) << "the tray made its exit event";
    // The tray has read the mouse present at its start before the mouse goes away.
    ASSERT_TRUE (qztest::WaitUntil (
        [&] { return qztest::ReadTextFile (session.CommandLog()).find (" WvGamingTray ") != std::string::npos; },
        10000))
        << qztest::ReadTextFile (session.CommandLog());

    // The mouse present at start waits for the first battery check (one period after start), which
    // finds 5 %: the box shows, then fades away.
    // No tray area on this display: nothing of the tray maps, and the box keeps to its time. The
    // wait is the point: the time up to the check must pass without a window.
    const auto firstCheck = started + period;
    std::this_thread::sleep_until (firstCheck - 3s);
    EXPECT_TRUE (qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty()) << "not before the first check";
    const auto box = qztest::WaitForWindow (session.Display(), tray->Pid(), 15000);
    ASSERT_TRUE (box.has_value()) << "low-battery box";
    EXPECT_EQ (box->width, 400);
    EXPECT_EQ (box->height, 190);
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("tray_e2e_battery.png")));
    EXPECT_TRUE (
        qztest::WaitUntil ([&] { return qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty(); }, 8000))
        << "hidden after its fade";
    for (const auto& w : qztest::WindowsOfProcess (session.Display(), tray->Pid()))
        ADD_FAILURE() << "still mapped: " << w.id << " " << w.width << "x" << w.height << " at " << w.x << "," << w.y
                      << " '" << w.title << "' (box " << box->id << ")";

    // The mouse present at start keeps its lighting.
    session.StopVirtualMouse();
    const auto stateFile = session.Root() + "/virtual-mouse.txt";
    EXPECT_EQ (LightingLine (qztest::ReadTextFile (stateFile)), startLighting);

    // It arrives again: brightness and speed saved in mouse.json go to it (its battery, judged as
    // it arrives, was told already).
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return LightingLine (qztest::ReadTextFile (stateFile)).substr (0, 15) == "lighting 1 37 3"; }, 10000))
        << "breathing, saved brightness, saved speed level 4 as 3: " << LightingLine (qztest::ReadTextFile (stateFile));

    // The service sets the close event: the tray quits and tells the settings program.
    auto closeEvent = zov::platform::NamedEvent::Open (zov::sarvik::makeOwnCloseEventName());
    ASSERT_NE (closeEvent, nullptr);
    ASSERT_TRUE (closeEvent->Set());
    EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
    EXPECT_EQ (exitEvent->Wait (0), zov::platform::WaitResult::Signalled);
}

TEST_F (TrayE2eTest, CloseHandedOverUnderChineseAndCloseAloneLeavesNothing)
{
    // "--close" with no tray running: it ends at once, with no log and no events.
    EXPECT_TRUE (session.WriteDataFile ("mouse.json", MouseJson (2)));
    EXPECT_EQ (session.RunProgram ("WvGamingTray", {"--close"}, 10000).exitCode, 0);
    EXPECT_TRUE (TrayLog (session).empty());
    EXPECT_EQ (zov::platform::NamedEvent::Open (zov::tray::kTrayExitEventName), nullptr);

    auto* tray = StartTray (2);
    ASSERT_NE (tray, nullptr);
    // The first tray has logged its start to the end (its mouse listeners come last).
    ASSERT_TRUE (session.WaitForLog ("WvGamingTray", "Listening for mice"));
    const auto logBefore = TrayLog (session);
    EXPECT_EQ (session.RunProgram ("WvGamingTray", {"--CLOSE"}, 10000).exitCode, 0);
    EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
    EXPECT_EQ (TrayLog (session), logBefore) << "the second start logs nothing";
}

TEST_F (TrayE2eTest, IconDocksAtItsOwnSizeAgainAfterTheAreaRestartsAndItsMenuQuits)
{
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    auto* tray = StartTray (1);
    ASSERT_NE (tray, nullptr);

    std::optional<Docked> docked;
    for (int start = 0; start < 3; ++start) // the area starts after the tray, then restarts twice
    {
        SCOPED_TRACE (start);
        qztest::ChildProcess area;
        ASSERT_TRUE (StartTrayArea (area));
        docked = DockedIcon (area, 2000);
        ASSERT_TRUE (docked.has_value()) << "docked within 2 s of the area's start";
        EXPECT_GE (docked->width, 16) << "the icon's own size hints";
        EXPECT_GE (docked->height, 16);
        if (start == 2)
            break;
        area.Stop();
        // The area hands the icon's window back to the root window: the tray takes it away.
        EXPECT_TRUE (
            qztest::WaitUntil ([&] { return qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty(); }, 2000))
            << "no stray icon on the desktop";
    }
    qztest::ChildProcess area; // the last one lives on below
    ASSERT_TRUE (StartTrayArea (area)) << "(a fourth start)";
    docked = DockedIcon (area, 2000);
    ASSERT_TRUE (docked.has_value());
    const auto icon = docked->window;
    EXPECT_TRUE (session.Screenshot ({icon, 0, 0, docked->width, docked->height, {}, false},
                                     qztest::ScreenshotPath ("tray_e2e_icon.png")));

    qztest::XTestDriver driver (session.Display());
    ASSERT_TRUE (driver.IsOpen());
    driver.SetWindow (icon);
    driver.Click (docked->width / 2, docked->height / 2, 3);
    std::optional<qztest::WindowInfo> menu;
    qztest::WaitUntil (
        [&]
        {
            for (const auto& w : qztest::WindowsOfProcess (session.Display(), tray->Pid()))
                if (w.id != icon)
                    menu = w;
            return menu.has_value();
        },
        3000);
    ASSERT_TRUE (menu.has_value()) << "the right click opened the menu";
    EXPECT_TRUE (session.Screenshot (*menu, qztest::ScreenshotPath ("tray_e2e_menu.png")));

    // Quit is the last entry. The toolkit takes no click on a menu within 250 ms of its opening
    // (a person's eye takes longer to find the entry): that time passes first.
    std::this_thread::sleep_for (300ms);
    driver.SetWindow (menu->id);
    driver.Click (menu->width / 2, menu->height - 14, 1);
    EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
}

// The menu of the docked icon, as a person meets it with and without a window manager: Escape
// closes it wherever the pointer is, so does a click outside it, and another right click on the
// icon leaves one menu on the screen, not one more.
class TrayMenuE2e : public TrayE2eTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (TrayMenuE2e, ClosesOnEscapeAndOnAClickOutsideAndNeverPilesUp)
{
    qztest::ChildProcess windowManager;
    if (GetParam() && !qztest::StartOpenbox (windowManager, session.Display()))
        GTEST_SKIP() << "no window manager (openbox) to run under";
    const std::string suffix = GetParam() ? "_wm" : "";
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    auto* tray = StartTray (1);
    ASSERT_NE (tray, nullptr);
    qztest::ChildProcess area;
    ASSERT_TRUE (StartTrayArea (area));
    const auto docked = DockedIcon (area, 5000);
    ASSERT_TRUE (docked.has_value());

    qztest::XTestDriver driver (session.Display());
    ASSERT_TRUE (driver.IsOpen());
    const auto menus = [&]
    {
        std::vector<qztest::WindowInfo> found;
        for (const auto& w : qztest::WindowsOfProcess (session.Display(), tray->Pid()))
            if (w.id != docked->window)
                found.push_back (w);
        return found;
    };
    const auto rightClickIcon = [&]
    {
        driver.SetWindow (docked->window);
        driver.Click (docked->width / 2, docked->height / 2, 3);
    };
    // A point of the screen well away from the menu, beside it.
    const auto awayFrom = [] (const qztest::WindowInfo& menu, int& x, int& y)
    {
        x = menu.x + menu.width + 200 < 1900 ? menu.x + menu.width + 200 : std::max (10, menu.x - 200);
        y = menu.y + menu.height / 2;
    };

    struct Row
    {
        const char* name;
        std::function<void (const qztest::WindowInfo& menu)> close;
    };
    const Row rows[] = {
        {"escape",
         [&] (const qztest::WindowInfo& menu)
         {
             int x = 0, y = 0;
             awayFrom (menu, x, y);
             driver.SetWindow (0);
             driver.Move (x, y);
             driver.Key ("Escape");
         }},
        {"click_outside",
         [&] (const qztest::WindowInfo& menu)
         {
             int x = 0, y = 0;
             awayFrom (menu, x, y);
             driver.SetWindow (0);
             driver.Click (x, y, 1);
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        rightClickIcon();
        ASSERT_TRUE (qztest::WaitUntil ([&] { return menus().size() == 1; }, 5000, 20)) << "the menu opened";
        const auto menu = menus().front();
        // Until the menu is painted and has taken the clicks and keys (a moment after it shows).
        qztest::WaitUntil (
            [&]
            {
                int width = 0, height = 0;
                return !qztest::GrabWindowPixels (session.Display(), menu.id, width, height, false).empty();
            },
            3000, 50);
        driver.Pause (300);
        EXPECT_TRUE (session.Screenshot (
            menu, qztest::ScreenshotPath ("tray_e2e_menu_" + std::string (row.name) + suffix + ".png")));
        row.close (menu);
        EXPECT_TRUE (qztest::WaitUntil ([&] { return menus().empty(); }, 3000, 20)) << "the menu closed";
    }

    // Right clicks on the icon, one after another: never more than one menu (a click on the icon
    // while the menu is open is a click outside it).
    for (int click = 1; click <= 4; ++click)
    {
        rightClickIcon();
        driver.Pause (400);
        EXPECT_LE (menus().size(), 1u) << "after right click " << click;
    }
    if (!menus().empty())
        driver.Key ("Escape");
    EXPECT_TRUE (qztest::WaitUntil ([&] { return menus().empty(); }, 3000, 20));
    EXPECT_TRUE (tray->IsRunning());
}

INSTANTIATE_TEST_SUITE_P (WindowManager, TrayMenuE2e, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info)
                          { return std::string (info.param ? "Openbox" : "None"); });

TEST_F (TrayE2eTest, ListedOverTheBusOnceAWatcherRunsTheTrayAreaServingUntilThen)
{
    qztest::PrivateSessionBus bus;
    ASSERT_TRUE (bus.IsReady()) << "dbus-daemon could not be started";
    session.SetSessionBus (bus.Address());
    qztest::ChildProcess area;
    ASSERT_TRUE (StartTrayArea (area));
    ASSERT_TRUE (session.StartVirtualMouse ({}, "receiver"));
    auto* tray = StartTray (1);
    ASSERT_NE (tray, nullptr);

    // No watcher on the bus: the icon docks in the tray area.
    ASSERT_TRUE (DockedIcon (area, 8000).has_value()) << "the icon docked";

    // The desktop's watcher starts: the tray registers there and leaves the tray area.
    qztest::TestStatusWatcher watcher (bus.Address());
    ASSERT_TRUE (watcher.Own());
    ASSERT_TRUE (watcher.WaitForRegistrations (1, 5000));
    const auto service = watcher.Registered()[0];
    EXPECT_TRUE (
        qztest::WaitUntil ([&] { return qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty(); }, 3000))
        << "the XEmbed icon left the tray area";
    EXPECT_EQ (watcher.GetText (service, "Id"), "WvGamingTray");
    EXPECT_EQ (watcher.GetText (service, "Title"), "SARVIK Wireless Mouse K5");
    EXPECT_EQ (watcher.GetText (service, "Status"), "Active");
    ASSERT_EQ (watcher.GetText (service, "Menu"), "/MenuBar");
    EXPECT_EQ (watcher.GetPixmaps (service).size(), 6u);
    const auto entries = watcher.GetMenu (service, "/MenuBar");
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_EQ (entries[3], (std::pair<int, std::string> (4, "Quit SARVIK Wireless Mouse K5")));

    // A host that shows no exported menu asks for the program's own: it opens at the point and
    // stays open although no window of the tray had the focus.
    ASSERT_TRUE (watcher.CallClick (service, "ContextMenu", 400, 300));
    const auto menu = qztest::WaitForWindow (session.Display(), tray->Pid(), 3000);
    ASSERT_TRUE (menu.has_value()) << "the tray's menu";
    EXPECT_LE (std::abs (menu->x - 400), 24);
    // Time passes, as the user moves the pointer to it: the menu must not close by itself.
    std::this_thread::sleep_for (400ms);
    EXPECT_FALSE (qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty()) << "still open";
    EXPECT_TRUE (session.Screenshot (*menu, qztest::ScreenshotPath ("tray_e2e_bus_menu.png")));

    // The exported menu's Quit ends the tray.
    EXPECT_TRUE (watcher.ClickMenuItem (service, "/MenuBar", 4));
    EXPECT_EQ (tray->WaitForExit (3000), std::optional<int> (0));
}

// "Check for updates" from the exported menu of the real tray, connected to a network: without an
// address, with a server that refuses, and with one that takes the request and never answers, the
// program's box says that no check took place, and the log says why. While the silent server
// keeps the download waiting, the tray's own menu opens as after a right click.
TEST_F (TrayUpdateE2eTest, CheckForUpdatesSaysWhenItCouldNotCheck)
{
    // The programs' network is the session's own: the server listens there.
    qztest::TestHttpServer server (session.Root(), session.ListenInSession());
    ASSERT_TRUE (server.IsRunning());
    qztest::HttpRule silent;
    silent.silent = true;
    server.SetRule ("/ver.json", silent);

    const struct
    {
        const char* name;
        std::string address;
        const char* logged;
    } cases[] = {
        {"no_address", "", "Update not checked: no manifest address"},
        {"refused", "http://127.0.0.1:1/ver.json", "Update not checked: the manifest was not fetched"},
        {"silent", server.Url ("/ver.json"), "Update not checked: the manifest was not fetched"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool isSilent = std::string (c.name) == "silent";
        qztest::WriteTextFile (session.ProgramFolder() + "/ver.json",
                               "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + c.address + "\"}");
        const int loggedBefore = CountOf (TrayLog (session), c.logged);
        ASSERT_TRUE (watcher.ClickMenuItem (service, "/MenuBar", checkItem));
        if (isSilent)
        {
            ASSERT_TRUE (qztest::WaitUntil ([&] { return server.RequestCount ("/ver.json") == 1; }, 10000))
                << "the tray asked the server";
            ASSERT_TRUE (watcher.CallClick (service, "ContextMenu", 400, 300));
            const auto menu = qztest::WaitForWindow (session.Display(), tray->Pid(), 5000);
            ASSERT_TRUE (menu.has_value()) << "the menu opens while the download waits";
            EXPECT_EQ (CountOf (TrayLog (session), c.logged), loggedBefore) << "the download was still waiting";
            EXPECT_TRUE (session.Screenshot (*menu, qztest::ScreenshotPath ("tray_e2e_update_silent_menu.png")));
            driver.SetWindow (menu->id);
            driver.Move (menu->width / 2, 4);
            driver.Key ("Escape");
            EXPECT_TRUE (qztest::WaitUntil ([&] { return NoWindows(); }, 3000)) << "Escape closed the menu";
        }
        CloseBox (c.name);
        EXPECT_TRUE (
            qztest::WaitUntil ([&] { return CountOf (TrayLog (session), c.logged) == loggedBefore + 1; }, 30000, 50))
            << TrayLog (session);
        const auto log = TrayLog (session);
        EXPECT_EQ (log.find ("already latest version"), std::string::npos) << log;
    }
    Quit();
}

// With loopback alone the tray says at once that the PC is not connected (its box, no request):
// the check does not start.
TEST_F (TrayOfflineE2eTest, CheckForUpdatesSaysThePcIsNotConnected)
{
    qztest::TestHttpServer server (session.Root(), session.ListenInSession());
    ASSERT_TRUE (server.IsRunning());
    qztest::WriteTextFile (session.ProgramFolder() + "/ver.json",
                           "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + server.Url ("/ver.json") + "\"}");
    ASSERT_TRUE (watcher.ClickMenuItem (service, "/MenuBar", checkItem));
    CloseBox ("offline");
    EXPECT_EQ (server.RequestCount ("/ver.json"), 0);
    EXPECT_EQ (TrayLog (session).find ("Update not checked"), std::string::npos) << TrayLog (session);
    Quit();
}

// A receiver whose mouse is switched on after the tray started: the mouse's battery is judged as
// it arrives, not a period later (the period here is the program's own, 120 s).
TEST_F (TrayE2eTest, AMouseSwitchedOnLateHasItsLowBatteryToldAsItArrives)
{
    ASSERT_TRUE (session.StartVirtualMouse ("[receiver]\nbattery 5\n", "receiver", {"--mouse-off"}));
    auto* tray = StartTray (1);
    ASSERT_NE (tray, nullptr);
    ASSERT_TRUE (session.WaitForLog ("WvGamingTray", "Listening for mice (0 present)")) << TrayLog (session);
    EXPECT_TRUE (qztest::WindowsOfProcess (session.Display(), tray->Pid()).empty()) << "no mouse, no notice";

    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    ASSERT_EQ (::kill (mice.front(), SIGUSR1), 0);
    const auto box = qztest::WaitForWindow (session.Display(), tray->Pid(), 15000);
    ASSERT_TRUE (box.has_value()) << "no low-battery box for the mouse switched on\n" << TrayLog (session);
    EXPECT_TRUE (session.Screenshot (*box, qztest::ScreenshotPath ("tray_e2e_battery_switched_on.png")));
}
