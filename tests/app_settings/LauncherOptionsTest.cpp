/*
 * Tests the launcher's option parsing and its RunLauncher dispatch without touching the system.
 * FakeSystem hands RunLauncher a LauncherServices whose callbacks record sleeps, started programs,
 * opened files and polled process ids, and return set values for the screen DPI and the touchpad.
 * Run joins the arguments into one text and passes both forms, so each case exercises both the
 * list-based and the text-based option checks. The parsing tests pin down the rules each helper
 * follows for letter case, quoting, separators and integer clamping.
 */
#include "LauncherOptions.h"
#include "Launcher.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>

using namespace zov::tevvo;

TEST (LauncherOptions, OptionValue)
{
    struct Case
    {
        std::string text;
        const char* option;
        char separator;
        const char* value;
    };
    // The option name is matched with exact case, and the value starts after the first "=" that
    // follows it. A quoted value runs to the closing quote or to the end. An unquoted value stops
    // at the separator, and a '\0' separator takes the rest of the text, spaces included. For
    // --launch-ui, that first "=" belongs to --x, so the value is 1.
    const Case cases[] = {
        {"Tevvo --launch-ui --delay=3000 --launch-main-setting", "--delay", ' ', "3000"},
        {"Tevvo --delay=\"250\" --launch-ui", "--delay", ' ', "250"},
        {"Tevvo --delay=\"25 0\"x", "--delay", ' ', "25 0"},
        {"Tevvo --delay=\"12", "--delay", ' ', "12"}, // no closing quote: to the end
        {"Tevvo --delay 100", "--delay", ' ', ""},
        {"Tevvo --delay", "--delay", ' ', ""},
        {"Tevvo --delay=", "--delay", ' ', ""},
        {"Tevvo --DELAY=100", "--delay", ' ', ""},                    // letter case matters here
        {"Tevvo --launch-ui --x=1 --delay", "--launch-ui", ' ', "1"}, // first "=" after the name
        {"--file-path=/home/a b/clip one.mp4", "--file-path", '\0', "/home/a b/clip one.mp4"},
        {"--file-path=", "--file-path", '\0', ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (getOptionValue (c.text, c.option, c.separator), c.value) << c.text;
}

TEST (LauncherOptions, IntegerValueAndPresence)
{
    struct Case
    {
        const char* text;
        int value;
    };
    // Leading whitespace and a sign are skipped, and reading stops at the first non-digit. No
    // digits, or no value, gives 0. Values beyond int are clamped to INT_MAX or INT_MIN.
    const Case cases[] = {
        {"--delay=100", 100},
        {"--delay=\t42x", 42},
        {"--delay=+7", 7},
        {"--delay=-250", -250},
        {"--delay=abc", 0},
        {"--delay", 0},
        {"--delay=99999999999", INT_MAX},
        {"--delay=-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ (getOptionIntValue (c.text, "--delay"), c.value) << c.text;

    // isOptionPresent matches the option as a case-ignoring substring of any argument, the program
    // path included. So x--dpix counts, -dpi does not, and an empty list never matches.
    EXPECT_TRUE (isOptionPresent ({"Tevvo", "--DPI"}, "--dpi"));
    EXPECT_TRUE (isOptionPresent ({"Tevvo", "x--dpix"}, "--dpi"));
    EXPECT_TRUE (isOptionPresent ({"/opt/--dpi/Tevvo"}, "--dpi")); // the program path counts too
    EXPECT_FALSE (isOptionPresent ({"Tevvo", "-dpi"}, "--dpi"));
    EXPECT_FALSE (isOptionPresent ({}, "--dpi"));

    // hasOptionText, unlike isOptionPresent, matches letter case exactly.
    EXPECT_TRUE (hasOptionText ("a --launch-main-setting", "--launch-main-setting"));
    EXPECT_FALSE (hasOptionText ("a --LAUNCH-MAIN-SETTING", "--launch-main-setting"));
}

namespace
{
// Stands in for the system services. The fields record what the launcher asked for and set what
// the services return.
struct FakeSystem
{
    std::vector<int> sleeps;
    std::vector<std::vector<std::string>> started;
    std::vector<std::string> opened;
    bool startSucceeds = true;
    int dpi = 96;
    bool touchpad = false;
    int oldInstanceChecks = 0; // how many checks still find the old settings program (-1: for ever)
    std::vector<unsigned long> waitedFor;
    std::ostringstream output;

    LauncherServices Services()
    {
        LauncherServices s;
        s.sleep = [this] (int ms) { sleeps.push_back (ms); };
        s.screenDpi = [this] { return dpi; };
        s.isPrecisionTouchpadEnabled = [this] { return touchpad; };
        s.startDetached = [this] (const std::string& program, const std::vector<std::string>& args)
        {
            std::vector<std::string> line{program};
            line.insert (line.end(), args.begin(), args.end());
            started.push_back (line);
            return startSucceeds;
        };
        s.openWithDefaultApp = [this] (const std::string& path) { opened.push_back (path); };
        // Only paths containing "missing" are reported absent, so a case can name a file that does
        // not exist.
        s.pathExists = [] (const std::string& path) { return path.find ("missing") == std::string::npos; };
        // Each call records the pid. With oldInstanceChecks at 3, the first three calls answer
        // running and the fourth answers gone; -1 never counts down, so every call answers
        // running.
        s.processRunning = [this] (unsigned long pid)
        {
            waitedFor.push_back (pid);
            if (oldInstanceChecks == 0)
                return false;
            if (oldInstanceChecks > 0)
                --oldInstanceChecks;
            return true;
        };
        s.settingsProgramPath = "/opt/sarvik/WvGamingUI";
        // With a limit of 255, a DPI above it exits with 255 while the full value still goes to
        // output.
        s.exitCodeLimit = 255;
        s.dpiOutput = &output;
        return s;
    }

    int Run (const std::vector<std::string>& args) { return RunLauncher (args, JoinArguments (args), Services()); }
};
} // namespace

TEST (Launcher, NoOptionDoesNothing)
{
    // With no recognised option, nothing is started, slept or printed, and the result is 0.
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"Tevvo"}, {"Tevvo", "--other"}})
    {
        FakeSystem system;
        EXPECT_EQ (system.Run (args), 0);
        EXPECT_TRUE (system.started.empty());
        EXPECT_TRUE (system.sleeps.empty());
        EXPECT_TRUE (system.output.str().empty());
    }
}

TEST (Launcher, DpiIsTheExitCodeAndIsPrinted)
{
    struct Case
    {
        std::vector<std::string> args;
        int dpi;
        int exitCode;
        const char* printed;
    };
    // A DPI of 0, meaning no screen, passes through as exit code 0. In the last case the option is
    // glued to the program path and nothing happens, so dispatch looks only at the arguments after
    // the path, unlike isOptionPresent.
    const Case cases[] = {
        {{"Tevvo", "--dpi"}, 144, 144, "144\n"},
        {{"Tevvo", "--dpi", "--launch-ui"}, 96, 96, "96\n"}, // only the first option runs
        {{"Tevvo", "--DPI"}, 120, 120, "120\n"},
        {{"Tevvo", "--dpi"}, 384, 255, "384\n"}, // beyond 8 bits: read the printed value
        {{"Tevvo", "--dpi"}, 0, 0, "0\n"},       // no screen
        {{"Tevvo--dpi"}, 144, 0, ""},            // no argument after the program path
    };
    for (const auto& c : cases)
    {
        FakeSystem system;
        system.dpi = c.dpi;
        EXPECT_EQ (system.Run (c.args), c.exitCode) << JoinArguments (c.args);
        EXPECT_EQ (system.output.str(), c.printed) << JoinArguments (c.args);
        EXPECT_TRUE (system.started.empty());
    }
}

TEST (Launcher, LaunchUiPausesThenStartsTheSettingsProgram)
{
    struct Case
    {
        std::vector<std::string> args;
        std::vector<int> sleeps;
        std::vector<std::string> started;
    };
    // A pause is taken only for a positive value read from a lowercase --delay, so --DELAY=200,
    // abc, a bare --delay and -5000 give no sleep. Upper-case options still launch, but without
    // --launch-main-setting, since that option is matched with exact case.
    const Case cases[] = {
        {{"Tevvo", "--launch-ui", "--delay=3000", "--launch-main-setting"},
         {3000},
         {"/opt/sarvik/WvGamingUI", "--launch-main-setting"}},
        {{"Tevvo", "--launch-ui"}, {}, {"/opt/sarvik/WvGamingUI"}},
        {{"Tevvo", "--LAUNCH-UI", "--DELAY=200", "--LAUNCH-MAIN-SETTING"}, {}, {"/opt/sarvik/WvGamingUI"}},
        {{"Tevvo", "--launch-ui", "--delay=\"150\""}, {150}, {"/opt/sarvik/WvGamingUI"}},
        {{"Tevvo", "--launch-ui", "--delay=abc"}, {}, {"/opt/sarvik/WvGamingUI"}},
        {{"Tevvo", "--launch-ui", "--delay"}, {}, {"/opt/sarvik/WvGamingUI"}},
        {{"Tevvo", "--launch-ui", "--delay=-5000"}, {}, {"/opt/sarvik/WvGamingUI"}}, // no endless sleep
    };
    for (const auto& c : cases)
    {
        FakeSystem system;
        EXPECT_EQ (system.Run (c.args), 0) << JoinArguments (c.args);
        EXPECT_EQ (system.sleeps, c.sleeps) << JoinArguments (c.args);
        ASSERT_EQ (system.started.size(), 1u) << JoinArguments (c.args);
        EXPECT_EQ (system.started[0], c.started) << JoinArguments (c.args);
    }

    FakeSystem failing;
    failing.startSucceeds = false;
    // When the settings program fails to start, the launcher returns 1.
    EXPECT_EQ (failing.Run ({"Tevvo", "--launch-ui"}), 1);
}

TEST (Launcher, PlayVideoAndTouchpad)
{
    {
        FakeSystem system;
        EXPECT_EQ (system.Run ({"Tevvo", "--play-video", "--file-path=/home/a b/clip.mp4"}), 0);
        EXPECT_EQ (system.opened, std::vector<std::string>{"/home/a b/clip.mp4"});
    }
    // A file opens only when --file-path comes after --play-video, its value is non-empty and the
    // path exists. Otherwise nothing opens, and the result is still 0.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"Tevvo", "--file-path=/clip.mp4", "--play-video"}, // the path is only looked for second
             {"Tevvo", "--play-video", "--file-path=/missing.mp4"},
             {"Tevvo", "--play-video", "--file-path="},
             {"Tevvo", "--play-video"}})
    {
        FakeSystem system;
        EXPECT_EQ (system.Run (args), 0) << JoinArguments (args);
        EXPECT_TRUE (system.opened.empty()) << JoinArguments (args);
    }

    FakeSystem touchpad;
    touchpad.touchpad = true;
    // The touchpad state becomes the exit code: 1 when enabled, 0 when not.
    EXPECT_EQ (touchpad.Run ({"Tevvo", "--touchpad-status"}), 1);
    touchpad.touchpad = false;
    EXPECT_EQ (touchpad.Run ({"Tevvo", "--touchpad-status"}), 0);
}

