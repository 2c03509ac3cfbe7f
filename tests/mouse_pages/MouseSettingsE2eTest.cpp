// The mouse settings page of the real settings program on the virtual mouse: a common function
// dragged onto a button of the picture, a DPI stage, a DPI level and the report rate set with
// the pointer and the keyboard; the mouse keeps them, and the page shows them again after the
// program and the mouse restart.
#include "PointerLook.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr int kStartMs = 30000;
constexpr int kDeviceMs = 5000;
constexpr int kHomeWidth = 1920; // the window's own width before scaling

// Places in the window's own units: the home page, the performance page at (148, 129) in it, the
// mouse picture at (696, 230) in the page.
struct Point
{
    int x, y;
};
constexpr Point kMouseSettingsTab{1280, 838};
constexpr Point kFirstRow{398, 386};      // first common function
constexpr Point kForwardButton{944, 584}; // hotspot on the picture
constexpr Point kRate500{420, 771};
constexpr Point kSecondStage{303, 882}; // its tick on the track
constexpr Point kFifthStage{582, 882};
constexpr Point kThirdLevel{396, 910};  // the value under the third tick
constexpr Point kFourthLevel{489, 910}; // the value under the fourth tick
constexpr Point kRest{900, 20};         // title bar: hovers nothing
constexpr Point kColumnRule{628, 529};  // the page's column separator
constexpr std::uint32_t kColumnRuleColour = 0xFF003345;
constexpr int kRepaintMs = 500; // a window that repaints within this is alive for the user

struct Area
{
    const char* name;
    int x, y, width, height;
};
// What the user set, as the page shows it.
constexpr Area kShownAreas[] = {
    {"DPI", 185, 847, 424, 76},
    {"report rate", 185, 759, 440, 24},
    {"Forward button", 844, 566, 200, 36},
};

// The lines of the virtual mouse's state file that hold what the test sets.
struct MouseLines
{
    std::string dpi, rate, forward;
    bool operator== (const MouseLines& o) const { return dpi == o.dpi && rate == o.rate && forward == o.forward; }
    bool operator!= (const MouseLines& o) const { return !(*this == o); }
};

std::string LineStarting (const std::string& text, const std::string& prefix)
{
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        if (line.rfind (prefix, 0) == 0)
            return line;
    return {};
}

std::ostream& operator<< (std::ostream& out, const MouseLines& l)
{
    return out << '[' << l.dpi << " | " << l.rate << " | " << l.forward << ']';
}

