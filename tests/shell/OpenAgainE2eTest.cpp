// The user opens the software again while its window is away: minimised, or covered by another
// program's window. From the tray ("Open SARVIK Wireless Mouse K5" in its menu, a double-click on
// its icon) or by a second start, the running program takes it over (the second start ends,
// saying so) and its window comes back as it was: restored, on top, active, on the page it
// showed. A box open over the window comes back on top of it, with a window manager and without.
#include "BuildFolders.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// 1920 x 1080 at 96 DPI: the programs draw at 0.95.
// In the main window's units: its title bar's minimise button, the main settings page's gear and
// that page's restore button.
constexpr int kMinimiseX = 1848, kMinimiseY = 20;
constexpr int kGearX = 1744 + 43, kGearY = 57 + 43;
constexpr int kRestoreX = 148 + 37 + 65, kRestoreY = 129 + 272 + 18;
const char* const kRestoreTitle = "Set values of Gaming Mouse";

enum class Away
{
    Minimised,
    Covered
};

enum class Way
{
    TrayMenu,
    TrayDoubleClick,
    SecondStart
};

class OpenAgainE2e : public ::testing::Test
{
protected:
    virtual bool WithWindowManager() const { return true; }

    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        ASSERT_FALSE (server.Display().empty());
        session.SetDisplay (server.Display());
        if (WithWindowManager() && !qztest::StartOpenbox (windowManager, server.Display()))
            GTEST_SKIP() << "no window manager (openbox) to run under";
        ASSERT_TRUE (driver.IsOpen());
        ASSERT_TRUE (session.StartVirtualMouse ("[cable]\nrate 2\n"));
    }

    void TearDown() override { session.StopAll(); }

    // The settings window on the main settings page, painted; the pointer off it.
    void OpenOnMainSettingsPage()
    {
        const auto shown = session.StartToWindow ("WvGamingUI");
        program = shown.program;
        ASSERT_TRUE (shown.window.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
        ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", qztest::ProgramSession::kStartWaitMs));
        main = *shown.window;
        driver.SetWindow (main.id, qztest::ProgramSession::kScreenScale);
        // The home view drawn (its preview alone animates a small part), then the page that
        // replaces most of it.
        const auto home =
            qztest::WaitForSettledPicture (server.Display(), main.id, 0.05, qztest::ProgramSession::kStartWaitMs);
        ASSERT_FALSE (home.empty()) << "the home page never settled";
        driver.Click (kGearX, kGearY);
        ASSERT_TRUE (
            qztest::WaitForPictureChange (server.Display(), main.id, home, 0.2, qztest::ProgramSession::kStartWaitMs))
            << "the main settings page did not show";
        main = qztest::WindowNow (server.Display(), program->Pid(), main.id).value_or (main);
        PointerOffTheWindow();
    }

    void PointerOffTheWindow()
    {
        driver.SetWindow (main.id, qztest::ProgramSession::kScreenScale);
        driver.Move (-40, 600);
        driver.Pause (300);
    }

    std::vector<std::uint32_t> Picture() const
    {
        int width = 0, height = 0;
        return qztest::GrabWindowPixels (server.Display(), main.id, width, height);
    }

    // Another program's window, opened over the settings window (and given the focus by the
    // window manager, as a new window is).
    std::optional<qztest::WindowInfo> Cover()
    {
        const auto cover = session.StartToWindow ("bare_window", {"--width", "1800", "--height", "1000"});
        if (!cover.window)
            return std::nullopt;
        const bool covering = qztest::WaitUntil (
            [&]
            {
                const auto below = qztest::WindowState (server.Display(), main.id);
                const auto above = qztest::WindowState (server.Display(), cover.window->id);
                return above.stackIndex > below.stackIndex && (!WithWindowManager() || above.active);
            },
            10000, 50);
        EXPECT_TRUE (covering) << "the other program's window is not over the settings window";
        EXPECT_TRUE (qztest::WaitForStillPicture (server.Display(), cover.window->id, 10000))
            << "the other program's window never painted";
        return cover.window;
    }

    // The second start hands over and ends, saying so.
    void StartAgain()
    {
        auto* second = session.StartProgram ("WvGamingUI");
        ASSERT_NE (second, nullptr);
        EXPECT_EQ (second->WaitForExit (qztest::ProgramSession::kStartWaitMs).value_or (-1), 0)
            << "the second start ends";
        EXPECT_NE (session.ErrorOutput ("WvGamingUI").find ("Abort second instance create."), std::string::npos)
            << session.ErrorOutput ("WvGamingUI");
    }

    qztest::PrivateXServer server{96};
    qztest::ChildProcess windowManager;
    qztest::ProgramSession session;
    qztest::XTestDriver driver{server.Display()};
    qztest::ChildProcess* program = nullptr;
    qztest::WindowInfo main;
};

