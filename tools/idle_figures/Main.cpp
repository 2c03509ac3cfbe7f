// idle_figures [--seconds N] [--settle S] [--unpatched-bare PATH]
//
// What our programs cost while nothing happens, in one run on the current DISPLAY (run under
// xvfb-run -a, and under the end-to-end lock: it starts the real programs): the toolkit's bare
// window, the settings program on its home page (lighting off, then breathing) and on each of its
// pages, each with the pointer away from the window and resting over it (moved there through
// XTest, as a user leaves it), the tray without a tray area and docked in `trayer` (when
// installed), and the background program. Each is measured for N seconds (default 30), S seconds
// (default 5) after it showed, its page opened or the pointer came to rest; the figures are scaled
// to 30 s. --unpatched-bare measures another build's bare_window too (e.g. one linked with the
// unpatched toolkit), for comparison only.
//
// CPU time is the sum over the process's threads of the run time the scheduler accounts in
// /proc/<pid>/task/<tid>/schedstat (nanoseconds); a wake-up is each time a thread was put on a
// processor (the third schedstat field). The tick figure (/proc/<pid>/stat, 10 ms resolution,
// also counting threads that ended meanwhile) is printed beside it as a check.
//
// Bounds (exit code 1 when one is exceeded): the bare window at most 20 ms per 30 s; the settings
// program on its home page with the lighting off at most 50 ms and at most the bare window's
// figure of the same run (plus 1 ms, the variation of a figure that small); the settings program
// with the pointer resting over any of its pages at most 50 ms; the settings program on its home
// page with the breathing preview (the shipped default, at its middle speed) at most 300 ms; the
// tray at most 20 ms, with and without a tray area; the background program at most 10 ms.
#include "ChildProcess.h"
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "SettingsWindowPlaces.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kPer = 30.0; // figures are per 30 s
constexpr double kBareBoundMs = 20.0;
constexpr double kHomeBoundMs = 50.0;
constexpr double kHomeOverBareMs = 1.0;
constexpr double kPointerRestingBoundMs = 50.0;
constexpr double kBreathingBoundMs = 300.0;
constexpr double kTrayBoundMs = 20.0;
constexpr double kBackgroundBoundMs = 10.0;

// The receiver's lighting in the virtual mouse's state file: mode (6 off, 1 breathing),
// brightness, speed, then the colours and flags.
const std::string kLightingOff = "[receiver]\nlighting 6 100 2 0 255 0 0 0 177 255 0 0 0 16 0\n";
const std::string kBreathing = "[receiver]\nlighting 1 100 2 0 255 0 0 0 177 255 0 0 0 16 0\n";

using namespace qzfigures;

void Sleep (double seconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds ((long) (seconds * 1000)));
}

struct Figure
{
    std::string what;
    bool measured = false;
    double cpuMs = 0;   // per 30 s, from schedstat
    double ticksMs = 0; // per 30 s, from /proc/<pid>/stat
    double wakeUps = 0; // per second
    std::optional<double> boundMs;
    std::vector<qztest::ThreadFigures> threads; // over the whole measurement
    bool Within() const { return !boundMs || (measured && cpuMs <= *boundMs); }
};

struct Sample
{
    pid_t pid;
    std::vector<qztest::ThreadFigures> threads;
    long ticks;
};

Sample Take (pid_t pid)
{
    return {pid, qztest::Threads (pid), qztest::CpuTicks (qztest::ProcFolder (pid))};
}

// Measures several processes over the same seconds.
std::vector<Figure> MeasureTogether (const std::vector<std::pair<std::string, pid_t>>& processes, double seconds)
{
    std::vector<Sample> before;
    for (const auto& [what, pid] : processes)
        before.push_back (Take (pid));
    Sleep (seconds);
    std::vector<Figure> figures;
    for (size_t i = 0; i < processes.size(); ++i)
    {
        Figure figure;
        figure.what = processes[i].first;
        const auto after = Take (processes[i].second);
        if (before[i].pid > 0 && before[i].ticks >= 0 && after.ticks >= 0 && !after.threads.empty())
        {
            figure.measured = true;
            figure.threads = qztest::ThreadsSince (before[i].threads, after.threads);
            long long ns = 0, runs = 0;
            for (const auto& thread : figure.threads)
            {
                ns += thread.cpuNs;
                runs += thread.runs;
            }
            figure.cpuMs = double (ns) / 1e6 * kPer / seconds;
            figure.wakeUps = double (runs) / seconds;
            figure.ticksMs = qztest::TicksToMs (after.ticks - before[i].ticks) * kPer / seconds;
        }
        figures.push_back (figure);
    }
    return figures;
}

Figure Unmeasured (const std::string& what)
{
    Figure figure;
    figure.what = what;
    return figure;
}