class MouseSettingsE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE (server.Display().empty());
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        ASSERT_TRUE (session.StartVirtualMouse());
        // The shipped common functions with "DPI increase" in place of the first one, "Copy".
        auto functions = qztest::ReadTextFile (session.ProgramFolder() + "/default_mouse.json");
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"\"Name\": \"Copy\"", "\"Name\": \"DPI increase\""},
              {"\"PredefinedMacroID\": 25", "\"PredefinedMacroID\": 5"}})
        {
            const auto at = functions.find (from);
            ASSERT_NE (at, std::string::npos) << from;
            functions.replace (at, from.size(), to);
        }
        ASSERT_TRUE (session.WriteDataFile ("mouse.json", functions));
        ASSERT_TRUE (session.StartLoggedInUser());
    }

    void TearDown() override { session.StopAll(); }

    MouseLines Lines() const
    {
        const auto text = qztest::ReadTextFile (session.Root() + "/virtual-mouse.txt");
        return {LineStarting (text, "dpi "), LineStarting (text, "rate "), LineStarting (text, "button 4 ")};
    }

    bool WaitForLines (const std::function<bool (const MouseLines&)>& done) const
    {
        return qztest::WaitUntil ([&] { return done (Lines()); }, kDeviceMs, 20);
    }

    // Starts the program, opens "Mouse Settings" and waits until the page shows.
    bool StartOnMouseSettings()
    {
        const auto shown = session.StartToWindow ("WvGamingUI");
        program = shown.program;
        if (!shown.window)
            return false;
        window = *shown.window;
        driver.SetWindow (window.id, Scale());
        // A click that arrives before the window takes input is lost: the tab is clicked again.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            driver.Click (kMouseSettingsTab.x, kMouseSettingsTab.y);
            driver.Move (kRest.x, kRest.y);
            if (qztest::WaitUntil ([&] { return Pixel (kColumnRule) == kColumnRuleColour; }, kDeviceMs / 2, 20))
                return true;
        }
        Screenshot ("page_not_shown");
        return false;
    }

    double Scale() const { return window.width / double (kHomeWidth); }
    int ScreenUnits (int windowUnits) const { return int (std::lround (windowUnits * Scale())); }

    std::vector<std::uint32_t> Grab (int& width, int& height) const
    {
        return qztest::GrabWindowPixels (server.Display(), window.id, width, height);
    }

    std::uint32_t Pixel (Point p) const
    {
        int w = 0, h = 0;
        const auto pixels = Grab (w, h);
        const int x = ScreenUnits (p.x), y = ScreenUnits (p.y);
        return x < w && y < h ? pixels[size_t (y * w + x)] : 0;
    }

    // The shown areas' pixels, one vector per area.
    std::vector<std::vector<std::uint32_t>> Crops() const
    {
        int w = 0, h = 0;
        const auto pixels = Grab (w, h);
        std::vector<std::vector<std::uint32_t>> crops;
        for (const auto& a : kShownAreas)
            crops.push_back (qztest::CropInUnits (pixels, w, h, Scale(), a.x, a.y, a.width, a.height));
        return crops;
    }

    // Colours that really differ: repaints of part of the window blend the translucent page over
    // its background with rounding that differs by a step or two.
    static bool Differ (std::uint32_t a, std::uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs (int ((a >> shift) & 0xFF) - int ((b >> shift) & 0xFF)) > 16)
                return true;
        return false;
    }

    // Pixels of `a` with no like pixel at or next to their place in `b`: at a fractional scale a
    // partial repaint may also place an edge one pixel off.
    static std::vector<int> Unmatched (const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                       int width)
    {
        std::vector<int> places;
        const int height = width > 0 ? int (a.size()) / width : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy)
                    for (int dx = -1; dx <= 1 && !matched; ++dx)
                    {
                        const int u = x + dx, v = y + dy;
                        matched = u >= 0 && u < width && v >= 0 && v < height &&
                                  !Differ (a[size_t (y * width + x)], b[size_t (v * width + u)]);
                    }
                if (!matched)
                    places.push_back (y * width + x);
            }
        return places;
    }

    // Per area: empty when it looks as expected, else how many pixels differ and where.
    std::vector<std::string> Differences (const std::vector<std::vector<std::uint32_t>>& expected) const
    {
        const auto now = Crops();
        std::vector<std::string> found;
        for (size_t i = 0; i < now.size(); ++i)
        {
            const auto& a = kShownAreas[i];
            const int width = ScreenUnits (a.x + a.width) - ScreenUnits (a.x);
            std::ostringstream out;
            if (now[i].size() != expected[i].size())
                out << a.name << ": not on the window";
            else
            {
                auto places = Unmatched (now[i], expected[i], width);
                const auto back = Unmatched (expected[i], now[i], width);
                places.insert (places.end(), back.begin(), back.end());
                if (!places.empty())
                {
                    const auto [low, high] = std::minmax_element (places.begin(), places.end());
                    out << a.name << ": " << places.size() << " pixels, rows " << *low / width << " to "
                        << *high / width;
                }
            }
            found.push_back (out.str());
        }
        return found;
    }

    static std::string Joined (const std::vector<std::string>& parts)
    {
        std::string all;
        for (const auto& p : parts)
            if (!p.empty())
                all += p + "; ";
        return all;
    }

    // Polls until the shown areas look as expected; what still differs when they do not.
    std::string WaitForCrops (const std::vector<std::vector<std::uint32_t>>& expected) const
    {
        std::string left;
        qztest::WaitUntil (
            [&]
            {
                left = Joined (Differences (expected));
                return left.empty();
            },
            kDeviceMs, 50);
        return left;
    }

    // The page's waiting note, under the controls.
    std::vector<std::uint32_t> Note() const
    {
        constexpr Area kNote{"note", 185, 962, 260, 28};
        int w = 0, h = 0;
        const auto pixels = Grab (w, h);
        return qztest::CropInUnits (pixels, w, h, Scale(), kNote.x, kNote.y, kNote.width, kNote.height);
    }

    pid_t MousePid() const
    {
        const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
        return mice.size() == 1 ? mice.front() : -1;
    }

    void Screenshot (const std::string& name) const
    {
        EXPECT_TRUE (session.Screenshot (window, qztest::ScreenshotPath ("mouse_settings_e2e_" + name + ".png")));
    }

    std::string Logs() const { return session.Log ("WvGamingUI") + session.ErrorOutput ("WvGamingUI"); }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::XTestDriver driver{server.Display()};
    qztest::ChildProcess* program = nullptr;
    qztest::WindowInfo window;
};
} // namespace