class OpenAgain : public OpenAgainE2e, public ::testing::WithParamInterface<std::tuple<Away, Way>>
{
protected:
    // The tray area of the desktop (a panel above the windows) with the tray's icon docked in it.
    void SetUp() override
    {
        OpenAgainE2e::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        qztest::ChildOptions options;
        options.environment = session.Environment();
        options.captureOutput = true;
        ASSERT_TRUE (area.Start ({qztest::BuildFolder() + "/tests/sarvik-test-tray-area"}, options));
        ASSERT_EQ (area.ReadLine (5000), std::optional<std::string> ("ready"));
        ASSERT_TRUE (session.StartLoggedInUser());
        const auto line = area.ReadLine (qztest::ProgramSession::kStartWaitMs);
        ASSERT_TRUE (line.has_value()) << "the tray's icon did not dock";
        int width = 0, height = 0;
        ASSERT_EQ (std::sscanf (line->c_str(), "docked %lu %dx%d", &icon.id, &width, &height), 3) << *line;
        icon.width = width;
        icon.height = height;
    }

    void OpenFromTheTraysMenu()
    {
        const auto trays = session.ProcessesNamed ("WvGamingTray");
        ASSERT_EQ (trays.size(), 1u);
        driver.SetWindow (icon.id);
        driver.Click (icon.width / 2, icon.height / 2, 3);
        std::optional<qztest::WindowInfo> menu;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), trays[0]))
                    if (w.id != icon.id && w.height > 40)
                        menu = w;
                return menu.has_value();
            },
            5000, 20);
        ASSERT_TRUE (menu.has_value()) << "the right click opened no menu";
        driver.Pause (300);
        EXPECT_TRUE (session.Screenshot (*menu, qztest::ScreenshotPath ("open_again_tray_menu.png")));
        // "Open SARVIK Wireless Mouse K5" is the first entry.
        driver.SetWindow (menu->id);
        driver.Click (menu->width / 2, 14);
    }

    void DoubleClickTheTraysIcon()
    {
        driver.SetWindow (icon.id);
        driver.Click (icon.width / 2, icon.height / 2);
        driver.Click (icon.width / 2, icon.height / 2);
    }

    qztest::ChildProcess area;
    qztest::WindowInfo icon;
};

std::string Name (Away away, Way way)
{
    return std::string (away == Away::Minimised ? "Minimised" : "Covered") + (way == Way::TrayMenu ? "_OpenFromTheTray"
                                                                              : way == Way::TrayDoubleClick
                                                                                  ? "_TrayIconDoubleClicked"
                                                                                  : "_StartedAgain");
}
} // namespace