Figure Measure (const std::string& what, pid_t pid, double seconds)
{
    return MeasureTogether ({{what, pid}}, seconds).front();
}

void Print (const Figure& f)
{
    if (!f.measured)
    {
        std::printf ("%-44s not measured (it did not run)%s\n", f.what.c_str(), f.boundMs ? "  OUT OF BOUNDS" : "");
        return;
    }
    std::printf ("%-44s %8.1f ms %7.1f /s  (ticks %5.0f ms)", f.what.c_str(), f.cpuMs, f.wakeUps, f.ticksMs);
    if (f.boundMs)
        std::printf ("  bound %.0f ms%s", *f.boundMs, f.Within() ? "" : "  OUT OF BOUNDS");
    std::printf ("\n");
}

// The threads that did anything, busiest first.
void PrintThreads (const Figure& f, double seconds)
{
    auto threads = f.threads;
    std::sort (threads.begin(), threads.end(), [] (const auto& a, const auto& b) { return a.cpuNs > b.cpuNs; });
    for (const auto& t : threads)
        if (t.runs > 0)
            std::printf ("      %-18s %8.2f ms %7.1f /s\n", t.name.c_str(), double (t.cpuNs) / 1e6 * kPer / seconds,
                         double (t.runs) / seconds);
}

// Whether a window of the process sits inside another window than the root (an icon docked in
// a tray area).
bool HasEmbeddedWindow (const std::string& displayName, pid_t pid)
{
    auto* display = XOpenDisplay (displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr)
        return false;
    qztest::TolerateXErrors();
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", True);
    const Window root = DefaultRootWindow (display);
    std::function<bool (Window, int)> search = [&] (Window window, int depth) -> bool
    {
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree (display, window, &rootReturn, &parent, &children, &count))
            return false;
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i)
        {
            if (depth > 0 && pidAtom != None)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0, left = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty (display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                        &left, &data) == Success &&
                    data != nullptr)
                {
                    found = items == 1 && format == 32 && (pid_t) * reinterpret_cast<unsigned long*> (data) == pid;
                    XFree (data);
                }
            }
            found = found || (depth < 6 && search (children[i], depth + 1));
        }
        if (children != nullptr)
            XFree (children);
        return found;
    };
    const bool found = search (root, 0);
    XCloseDisplay (display);
    return found;
}

