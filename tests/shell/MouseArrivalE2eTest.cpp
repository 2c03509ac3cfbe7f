// A mouse that becomes known while the settings program runs is shown truly on every page at
// once: switched on at its receiver after the start, found by the program that restarted itself
// after a language change, unplugged and plugged in again with other values. Each page must look
// as it does in a program that knew the same mouse from its start, and the battery bar must show
// the mouse's level (never the full bar of a page that has no mouse).
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kShowMs = 10000; // how long a page may take to show the mouse on a loaded machine
constexpr int kHomeWidth = 1920;

struct Point
{
    int x, y;
};
struct Area
{
    int x, y, width, height;
};

// What the mouse holds, every value unlike a page without a mouse and unlike the factory mouse:
// battery 37 %, stage 4 of levels 600 to 8000 DPI, 250 Hz and static magenta lighting. (The
// firmware version a receiver shows is its own.)
const std::string kHeld = "[receiver]\nbattery 37\ndpi 3 6 12 24 40 80\nrate 1\n"
                          "lighting 0 100 2 0 255 0 255 255 0 255 0 0 0 16 0\n";
// What the mouse held before it was unplugged: the factory mouse at 80 %.
const std::string kBefore = "[receiver]\nbattery 80\n";
constexpr double kHeldBattery = 0.37;

// Window units (1920 wide).
constexpr Point kRest{900, 20}; // the title bar: hovers nothing
constexpr Point kBack{229, 97}; // every page's back button
constexpr Point kLanguageBox{245, 259};
constexpr int kBoxWidth = 500;
constexpr Point kBoxOk{250, 172};
// The battery bar of "Mouse Settings"; its fill is measured, not compared.
constexpr Area kBatteryBar{185, 275, 427, 21};

struct Page
{
    const char* name;
    std::optional<Point> open; // clicked on the home page; none for the home page itself
    bool hasBattery;
};
const Page kPages[] = {
    {"mouse_settings", Point{1280, 838}, true}, {"macro", Point{961, 838}, false}, {"lighting", Point{647, 838}, false},
    {"main_settings", Point{1787, 100}, false}, {"home", std::nullopt, false},
};

using Picture = std::vector<std::uint32_t>;

// Colours that really differ: repaints of part of the window blend the translucent page over its
// background with rounding that differs by a step or two.
bool Differ (std::uint32_t a, std::uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs (int ((a >> shift) & 0xFF) - int ((b >> shift) & 0xFF)) > 16)
            return true;
    return false;
}

enum class Arrival
{
    SwitchedOnLate,  // a receiver whose mouse is switched on after the program started
    LanguageRestart, // the program restarted itself after the user chose another language
    Replugged,       // the mouse's sockets go and come back, with other values
};

struct Row
{
    const char* name;
    Arrival arrival;
};