TEST_F (MouseSettingsE2e, WhatTheUserSetsReachesTheMouseAndShowsAfterRestarts)
{
    ASSERT_TRUE (driver.IsOpen());
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    const auto untouched = Crops();
    const auto factory = Lines();
    Screenshot ("untouched");

    // "DPI increase" (the first common function) onto the Forward button. Under load a fast
    // synthetic drag is now and then not taken up as a drag (about one run in five on a busy
    // machine, the page fully shown); dropping the same function again is the same assignment.
    bool assigned = false;
    for (int attempt = 0; attempt < 3 && !assigned; ++attempt)
    {
        driver.Drag (kFirstRow.x, kFirstRow.y, kForwardButton.x, kForwardButton.y, 12);
        assigned = WaitForLines ([] (const MouseLines& l) { return l.forward == "button 4 66 0 0 6 0 0 0"; });
    }
    EXPECT_TRUE (assigned) << Lines() << Logs();

    driver.Click (kRate500.x, kRate500.y);
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.rate == "rate 2"; })) << Lines();

    driver.Click (kFifthStage.x, kFifthStage.y);
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.dpi.rfind ("dpi 4 ", 0) == 0; })) << Lines();

    driver.Click (kFourthLevel.x, kFourthLevel.y);
    driver.Pause (200);
    driver.Type ("2400\n");
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.dpi == "dpi 4 4 8 16 24 64"; })) << Lines();

    driver.Move (kRest.x, kRest.y);
    driver.Pause (300);
    const auto set = Lines();
    const auto shown = Crops();
    Screenshot ("set");
    const auto changes = Differences (untouched);
    for (size_t i = 0; i < changes.size(); ++i)
        EXPECT_FALSE (changes[i].empty()) << kShownAreas[i].name << " shows no change";
    EXPECT_NE (set, factory);

    // The program and the mouse restart: the mouse kept everything, the page reads it back.
    EXPECT_EQ (session.RunProgram ("WvGamingUI", {"--close"}, 20000).exitCode, 0);
    EXPECT_EQ (program->WaitForExit (5000).value_or (-1), 0);
    ASSERT_TRUE (session.StartVirtualMouse());
    EXPECT_EQ (Lines(), set);
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    EXPECT_EQ (WaitForCrops (shown), "") << "after the program and the mouse restarted";
    EXPECT_NE (session.ReadDataFile ("mouse.json").find ("\"DPI increase\""), std::string::npos)
        << "the common functions are kept";
    Screenshot ("restarted");

    // Only the mouse restarts under the open page: its removal shows, then its return.
    session.StopVirtualMouse();
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !Joined (Differences (shown)).empty(); }, kDeviceMs, 50))
        << "removal not shown";
    Screenshot ("mouse_away");
    ASSERT_TRUE (session.StartVirtualMouse());
    EXPECT_EQ (Lines(), set);
    EXPECT_EQ (WaitForCrops (shown), "") << "after the mouse restarted";
    Screenshot ("mouse_restarted");
    EXPECT_EQ (Lines(), set);
}