std::optional<std::string> FindProgram (const std::string& name)
{
    const char* path = std::getenv ("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= rest.size();)
    {
        const auto end = std::min (rest.find (':', start), rest.size());
        const auto candidate = rest.substr (start, end - start) + "/" + name;
        if (::access (candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

struct Options
{
    double seconds = 30;
    double settle = 5;
    std::string unpatchedBare;
};

std::optional<Options> ParseOptions (int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            options.seconds = std::max (1.0, std::atof (argv[++i]));
        else if (arg == "--settle" && hasValue)
            options.settle = std::max (0.0, std::atof (argv[++i]));
        else if (arg == "--unpatched-bare" && hasValue)
            options.unpatchedBare = argv[++i];
        else
            return std::nullopt;
    }
    return options;
}

// A program of the session with a window: started, shown, settled; its window.
std::optional<qztest::WindowInfo> StartShown (qztest::ProgramSession& session, const std::string& program,
                                              qztest::ChildProcess*& child, double settle)
{
    child = session.StartProgram (program);
    if (child == nullptr)
        return std::nullopt;
    auto window = session.WaitForWindow (child->Pid(), 30000);
    if (window)
        Sleep (settle);
    return window;
}
} // namespace

int main (int argc, char** argv)
{
    const auto options = ParseOptions (argc, argv);
    if (!options)
    {
        std::fprintf (stderr, "usage: idle_figures [--seconds N] [--settle S] [--unpatched-bare PATH]\n");
        return 2;
    }
    const double seconds = options->seconds;
    const double settle = options->settle;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "idle_figures: no DISPLAY (run under xvfb-run -a)\n");
        return 2;
    }
    // The programs beside this tool form the program folder the session copies.
    const auto programs = std::filesystem::absolute (argv[0]).parent_path().string();
    ::setenv ("QZ_PROGRAM_DIR", programs.c_str(), 0);

    qztest::ProgramSession session;
    if (!session.IsReady() || !session.StartVirtualMouse (kLightingOff, "receiver"))
    {
        std::fprintf (stderr, "idle_figures: cannot prepare the session\n");
        return 2;
    }
    std::printf ("Idle CPU time per 30 s (schedstat, ns resolution; /proc ticks, 10 ms, beside it) and wake-ups per"
                 " second, measured for %.0f s starting %.0f s after the window showed or the page opened\n",
                 seconds, settle);
    std::vector<Figure> figures;
    auto add = [&] (Figure figure, std::optional<double> bound)
    {
        figure.boundMs = bound;
        Print (figure);
        PrintThreads (figure, seconds);
        figures.push_back (figure);
        return figures.back();
    };

    // The toolkit's bare window, the yardstick.
    qztest::ChildProcess* child = nullptr;
    Figure bare;
    if (StartShown (session, "bare_window", child, settle))
        bare = add (Measure ("bare window", child->Pid(), seconds), kBareBoundMs);
    else
        bare = add (Unmeasured ("bare window"), kBareBoundMs);
    if (child != nullptr)
        child->Stop();
    if (!options->unpatchedBare.empty())
    {
        qztest::ChildProcess other;
        if (other.Start ({options->unpatchedBare}) && qztest::WaitForWindow ({}, other.Pid(), 30000))
        {
            Sleep (settle);
            add (Measure ("bare window (" + options->unpatchedBare + ")", other.Pid(), seconds), std::nullopt);
        }
        other.Stop();
    }

    // A logged-in user's session: the service, the background program and the tray; then the
    // settings program on its home page, all measured together.
    if (!session.StartLoggedInUser())
    {
        std::fprintf (stderr, "idle_figures: the service, background program or tray did not start\n");
        return 2;
    }
    const auto trayPids = session.ProcessesNamed ("WvGamingTray");
    const auto backgroundPids = session.ProcessesNamed ("WvBgService");
    const pid_t tray = trayPids.empty() ? -1 : trayPids.front();
    const pid_t background = backgroundPids.empty() ? -1 : backgroundPids.front();
    auto window = StartShown (session, "WvGamingUI", child, settle);
    if (!window)
    {
        std::fprintf (stderr, "idle_figures: the settings program showed no window\n");
        return 2;
    }
    qztest::XTestDriver driver (session.Display());
    driver.SetWindow (window->id, window->width / 1920.0);
    driver.Move (kRest.x, kRest.y);
    Sleep (1);
    const auto together = MeasureTogether ({{"settings program, home page, lighting off", child->Pid()},
                                            {"tray, no tray area", tray},
                                            {"background program", background}},
                                           seconds);
    const auto home = add (together[0], std::min (kHomeBoundMs, bare.cpuMs + kHomeOverBareMs));
    add (together[1], kTrayBoundMs);
    add (together[2], kBackgroundBoundMs);

    // The pointer left where a user leaves it: over the window (its tooltip window, hover states).
    auto measureResting = [&] (const std::string& what, Place place)
    {
        driver.Move (place.x, place.y);
        Sleep (settle);
        add (Measure (what, child->Pid(), seconds), kPointerRestingBoundMs);
    };
    measureResting ("settings program, home page, pointer at centre", kCentre);
    measureResting ("settings program, home page, pointer on a button", kLightingButton);

    for (const auto& page : kPages)
    {
        driver.Click (page.opener.x, page.opener.y);
        driver.Move (kRest.x, kRest.y);
        Sleep (settle);
        add (Measure (std::string ("settings program, ") + page.name, child->Pid(), seconds), std::nullopt);
        measureResting (std::string ("settings program, ") + page.name + ", pointer at centre", kCentre);
        driver.Click (kBack.x, kBack.y);
        driver.Move (kRest.x, kRest.y);
        Sleep (1);
    }

    // The tray with its icon docked in a real tray area.
    if (const auto trayer = FindProgram ("trayer"))
    {
        qztest::ChildProcess area;
        std::vector<std::string> environment = session.Environment();
        if (area.Start ({*trayer, "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "32"},
                        {environment, false, session.Root() + "/trayer.stderr", {}}) &&
            qztest::WaitUntil ([&] { return HasEmbeddedWindow (session.Display(), tray); }, 20000, 100))
        {
            Sleep (settle);
            add (Measure ("tray, icon docked in trayer", tray, seconds), kTrayBoundMs);
        }
        else
            add (Unmeasured ("tray, icon docked in trayer"), kTrayBoundMs);
        area.Stop();
    }
    else
        std::printf ("%-44s not measured: trayer is not installed\n", "tray, icon docked in trayer");

    // The home page again, breathing: the mouse restarts with that effect, the program with it.
    child->Stop (5000);
    session.StopVirtualMouse();
    if (session.StartVirtualMouse (kBreathing, "receiver") && StartShown (session, "WvGamingUI", child, settle))
        add (Measure ("settings program, home page, breathing", child->Pid(), seconds), kBreathingBoundMs);
    else
        add (Unmeasured ("settings program, home page, breathing"), kBreathingBoundMs);

    session.StopAll();
    const bool within = std::all_of (figures.begin(), figures.end(), [] (const Figure& f) { return f.Within(); });
    std::printf ("settings program home page (lighting off) %.1f ms against the bare window's %.1f ms\n", home.cpuMs,
                 bare.cpuMs);
    std::printf ("%s\n", within ? "within bounds" : "OUT OF BOUNDS");
    return within ? 0 : 1;
}