class MouseArrivalE2e : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (server.Display().empty());
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        ASSERT_TRUE (driver.IsOpen());
    }

    void TearDown() override { session.StopAll(); }

    double Scale() const { return window.width / double (kHomeWidth); }

    Picture Grab() const
    {
        int w = 0, h = 0;
        auto pixels = qztest::GrabWindowPixels (server.Display(), window.id, w, h);
        return w == window.width && h == window.height ? pixels : Picture{};
    }

    // The battery bar's fill, 0 to 1: the right end of its blue, as a fraction of the bar.
    double BatteryFill (const Picture& pixels) const
    {
        const auto bar = qztest::CropInUnits (pixels, window.width, window.height, Scale(), kBatteryBar.x,
                                              kBatteryBar.y, kBatteryBar.width, kBatteryBar.height);
        const int w = int (std::lround ((kBatteryBar.x + kBatteryBar.width) * Scale())) -
                      int (std::lround (kBatteryBar.x * Scale()));
        if (w <= 0 || bar.empty())
            return -1;
        const int h = int (bar.size()) / w;
        int right = -1;
        for (int x = 0; x < w; ++x)
        {
            const auto p = bar[size_t ((h / 2) * w + x)];
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (b > 150 && b > r + 60 && g > 60)
                right = x;
        }
        return (right + 1) / double (w);
    }

    bool InBattery (int index) const
    {
        const int x = index % window.width, y = index / window.width;
        const auto in = [&] (int v, int from, int size)
        { return v >= int (from * Scale()) - 2 && v <= int ((from + size) * Scale()) + 2; };
        return in (x, kBatteryBar.x, kBatteryBar.width) && in (y, kBatteryBar.y, kBatteryBar.height);
    }

    // What differs from the expected picture (the battery bar aside on its page), or "".
    std::string Difference (const Picture& now, const Picture& expected, bool maskBattery) const
    {
        if (now.size() != expected.size() || now.empty())
            return "not the same size";
        const int w = window.width, h = window.height;
        int count = 0, first = -1, last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const int i = y * w + x;
                if (maskBattery && InBattery (i))
                    continue;
                // A pixel with a like one at or next to its place: a partial repaint at a
                // fractional scale may put an edge one pixel off.
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy)
                    for (int dx = -1; dx <= 1 && !matched; ++dx)
                    {
                        const int u = x + dx, v = y + dy;
                        matched = u >= 0 && u < w && v >= 0 && v < h &&
                                  !Differ (now[size_t (i)], expected[size_t (v * w + u)]);
                    }
                if (!matched)
                {
                    ++count;
                    first = first < 0 ? i : first;
                    last = i;
                }
            }
        if (count == 0)
            return {};
        std::ostringstream out;
        out << count << " pixels differ, from " << first % w << "," << first / w << " to " << last % w << ","
            << last / w;
        return out.str();
    }

    // The picture once it has held still for a while: what the page shows once its reads are in.
    // The looks are the point of the wait (a page that is still loading changes between them).
    Picture Settled() const
    {
        Picture last;
        int same = 0;
        qztest::WaitUntil (
            [&]
            {
                auto now = Grab();
                same = !now.empty() && now == last ? same + 1 : 0;
                last = std::move (now);
                return same >= 10;
            },
            qztest::ProgramSession::kStartWaitMs, 100);
        return last;
    }

    void Screenshot (const std::string& name) const
    {
        EXPECT_TRUE (session.Screenshot (window, qztest::ScreenshotPath ("mouse_arrival_e2e_" + name + ".png")));
    }

    bool ScreenShot (const std::string& name) const
    {
        qztest::WindowInfo screen;
        screen.id = qztest::ScreenWindow (server.Display());
        return session.Screenshot (screen, qztest::ScreenshotPath ("mouse_arrival_e2e_" + name + ".png"));
    }

    // Until the program's starts (counted in its log, the reference's first) have each listed
    // the mouse present.
    bool WaitForMouseKnown (int starts) const
    {
        const std::string line = "Listening for mice (1 present)";
        return qztest::WaitUntil (
            [&]
            {
                const auto log = session.Log ("WvGamingUI");
                int n = 0;
                for (auto at = log.find (line); at != std::string::npos; at = log.find (line, at + 1))
                    ++n;
                return n >= starts;
            },
            qztest::ProgramSession::kStartWaitMs, 50);
    }

    std::string Logs() const { return session.Log ("WvGamingUI") + session.ErrorOutput ("WvGamingUI"); }

    bool Started (const qztest::ProgramSession::ShownProgram& shown)
    {
        program = shown.program;
        if (!shown.window)
            return false;
        programPid = shown.windowPid;
        window = *shown.window;
        qztest::WaitForStillPicture (server.Display(), window.id, qztest::ProgramSession::kStartWaitMs);
        window = qztest::WindowNow (server.Display(), programPid, window.id).value_or (window);
        driver.SetWindow (window.id, Scale());
        return true;
    }

    // Clicks a page open from the home page, until the window shows something else than `home`
    // (a click before the window takes input is lost).
    bool Open (const Page& page, const Picture& home)
    {
        if (!page.open)
            return true;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            driver.Click (page.open->x, page.open->y);
            driver.Move (kRest.x, kRest.y);
            if (qztest::WaitUntil ([&] { return !Difference (Grab(), home, false).empty(); }, kShowMs / 2, 50))
                return true;
        }
        return false;
    }

    bool BackHome (const Picture& home)
    {
        driver.Click (kBack.x, kBack.y);
        driver.Move (kRest.x, kRest.y);
        return qztest::WaitUntil ([&] { return Difference (Grab(), home, false).empty(); }, kShowMs, 50);
    }

    // A program that knew the mouse from its start: every page as it shows it.
    void TakeReference()
    {
        ASSERT_TRUE (Started (session.StartToWindow ("WvGamingUI"))) << Logs();
        ASSERT_TRUE (WaitForMouseKnown (1)) << Logs();
        const auto home = Settled();
        for (const auto& page : kPages)
        {
            ASSERT_TRUE (Open (page, home)) << page.name;
            reference[page.name] = Settled();
            Screenshot (std::string ("reference_") + page.name);
            if (page.hasBattery)
            {
                EXPECT_NEAR (BatteryFill (reference[page.name]), kHeldBattery, 0.03) << "the reference's battery";
            }
            if (page.open)
            {
                ASSERT_TRUE (BackHome (home)) << page.name;
            }
        }
        ASSERT_EQ (session.RunProgram ("WvGamingUI", {"--close"}, 20000).exitCode, 0);
        ASSERT_TRUE (session.WaitForProcess ("WvGamingUI", false, qztest::ProgramSession::kStartWaitMs));
    }

    // The page as shown now against the reference, waited for (bounded); what still differs.
    std::string WaitForPage (const Page& page) const
    {
        std::string left;
        qztest::WaitUntil (
            [&]
            {
                const auto now = Grab();
                left = Difference (now, reference.at (page.name), page.hasBattery);
                if (left.empty() && page.hasBattery)
                {
                    const auto fill = BatteryFill (now);
                    if (std::abs (fill - kHeldBattery) > 0.03)
                        left = "the battery bar shows " + std::to_string (fill);
                }
                return left.empty();
            },
            kShowMs, 100);
        return left;
    }

    // Every page, opened from the home page like a person, against the reference.
    void CheckEveryPage (const std::string& row)
    {
        const auto home = reference.at ("home");
        ASSERT_TRUE (qztest::WaitUntil ([&] { return Difference (Grab(), home, false).empty(); }, kShowMs, 100))
            << "the home page: " << Difference (Grab(), home, false);
        for (const auto& page : kPages)
        {
            ASSERT_TRUE (Open (page, home)) << page.name;
            EXPECT_EQ (WaitForPage (page), "") << row << ": " << page.name << "\n" << Logs();
            Screenshot (row + "_" + page.name);
            if (page.open)
            {
                ASSERT_TRUE (BackHome (home)) << page.name;
            }
        }
    }

    pid_t MousePid() const
    {
        const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
        return mice.size() == 1 ? mice.front() : -1;
    }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session{qztest::SessionIsolation::Full, qztest::SessionNetwork::None};
    qztest::XTestDriver driver{server.Display()};
    qztest::ChildProcess* program = nullptr;
    pid_t programPid = 0;
    qztest::WindowInfo window;
    std::map<std::string, Picture> reference;
};
} // namespace