// A mouse that holds its DPI levels out of order: the page shows them in order, a value typed
// into a stage is what the mouse then runs at that stage, and a field emptied by typing letters
// over its selected text writes nothing.
TEST_F (MouseSettingsE2e, TypedLevelIsWhatTheMouseRunsAndLettersWriteNothing)
{
    ASSERT_TRUE (driver.IsOpen());
    session.StopVirtualMouse();
    ASSERT_TRUE (session.StartVirtualMouse ("[cable]\ndpi 2 50 40 30 20 10\n"));
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    ASSERT_EQ (Lines().dpi, "dpi 2 50 40 30 20 10");
    driver.Pause (300);
    Screenshot ("unordered_levels");
    EXPECT_NE (Logs().find ("DPI levels 50 40 30 20 10 from the mouse are out of order"), std::string::npos) << Logs();

    driver.Click (kThirdLevel.x, kThirdLevel.y);
    driver.Pause (200);
    driver.Type ("3500\n");
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.dpi == "dpi 2 10 20 35 40 50"; })) << Lines();

    driver.Click (kThirdLevel.x, kThirdLevel.y);
    driver.Pause (200);
    driver.KeyDown ("Control_L");
    driver.Key ("a");
    driver.KeyUp ("Control_L");
    driver.Type ("abc\n");
    driver.Move (kRest.x, kRest.y);
    driver.Pause (1000); // a period: nothing comes of refused letters, a change would be sent within it
    EXPECT_EQ (Lines().dpi, "dpi 2 10 20 35 40 50");
    Screenshot ("letters_typed");
}

// The virtual mouse stopped (as a mouse on a bad link): the window keeps painting and says that
// it waits, the user is told that the rate was not changed, and once the mouse runs again (and
// runs the queued command) the page shows the rate the mouse then runs.
TEST_F (MouseSettingsE2e, AStalledMouseNeverFreezesTheWindowAndThePageEndsOnWhatTheMouseRuns)
{
    ASSERT_TRUE (driver.IsOpen());
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    const auto untouched = Crops();
    const auto factory = Lines();
    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    ASSERT_EQ (mice.size(), 1u);
    const pid_t mousePid = mice.front();
    // The note under the controls shows while the mouse is silent: the window repaints.
    const auto untouchedNote = Note();
    ASSERT_EQ (::kill (mousePid, SIGSTOP), 0);

    driver.Click (kRate500.x, kRate500.y);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return Note() != untouchedNote; }, kRepaintMs, 10))
        << "no repaint within " << kRepaintMs << " ms while the mouse is stopped";
    Screenshot ("stalled_waiting");

    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        { return Logs().find ("The mouse did not answer. If it changes the report rate later, the page shows it once the mouse answers again.") != std::string::npos; },
        kStartMs, 100))
        << Logs();
    driver.Pause (300);
    // The program's box says so, in front of the window and seen in its picture.
    EXPECT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse Settings",
                                        qztest::ScreenshotPath ("mouse_settings_e2e_stalled_told.png"), kStartMs));
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Mouse Settings", kStartMs));
    driver.Pause (300);
    EXPECT_EQ (Lines(), factory) << "nothing reached the stopped mouse";

    ASSERT_EQ (::kill (mousePid, SIGCONT), 0);
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.rate == "rate 2"; })) << Lines();
    // The page reads the mouse back once it answers, and shows the rate it runs.
    driver.Move (kRest.x, kRest.y);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !Differences (untouched)[1].empty(); }, kStartMs, 100))
        << "the page still shows the old rate";
    Screenshot ("stalled_read_back");
}