TEST_P (OpenAgain, TheWindowComesBackRestoredActiveAndOnItsPage)
{
    const auto [away, way] = GetParam();
    const auto name = "open_again_" + Name (away, way);
    OpenOnMainSettingsPage();
    ASSERT_FALSE (HasFatalFailure());
    const auto before = Picture();
    EXPECT_TRUE (session.Screenshot (main, qztest::ScreenshotPath (name + "_before.png")));

    std::optional<qztest::WindowInfo> cover;
    if (away == Away::Minimised)
    {
        driver.Click (kMinimiseX, kMinimiseY);
        ASSERT_TRUE (qztest::WaitUntil ([&] { return qztest::WindowState (server.Display(), main.id).iconic; }, 10000))
            << "the minimise button did not minimise the window";
    }
    else
    {
        cover = Cover();
        ASSERT_TRUE (cover.has_value());
    }
    EXPECT_TRUE (session.Screenshot ({qztest::ScreenWindow (server.Display()), 0, 0, 1920, 1080, {}, true},
                                     qztest::ScreenshotPath (name + "_away.png")));

    if (way == Way::TrayMenu)
        OpenFromTheTraysMenu();
    else if (way == Way::TrayDoubleClick)
        DoubleClickTheTraysIcon();
    else
        StartAgain();

    const bool back = qztest::WaitUntil (
        [&]
        {
            const auto state = qztest::WindowState (server.Display(), main.id);
            return !state.iconic && state.active &&
                   (!cover || state.stackIndex > qztest::WindowState (server.Display(), cover->id).stackIndex);
        },
        10000, 50);
    const auto state = qztest::WindowState (server.Display(), main.id);
    EXPECT_TRUE (back) << "minimised " << state.iconic << ", active " << state.active << ", stacked at "
                       << state.stackIndex;
    EXPECT_TRUE (program->IsRunning());
    EXPECT_EQ (session.ProcessesNamed ("WvGamingUI").size(), 1u) << "one settings program";

    PointerOffTheWindow();
    std::vector<std::uint32_t> after;
    qztest::WaitUntil (
        [&]
        {
            after = Picture();
            return qztest::ChangedShare (before, after) < 0.01;
        },
        5000, 100);
    EXPECT_LT (qztest::ChangedShare (before, after), 0.01) << "the window shows another page than before";
    EXPECT_TRUE (session.Screenshot ({qztest::ScreenWindow (server.Display()), 0, 0, 1920, 1080, {}, true},
                                     qztest::ScreenshotPath (name + "_back.png")));
}

INSTANTIATE_TEST_SUITE_P (UnderAWindowManager, OpenAgain,
                          ::testing::Combine (::testing::Values (Away::Minimised, Away::Covered),
                                              ::testing::Values (Way::TrayMenu, Way::TrayDoubleClick,
                                                                 Way::SecondStart)),
                          [] (const auto& info) { return Name (std::get<0> (info.param), std::get<1> (info.param)); });

namespace
{
class OpenAgainWithABox : public OpenAgainE2e, public ::testing::WithParamInterface<bool>
{
protected:
    bool WithWindowManager() const override { return GetParam(); }
};
} // namespace

// The restore question is open over the window when another program's window covers both (under
// a window manager the box, kept above, stays visible): started again, the program brings its
// window back with the question on top of it, and the keyboard reaches the question.
TEST_P (OpenAgainWithABox, TheOpenBoxComesBackOnTopOfItsWindow)
{
    const std::string suffix = GetParam() ? "_wm" : "";
    ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService (2));
    OpenOnMainSettingsPage();
    ASSERT_FALSE (HasFatalFailure());
    driver.Click (kRestoreX, kRestoreY);
    const auto box = session.ExpectBoxOver (main, program->Pid(), kRestoreTitle,
                                            qztest::ScreenshotPath ("open_again_box_before" + suffix + ".png"), 10000);
    ASSERT_TRUE (box.has_value());
    const auto cover = Cover();
    ASSERT_TRUE (cover.has_value());
    EXPECT_TRUE (session.Screenshot ({qztest::ScreenWindow (server.Display()), 0, 0, 1920, 1080, {}, true},
                                     qztest::ScreenshotPath ("open_again_box_away" + suffix + ".png")));

    StartAgain();
    const bool back = qztest::WaitUntil (
        [&]
        {
            const auto window = qztest::WindowState (server.Display(), main.id);
            const auto question = qztest::WindowState (server.Display(), box->id);
            const auto other = qztest::WindowState (server.Display(), cover->id);
            return window.stackIndex > other.stackIndex && question.stackIndex > window.stackIndex &&
                   (!GetParam() || question.active);
        },
        10000, 50);
    EXPECT_TRUE (back) << "window, question and the other program's window stacked "
                       << qztest::WindowState (server.Display(), main.id).stackIndex << ", "
                       << qztest::WindowState (server.Display(), box->id).stackIndex << ", "
                       << qztest::WindowState (server.Display(), cover->id).stackIndex;
    EXPECT_TRUE (session
                     .ExpectBoxOver (main, program->Pid(), kRestoreTitle,
                                     qztest::ScreenshotPath ("open_again_box_back" + suffix + ".png"), 5000)
                     .has_value());

    // The question has the keyboard: Escape answers it (Cancel), and the window stays.
    driver.Key ("Escape");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), kRestoreTitle, 5000));
    EXPECT_TRUE (program->IsRunning());
}

INSTANTIATE_TEST_SUITE_P (WithAndWithoutAWindowManager, OpenAgainWithABox, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "UnderAWindowManager" : "Bare"; });