TEST (Launcher, LaunchUiWaitsForTheOldInstanceBoundedly)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        int oldInstanceChecks;
        size_t sleepsAfterDelay;
        bool checked;
    };
    // After the delay, the launcher polls the pid and sleeps between checks. Three running answers
    // give three extra sleeps and an already-ended process gives none. A process that never ends
    // is given up after 300 sleeps. A pid that does not parse skips the checks, and in every case
    // the settings program is then started once.
    const Case cases[] = {
        {"old one ends after three checks", {"Tevvo", "--launch-ui", "--delay=3000", "--wait-pid=4242"}, 3, 3, true},
        {"already gone", {"Tevvo", "--launch-ui", "--delay=3000", "--wait-pid=4242"}, 0, 0, true},
        {"never ends: 30 s at most", {"Tevvo", "--launch-ui", "--delay=3000", "--wait-pid=4242"}, -1, 300, true},
        {"no pid", {"Tevvo", "--launch-ui", "--delay=3000", "--wait-pid=abc"}, -1, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeSystem system;
        system.oldInstanceChecks = c.oldInstanceChecks;
        EXPECT_EQ (system.Run (c.args), 0);
        ASSERT_FALSE (system.sleeps.empty());
        // The first sleep is always the --delay pause, so the polling sleeps are counted after it.
        EXPECT_EQ (system.sleeps.front(), 3000);
        EXPECT_EQ (system.sleeps.size() - 1, c.sleepsAfterDelay);
        EXPECT_EQ (!system.waitedFor.empty(), c.checked);
        if (c.checked)
        {
            EXPECT_EQ (system.waitedFor.front(), 4242u);
        }
        EXPECT_EQ (system.started.size(), 1u) << "started once the wait is over";
    }
}