// The mouse's defaults restored while the virtual mouse is stopped (a wait of several seconds):
// within a second of the answer to the question the pointer is the busy pointer, where the click
// left it and anywhere else over the window, and it is the plain pointer again once the box says
// that the mouse did not answer.
TEST_F (MouseSettingsE2e, AWaitOnAStoppedMouseShowsTheBusyPointerUntilTheBoxTellsOfIt)
{
    constexpr Point kRestore{535, 976};
    ASSERT_TRUE (driver.IsOpen());
    const auto busy = qztest::BusyPointer (server.Display());
    ASSERT_TRUE (busy.Readable());
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    const auto plain = qztest::ShownPointer (server.Display()); // over the title bar
    ASSERT_NE (plain, busy);
    const pid_t mousePid = MousePid();
    ASSERT_GT (mousePid, 0);
    ASSERT_EQ (::kill (mousePid, SIGSTOP), 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill (pid, SIGCONT); }
    } resume{mousePid};

    driver.Click (kRestore.x, kRestore.y);
    ASSERT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse Settings",
                                        qztest::ScreenshotPath ("mouse_settings_e2e_busy_question.png"), kStartMs));
    driver.Key ("Return"); // OK: the page asks the stopped mouse
    EXPECT_TRUE (qztest::WaitUntil ([&] { return qztest::ShownPointer (server.Display()) == busy; }, 1000, 10))
        << "no busy pointer within 1 s of the answer";
    driver.Move (kRest.x, kRest.y);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return qztest::ShownPointer (server.Display()) == busy; }, kRepaintMs, 10))
        << "the title bar shows the plain pointer while the page waits";

    const std::string told =
        "The mouse did not answer. If it restores its defaults later, the page shows it once the mouse answers again.";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return Logs().find (told) != std::string::npos; }, kStartMs * 3, 100))
        << Logs();
    EXPECT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse Settings",
                                        qztest::ScreenshotPath ("mouse_settings_e2e_busy_told.png"), kStartMs));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return qztest::ShownPointer (server.Display()) == plain; }, kRepaintMs, 10))
        << "the busy pointer outlived the wait";
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Mouse Settings", kStartMs));
}

// A DPI stage chosen while the virtual mouse is stopped: the window paints its waiting note at
// once, the slider goes back to the stage the mouse kept and the user is told; the mouse then
// runs again and runs the queued change late, and the page ends on the stage the mouse runs.
TEST_F (MouseSettingsE2e, ALateDpiChangeEndsWithThePageOnWhatTheMouseRuns)
{
    ASSERT_TRUE (driver.IsOpen());
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    const auto untouched = Crops();
    const auto factory = Lines();
    const auto idleNote = Note();
    // What the page shows for the fifth stage, set while the mouse answers; then back.
    driver.Click (kFifthStage.x, kFifthStage.y);
    driver.Move (kRest.x, kRest.y);
    ASSERT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.dpi.rfind ("dpi 4 ", 0) == 0; })) << Lines();
    driver.Pause (300);
    const auto fifth = Crops();
    driver.Click (kSecondStage.x, kSecondStage.y);
    driver.Move (kRest.x, kRest.y);
    ASSERT_TRUE (WaitForLines ([&] (const MouseLines& l) { return l == factory; })) << Lines();
    ASSERT_EQ (WaitForCrops (untouched), "");

    const pid_t mousePid = MousePid();
    ASSERT_GT (mousePid, 0);
    ASSERT_EQ (::kill (mousePid, SIGSTOP), 0);
    driver.Click (kFifthStage.x, kFifthStage.y);
    driver.Move (kRest.x, kRest.y);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return Note() != idleNote; }, kRepaintMs, 10))
        << "no repaint within " << kRepaintMs << " ms while the mouse is stopped";
    Screenshot ("late_dpi_waiting");
    EXPECT_TRUE (qztest::WaitUntil (
        [&] { return Logs().find ("The mouse did not answer. If it changes the DPI later, the page shows it once the mouse answers again.") != std::string::npos; },
        kStartMs * 2, 100))
        << Logs();
    driver.Pause (300);
    driver.Key ("Return");
    driver.Move (kRest.x, kRest.y);
    EXPECT_EQ (WaitForCrops (untouched), "") << "the slider shows the stage the mouse kept";
    EXPECT_EQ (Lines(), factory) << "nothing reached the stopped mouse";

    ASSERT_EQ (::kill (mousePid, SIGCONT), 0);
    EXPECT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.dpi.rfind ("dpi 4 ", 0) == 0; })) << Lines();
    // Read back once the mouse answers: the page shows the stage the mouse runs.
    std::string left;
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            left = Joined (Differences (fifth));
            return left.empty();
        },
        kStartMs, 100))
        << left;
    Screenshot ("late_dpi_read_back");
}