TEST_P (MouseArrivalE2e, EveryPageShowsTheMouseOnceItIsKnown)
{
    const auto row = GetParam();
    ASSERT_TRUE (session.StartVirtualMouse (kHeld, "receiver"));
    ASSERT_TRUE (session.StartLoggedInUser());
    if (row.arrival == Arrival::LanguageRestart)
    {
        // The reference in the language the program restarts in ("Russian", id 3).
        auto defaults = qztest::ReadTextFile (session.ProgramFolder() + "/default_mouse.json");
        const auto at = defaults.find ("\"Language\": 0");
        ASSERT_NE (at, std::string::npos);
        ASSERT_TRUE (session.WriteDataFile ("mouse.json", defaults.replace (at, 13, "\"Language\": 3")));
    }
    TakeReference();
    if (HasFatalFailure())
        return;

    switch (row.arrival)
    {
        case Arrival::SwitchedOnLate:
        {
            ASSERT_TRUE (session.StartVirtualMouse (kHeld, "receiver", {"--mouse-off"}));
            ASSERT_TRUE (Started (session.StartToWindow ("WvGamingUI"))) << Logs();
            // The pages are built without the mouse (the receiver answers only its link).
            ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "Listening for mice (0 present)")) << Logs();
            const pid_t mouse = MousePid();
            ASSERT_GT (mouse, 0);
            ASSERT_EQ (::kill (mouse, SIGUSR1), 0);
            break;
        }
        case Arrival::LanguageRestart:
        {
            auto file = session.ReadDataFile ("mouse.json");
            const auto at = file.find ("\"Language\": 3");
            ASSERT_NE (at, std::string::npos) << file;
            file.replace (at, 13, "\"Language\": 1");
            ASSERT_TRUE (session.WriteDataFile ("mouse.json", file));
            ASSERT_TRUE (Started (session.StartToWindow ("WvGamingUI"))) << Logs();
            ASSERT_TRUE (WaitForMouseKnown (2)) << Logs();
            const auto home = Settled();
            ASSERT_TRUE (Open (kPages[3], home));
            driver.Click (kLanguageBox.x, kLanguageBox.y);
            std::optional<qztest::WindowInfo> menu;
            ASSERT_TRUE (qztest::WaitUntil (
                [&]
                {
                    for (const auto& w : qztest::WindowsOfProcess (server.Display(), programPid))
                        if (w.id != window.id)
                            menu = w;
                    return menu.has_value();
                },
                kShowMs))
                << "the drop-down's menu";
            // A menu takes its clicks once it stands drawn.
            ASSERT_TRUE (qztest::WaitForStillPicture (server.Display(), menu->id, kShowMs));
            // "Russian", the middle one of its three rows: pointed at, taken with Return.
            driver.SetWindow (menu->id, 1.0);
            driver.Move (menu->width / 2, menu->height / 2);
            driver.Pause (100); // a hand's pace: the menu follows the pointer on its next poll
            driver.Key ("Return");
            std::optional<qztest::WindowInfo> notice;
            ASSERT_TRUE (qztest::WaitUntil (
                [&]
                {
                    for (const auto& w : qztest::WindowsOfProcess (server.Display(), programPid))
                        if (w.id != window.id && w.width > 400)
                            notice = w;
                    return notice.has_value();
                },
                kShowMs))
                << "the language notice" << (ScreenShot ("language_no_notice"), "\n") << Logs()
                << session.ReadDataFile ("mouse.json").substr (0, 200);
            Screenshot ("language_notice");
            driver.SetWindow (notice->id, double (notice->width) / kBoxWidth);
            driver.Click (kBoxOk.x, kBoxOk.y);
            ASSERT_TRUE (program->WaitForExit (qztest::ProgramSession::kStartWaitMs).has_value()) << Logs();
            // The launcher starts the program again, on the main settings page.
            std::vector<pid_t> again;
            ASSERT_TRUE (qztest::WaitUntil ([&] { return !(again = session.ProcessesNamed ("WvGamingUI")).empty(); },
                                            qztest::ProgramSession::kStartWaitMs));
            const auto shown = qztest::WaitForWindow (server.Display(), session.InnerPid (again.front()),
                                                      qztest::ProgramSession::kStartWaitMs);
            ASSERT_TRUE (shown.has_value()) << Logs();
            qztest::ProgramSession::ShownProgram restarted;
            restarted.window = shown;
            restarted.windowPid = session.InnerPid (again.front());
            ASSERT_TRUE (Started (restarted));
            // It opens on the main settings page: back to the home page first.
            ASSERT_TRUE (qztest::WaitUntil (
                [&] { return Difference (Grab(), reference.at ("main_settings"), false).empty(); }, kShowMs, 100))
                << "the main settings page after the restart: "
                << Difference (Grab(), reference.at ("main_settings"), false);
            Screenshot ("restarted_main_settings");
            driver.Click (kBack.x, kBack.y);
            driver.Move (kRest.x, kRest.y);
            break;
        }
        case Arrival::Replugged:
        {
            ASSERT_TRUE (session.StartVirtualMouse (kBefore, "receiver"));
            ASSERT_TRUE (Started (session.StartToWindow ("WvGamingUI"))) << Logs();
            // The pages show the mouse before it goes.
            ASSERT_TRUE (WaitForMouseKnown (2)) << Logs();
            Settled();
            session.StopVirtualMouse();
            ASSERT_TRUE (session.StartVirtualMouse (kHeld, "receiver"));
            break;
        }
    }
    CheckEveryPage (row.name);
}

INSTANTIATE_TEST_SUITE_P (Arrivals, MouseArrivalE2e,
                          ::testing::Values (Row{"switched_on_late", Arrival::SwitchedOnLate},
                                             Row{"language_restart", Arrival::LanguageRestart},
                                             Row{"replugged", Arrival::Replugged}),
                          [] (const ::testing::TestParamInfo<Row>& info) { return std::string (info.param.name); });