// "Restore defaults" while the virtual mouse is stopped: the user is told the mouse did not
// answer (not that nothing was restored); the mouse, run again, carries out what it was sent, and
// the page ends on what it then runs: the factory rate and DPI, and the default common functions
// in mouse.json.
TEST_F (MouseSettingsE2e, ARestoreTheMouseCarriesOutLateEndsWithThePageOnWhatTheMouseRuns)
{
    constexpr Point kRestore{535, 976};
    ASSERT_TRUE (driver.IsOpen());
    ASSERT_TRUE (StartOnMouseSettings()) << Logs();
    const auto factoryShown = Crops();
    const auto factory = Lines();
    driver.Click (kRate500.x, kRate500.y);
    driver.Move (kRest.x, kRest.y);
    ASSERT_TRUE (WaitForLines ([] (const MouseLines& l) { return l.rate == "rate 2"; })) << Lines();
    driver.Pause (300);

    const pid_t mousePid = MousePid();
    ASSERT_GT (mousePid, 0);
    ASSERT_EQ (::kill (mousePid, SIGSTOP), 0);
    struct Resume
    {
        pid_t pid;
        ~Resume() { ::kill (pid, SIGCONT); }
    } resume{mousePid};
    const auto idleNote = Note();
    driver.Click (kRestore.x, kRestore.y);
    ASSERT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse Settings",
                                        qztest::ScreenshotPath ("mouse_settings_e2e_restore_question.png"), kStartMs));
    driver.Key ("Return"); // OK
    EXPECT_TRUE (qztest::WaitUntil ([&] { return Note() != idleNote; }, kStartMs, 10)) << "no waiting note";
    const std::string told =
        "The mouse did not answer. If it restores its defaults later, the page shows it once the mouse answers again.";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return Logs().find (told) != std::string::npos; }, kStartMs * 3, 100))
        << Logs();
    driver.Pause (300);
    EXPECT_TRUE (session.ExpectBoxOver (window, program->Pid(), "Mouse Settings",
                                        qztest::ScreenshotPath ("mouse_settings_e2e_restore_told.png"), kStartMs));
    driver.Key ("Return");
    EXPECT_TRUE (qztest::WaitForNoWindowTitled (server.Display(), program->Pid(), "Mouse Settings", kStartMs));
    EXPECT_EQ (Lines().rate, "rate 2") << "nothing reached the stopped mouse";

    ASSERT_EQ (::kill (mousePid, SIGCONT), 0);
    EXPECT_TRUE (WaitForLines ([&] (const MouseLines& l) { return l == factory; })) << Lines();
    driver.Move (kRest.x, kRest.y);
    std::string left;
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            left = Joined (Differences (factoryShown));
            return left.empty();
        },
        kStartMs, 100))
        << "the page does not show what the mouse runs: " << left;
    // The restore ran: the common functions, kept in mouse.json alone, are the defaults again.
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            const auto file = qztest::ReadTextFile (session.DataFolder() + "/mouse.json");
            return file.find ("\"Name\": \"Copy\"") != std::string::npos &&
                   file.find ("DPI increase") == std::string::npos;
        },
        kStartMs, 100))
        << qztest::ReadTextFile (session.DataFolder() + "/mouse.json");
    Screenshot ("restore_read_back");
}
