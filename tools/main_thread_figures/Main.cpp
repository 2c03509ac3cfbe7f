// main_thread_figures [--pace S]
//
// How long each program's message thread is away from its idle wait, in one scripted run on the
// current DISPLAY (run under xvfb-run -a, and under the end-to-end lock: it starts the real
// programs). A thread away from its wait does not answer a click or repaint its window.
//
// Every 5 ms the main thread's system call is read from /proc/<pid>/task/<pid>/syscall: the
// program waits idle while that is poll() (or ppoll()) without a time-out, the toolkit's message
// loop with nothing to do; anything else (running, another system call, a poll with a time-out
// as a nested loop or a download makes) is a stretch away. The longest stretch of each program
// is reported with the step of the script it began in, with every stretch over 100 ms.
//
// The programs: the settings program, the tray and the background program. The script, in a
// session of its own (private folders, the virtual mouse, the service, the background program
// and the tray): the settings program's start (from its start to its first idle wait is
// reported apart; what follows counts as any stretch); on its home page with the breathing
// preview; each page opened and closed; the virtual mouse stopped (SIGSTOP: a mouse that does
// not answer) while pages are opened and closed; a mouse that arrives and does not answer, and
// is removed while it still does not; and update checks against a loopback server that accepts
// connections and never answers: the tray's (from its menu) and the settings program's
// ("--do-ota", forwarded to the running program); last, the settings program ended and started
// again with the background program missing, with a receiver whose mouse is switched off, as a
// first start of the data folder while another program holds the settings lock for 10 s (the
// background program it starts watched too), and with the service down behind a service manager
// that answers each command in a second; each such start is reported beside the plain one. --pace S (default 1) scales every wait of the
// script.
//
// Beside the stretches: the longest wait for a repaint with the macro editor open, its window
// partly covered and uncovered every 100 ms for 10 s by a window of the tool's own (from the
// uncovering until the area is painted again, read back from the screen; the program sits idle
// meanwhile, so no stretch shows such a wait).
//
// It reports figures only (exit 0 when the run took place, 2 when it could not).
#include "ChildProcess.h"
#include "CoverWindow.h"
#include "ProgramSession.h"
#include "SettingsWindowPlaces.h"
#include "StatusWatcher.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr int kSampleMs = 5;
constexpr double kReportOverMs = 100.0;

double pace = 1.0;

void Sleep (double seconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds ((long) (seconds * pace * 1000)));
}

using namespace qzfigures;

// The receiver's lighting: breathing (mode 1), full brightness, middle speed.
const std::string kBreathing = "[receiver]\nlighting 1 100 2 0 255 0 0 0 177 255 0 0 0 16 0\n";

// Whether the thread's system call line is the message loop's idle wait: poll (7) with a
// time-out of -1, or ppoll (271) without a time-out.
bool IsIdleWait (const std::string& line)
{
    std::istringstream in (line);
    long number = -1;
    std::string a1, a2, a3;
    if (!(in >> number >> a1 >> a2 >> a3))
        return false;
    const auto timeout = std::strtoull (a3.c_str(), nullptr, 16);
    if (number == 7)
        return (timeout & 0xffffffffull) == 0xffffffffull;
    if (number == 271)
        return timeout == 0;
    return false;
}

struct Stretch
{
    double ms = 0;
    std::string step;
};

// Samples the main threads of the watched programs every 5 ms on a thread of its own.
class Sampler
{
public:
    // May be called while sampling: a program watched from its start is away from its idle wait
    // until its message loop first waits; that first stretch is its start, reported apart.
    void Watch (const std::string& name, pid_t pid, std::optional<Clock::time_point> startedAt = std::nullopt)
    {
        Program program;
        program.name = name;
        program.pid = pid;
        if (startedAt)
        {
            program.starting = true;
            program.awaySince = *startedAt;
            program.awayStep = CurrentStep();
        }
        std::lock_guard<std::mutex> guard (programsLock);
        programs.push_back (program);
    }

    // Stops sampling a program (before it is ended: its shutdown is not measured).
    void Forget (pid_t pid)
    {
        std::lock_guard<std::mutex> guard (programsLock);
        for (auto& p : programs)
            if (p.pid == pid && !p.forgotten)
            {
                p.forgotten = true;
                if (p.awaySince)
                    Close (p, Clock::now());
            }
    }

    void Step (const std::string& name)
    {
        std::lock_guard<std::mutex> guard (lock);
        step = name;
        std::printf ("  step: %s\n", name.c_str());
        std::fflush (stdout);
    }

    void Start()
    {
        thread = std::thread ([this] { Run(); });
    }

    void Stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // The longest stretch of a program (by its label) that began in the step; 0 when none did.
    double LongestIn (const std::string& label, const std::string& inStep)
    {
        std::lock_guard<std::mutex> guard (programsLock);
        double longest = 0;
        for (const auto& p : programs)
            if (p.name == label)
                if (const auto found = p.byStep.find (inStep); found != p.byStep.end())
                    longest = std::max (longest, found->second);
        return longest;
    }

    void Print() const
    {
        std::printf ("\nLongest stretch of each program's main thread away from its idle wait (sampled every %d ms)\n",
                     kSampleMs);
        for (const auto& p : programs)
        {
            if (p.start)
                std::printf ("%-18s start to its first idle wait %8.0f ms  (in: %s)\n", p.name.c_str(), p.start->ms,
                             p.start->step.c_str());
            std::printf ("%-18s ", p.name.c_str());
            if (p.samples == 0)
            {
                std::printf ("not measured (its main thread could not be read)\n");
                continue;
            }
            std::printf ("longest %8.0f ms  (in: %s)   %d samples, %.1f %% away\n", p.longest.ms,
                         p.longest.step.c_str(), p.samples, 100.0 * p.awaySamples / p.samples);
            for (const auto& s : p.over)
                std::printf ("%-18s   %8.0f ms  in: %s\n", "", s.ms, s.step.c_str());
        }
    }

private:
    struct Program
    {
        std::string name;
        pid_t pid = 0;
        int samples = 0, awaySamples = 0;
        std::optional<Clock::time_point> awaySince;
        std::string awayStep;
        Stretch longest;
        std::vector<Stretch> over; // every stretch over kReportOverMs
        std::map<std::string, double> byStep; // the longest stretch begun in each step
        bool forgotten = false;
        bool starting = false;        // watched from its start, not yet idle once
        std::optional<Stretch> start; // from its start to its first idle wait
    };

    std::string CurrentStep()
    {
        std::lock_guard<std::mutex> guard (lock);
        return step;
    }

    static void Close (Program& p, Clock::time_point now)
    {
        const double ms = std::chrono::duration<double, std::milli> (now - *p.awaySince).count();
        if (std::exchange (p.starting, false))
        {
            p.start = Stretch{ms, p.awayStep};
            p.awaySince.reset();
            return;
        }
        if (ms > p.longest.ms)
            p.longest = {ms, p.awayStep};
        p.byStep[p.awayStep] = std::max (p.byStep[p.awayStep], ms);
        if (ms > kReportOverMs)
            p.over.push_back ({ms, p.awayStep});
        p.awaySince.reset();
    }

    void Run()
    {
        auto next = Clock::now();
        while (!stopping)
        {
            const auto now = Clock::now();
            {
                std::lock_guard<std::mutex> guard (programsLock);
                for (auto& p : programs)
                {
                    if (p.forgotten)
                        continue;
                    std::ifstream file ("/proc/" + std::to_string (p.pid) + "/task/" + std::to_string (p.pid) +
                                        "/syscall");
                    std::string line;
                    if (!file || !std::getline (file, line))
                    {
                        if (p.awaySince)
                            Close (p, now);
                        continue;
                    }
                    ++p.samples;
                    if (IsIdleWait (line))
                    {
                        if (p.awaySince)
                            Close (p, now);
                        continue;
                    }
                    ++p.awaySamples;
                    if (!p.awaySince)
                    {
                        p.awaySince = now;
                        p.awayStep = CurrentStep();
                    }
                }
            }
            next += std::chrono::milliseconds (kSampleMs);
            std::this_thread::sleep_until (next);
        }
        std::lock_guard<std::mutex> guard (programsLock);
        for (auto& p : programs)
            if (p.awaySince)
                Close (p, Clock::now());
    }

    std::vector<Program> programs;
    std::mutex programsLock;
    std::mutex lock;
    std::string step = "start";
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// The process of the program `name` that was not running before, once it runs (the session
// may start it through a helper of its own, so the child itself may not be the program).
pid_t NewProgram (const qztest::ProgramSession& session, const std::string& name, const std::vector<pid_t>& before)
{
    for (int i = 0; i < 5000; ++i)
    {
        for (const auto pid : session.ProcessesNamed (name))
            if (std::find (before.begin(), before.end(), pid) == before.end())
                return pid;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return 0;
}

// Starts a program of the session and watches it from its start.
qztest::ChildProcess* StartWatched (qztest::ProgramSession& session, Sampler& sampler, const std::string& label,
                                    const std::string& name, const std::vector<std::string>& arguments = {},
                                    const std::vector<std::string>& environment = {})
{
    const auto before = session.ProcessesNamed (name);
    const auto startedAt = Clock::now();
    auto* child = session.StartProgram (name, arguments, environment);
    if (child != nullptr)
        if (const auto pid = NewProgram (session, name, before); pid > 0)
            sampler.Watch (label, pid, startedAt);
    return child;
}

// A loopback server that takes connections (the kernel's backlog) and never answers: a socket
// listening in the session's own network (where "connected" holds on any machine).
class SilentServer
{
public:
    explicit SilentServer (int listening)
        : fd (listening)
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (fd >= 0 && ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            port = ntohs (address.sin_port);
    }
    ~SilentServer()
    {
        if (fd >= 0)
            ::close (fd);
    }
    std::string Url (const std::string& path) const { return "http://127.0.0.1:" + std::to_string (port) + path; }
    bool IsReady() const { return port > 0; }

private:
    int fd = -1;
    int port = 0;
};

// Ends the running programs of these names (their ends are not measured).
void EndPrograms (qztest::ProgramSession& session, Sampler& sampler, const std::vector<std::string>& names)
{
    for (const auto& name : names)
    {
        for (const auto pid : session.ProcessesNamed (name))
        {
            sampler.Forget (pid);
            ::kill (pid, SIGTERM);
        }
        session.WaitForProcess (name, false, 30000);
    }
}

// Starts the settings program watched from its start, waits for its window and lets it settle.
void StartSettingsWatched (qztest::ProgramSession& session, Sampler& sampler, const std::string& label,
                           const std::vector<std::string>& environment = {})
{
    if (auto* program = StartWatched (session, sampler, label, "WvGamingUI", {}, environment))
    {
        if (!session.WaitForWindow (program->Pid(), 30000))
            std::printf ("  (%s: the settings window did not show)\n", label.c_str());
        Sleep (4);
    }
}

struct RepaintWaits
{
    int uncoverings = 0;
    double longestMs = 0;
};

// The macro editor opened from the macro page, a part of it covered for 40 ms and uncovered every
// 100 ms for the given time, then closed again.
RepaintWaits MacroEditorRepaintWaits (qztest::XTestDriver& driver, const qztest::WindowInfo& window,
                                      const std::string& display, double seconds)
{
    const double scale = window.width / 1920.0;
    const auto& part = kMacroEditorPart;
    qztest::CoverWindow cover (display, window.x + (int) (part.x * scale), window.y + (int) (part.y * scale),
                               (int) (part.width * scale), (int) (part.height * scale));
    const auto& macroPage = kPages[1];
    driver.Click (macroPage.opener.x, macroPage.opener.y);
    Sleep (2);
    driver.Click (kNewMacroButton.x, kNewMacroButton.y);
    driver.Move (kMacroEditorTitle.x, kMacroEditorTitle.y);
    Sleep (2);
    // The editor's title bar is black, the macro page behind it is not.
    const auto editorShows = [&]
    {
        int width = 0, height = 0;
        const auto pixels = qztest::GrabWindowPixels (display, window.id, width, height);
        const auto title =
            qztest::CropInUnits (pixels, width, height, scale, kMacroEditorTitle.x, kMacroEditorTitle.y, 2, 2);
        return !title.empty() && (title.front() & 0xFFFFFFu) == 0;
    };
    RepaintWaits waits;
    const bool opened = editorShows();
    if (!opened)
        std::printf ("  (the macro editor did not open: no repaint waits)\n");
    const auto end = Clock::now() + std::chrono::milliseconds ((long) (seconds * pace * 1000));
    while (opened && cover.IsOpen() && Clock::now() < end)
    {
        const auto cycleStart = Clock::now();
        waits.longestMs = std::max (waits.longestMs, cover.CoverAndTimeRepaint (40, 6000));
        ++waits.uncoverings;
        std::this_thread::sleep_until (cycleStart + std::chrono::milliseconds (100));
    }
    driver.Click (kMacroEditorCancel.x, kMacroEditorCancel.y);
    Sleep (1);
    driver.Click (kBack.x, kBack.y);
    driver.Move (kRest.x, kRest.y);
    Sleep (1);
    return waits;
}

void VisitPages (qztest::XTestDriver& driver, Sampler& sampler, const std::string& prefix, double seconds)
{
    for (const auto& page : kPages)
    {
        sampler.Step (prefix + page.name);
        driver.Click (page.opener.x, page.opener.y);
        driver.Move (kRest.x, kRest.y);
        Sleep (seconds);
        driver.Click (kBack.x, kBack.y);
        driver.Move (kRest.x, kRest.y);
        Sleep (1);
    }
}
} // namespace

int main (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--pace" && i + 1 < argc)
            pace = std::max (0.2, std::atof (argv[++i]));
        else
        {
            std::fprintf (stderr, "usage: main_thread_figures [--pace S]\n");
            return 2;
        }
    }
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "main_thread_figures: no DISPLAY (run under xvfb-run -a)\n");
        return 2;
    }
    const auto programs = std::filesystem::absolute (argv[0]).parent_path().string();
    ::setenv ("QZ_PROGRAM_DIR", programs.c_str(), 0);
    // The programs log a broken thread rule and go on: this tool measures, it does not judge.
    ::setenv ("QZ_THREAD_RULE", "log", 1);

    qztest::ProgramSession session (qztest::SessionIsolation::Full, qztest::SessionNetwork::Link);
    qztest::PrivateSessionBus bus;
    if (!session.IsReady() || !bus.IsReady())
    {
        std::fprintf (stderr, "main_thread_figures: cannot prepare the session: %s\n",
                      session.NotReadyReason().c_str());
        return 2;
    }
    session.SetSessionBus (bus.Address());
    qztest::TestStatusWatcher watcher (bus.Address());
    SilentServer server (session.ListenInSession());
    if (!watcher.Own() || !server.IsReady() || !session.StartVirtualMouse (kBreathing, "receiver") ||
        !session.StartLoggedInUser())
    {
        std::fprintf (stderr, "main_thread_figures: the bus, the server or the programs did not start\n");
        return 2;
    }
    const auto trayPids = session.ProcessesNamed ("WvGamingTray");
    const auto backgroundPids = session.ProcessesNamed ("WvBgService");
    if (trayPids.empty())
    {
        std::fprintf (stderr, "main_thread_figures: the tray did not start\n");
        return 2;
    }

    Sampler sampler;
    sampler.Watch ("tray", trayPids.front());
    if (!backgroundPids.empty())
        sampler.Watch ("background program", backgroundPids.front());
    std::printf ("Scripted run (pace %.1f)\n", pace);
    sampler.Start();

    sampler.Step ("settings program start");
    auto* settings = StartWatched (session, sampler, "settings program", "WvGamingUI");
    const auto window = settings != nullptr ? session.WaitForWindow (settings->Pid(), 30000) : std::nullopt;
    if (!window)
    {
        sampler.Stop();
        std::fprintf (stderr, "main_thread_figures: the settings window did not show\n");
        return 2;
    }
    qztest::XTestDriver driver (session.Display());
    driver.SetWindow (window->id, window->width / 1920.0);
    driver.Move (kRest.x, kRest.y);

    sampler.Step ("home page, breathing preview");
    Sleep (8);
    VisitPages (driver, sampler, "", 2);
    sampler.Step ("macro editor open, a part of it covered and uncovered");
    const auto repaintWaits = MacroEditorRepaintWaits (driver, *window, session.Display(), 10);

    const auto mice = session.ProcessesNamed ("sarvik-virtual-mouse");
    if (!mice.empty() && ::kill (mice.front(), SIGSTOP) == 0)
    {
        VisitPages (driver, sampler, "silent mouse, ", 3);
        sampler.Step ("silent mouse, home page");
        Sleep (5);
        ::kill (mice.front(), SIGCONT);
        // Calls still waiting at the mouse end at their time-outs before the next step.
        sampler.Step ("mouse answering again");
        Sleep (12);
    }
    else
        std::printf ("  (the virtual mouse could not be stopped: no silent-mouse steps)\n");

    // A mouse that arrives and then does not answer: what the programs do on its arrival (the
    // tray restores the saved lighting) meets a silent mouse.
    sampler.Step ("a mouse arrives and does not answer");
    session.StopVirtualMouse();
    Sleep (2);
    if (session.StartVirtualMouse (kBreathing, "receiver"))
    {
        const auto arrived = session.ProcessesNamed ("sarvik-virtual-mouse");
        if (!arrived.empty() && ::kill (arrived.front(), SIGSTOP) == 0)
        {
            Sleep (14);
            // The silent mouse goes while it still answers nothing: its sockets vanish, as the
            // device nodes of a mouse pulled out do.
            sampler.Step ("a silent mouse is removed");
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator (session.MouseFolder(), error))
                if (entry.is_socket (error))
                    std::filesystem::remove (entry.path(), error);
            Sleep (4);
            ::kill (arrived.front(), SIGKILL);
            session.StopVirtualMouse();
        }
        if (session.StartVirtualMouse (kBreathing, "receiver"))
        {
            sampler.Step ("mouse answering again");
            Sleep (12);
        }
    }

    qztest::WriteTextFile (session.ProgramFolder() + "/ver.json",
                           "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + server.Url ("/ver.json") + "\"}");
    int checkItem = -1;
    if (watcher.WaitForRegistrations (1, 10000))
        for (const auto& [id, label] : watcher.GetMenu (watcher.Registered()[0], "/MenuBar"))
            if (label.find ("pdate") != std::string::npos)
                checkItem = id;
    // The step begins before the click: the tray may answer the click only after its check.
    sampler.Step ("tray update check, silent server");
    if (checkItem >= 0 && watcher.ClickMenuItem (watcher.Registered()[0], "/MenuBar", checkItem))
        Sleep (14);
    else
        std::printf ("  (the tray's menu could not be reached: no tray update check)\n");

    sampler.Step ("settings program update check (--do-ota), silent server");
    session.StartProgram ("WvGamingUI", {"--do-ota"});
    Sleep (14);

    // A start that finds the background program missing: it asks the service for it and pauses
    // before it goes on. The first settings program ends first (its end is not measured).
    sampler.Step ("settings program start, background program missing");
    EndPrograms (session, sampler, {"WvGamingUI", "WvBgService"});
    StartSettingsWatched (session, sampler, "settings program, started again");

    // A start with a receiver plugged in whose mouse is switched off: the first look at the
    // receiver waits for the mouse's answer up to the reply time-out.
    sampler.Step ("settings program start, silent receiver present");
    EndPrograms (session, sampler, {"WvGamingUI"});
    session.StopVirtualMouse();
    if (session.StartVirtualMouse (kBreathing, "receiver", {"--mouse-off"}))
        StartSettingsWatched (session, sampler, "settings program, silent receiver");
    else
        std::printf ("  (the silent receiver could not be served: no such start)\n");
    session.StopVirtualMouse();
    session.StartVirtualMouse (kBreathing, "receiver");

    // A first start of the data folder (its settings files gone, so the background program
    // rebuilds it) while another program of the session holds the settings lock for 10 s: both
    // the settings program and the background program it asks for wait for the lock.
    const std::string lockStep = "settings program first start, another program holds the settings lock 10 s";
    std::optional<std::pair<double, double>> whileLockHeld; // settings program, background program
    sampler.Step (lockStep);
    EndPrograms (session, sampler, {"WvGamingUI", "WvBgService"});
    std::error_code removal;
    for (const char* name : {"app.json", "mouse.json"})
        std::filesystem::remove (session.DataFolder() + "/" + name, removal);
    const auto lockHeld = [&session]
    { return session.ErrorOutput ("sarvik-test-hold-lock").find ("held") != std::string::npos; };
    if (session.StartProgram ("sarvik-test-hold-lock", {"10000"}) != nullptr && qztest::WaitUntil (lockHeld, 10000, 10))
    {
        const auto backgroundBefore = session.ProcessesNamed ("WvBgService");
        auto* program = StartWatched (session, sampler, "settings program, lock held 10 s", "WvGamingUI");
        if (const auto pid = NewProgram (session, "WvBgService", backgroundBefore); pid > 0)
            sampler.Watch ("background program, lock held 10 s", pid, Clock::now());
        // Once the lock is free the start goes on and builds the window: a step of its own.
        const bool released = qztest::WaitUntil (
            [&session]
            { return session.ErrorOutput ("sarvik-test-hold-lock").find ("released") != std::string::npos; },
            20000, 5);
        sampler.Step ("settings program first start, the settings lock free again");
        if (released)
            whileLockHeld = std::make_pair (sampler.LongestIn ("settings program, lock held 10 s", lockStep),
                                            sampler.LongestIn ("background program, lock held 10 s", lockStep));
        if (program == nullptr || !session.WaitForWindow (program->Pid(), 30000))
            std::printf ("  (settings program, lock held 10 s: the settings window did not show)\n");
        Sleep (4);
    }
    else
        std::printf ("  (the settings lock could not be held: no such start)\n");

    // A start with the service down, registered as a user unit whose service manager answers
    // each command in a second (a stand-in systemctl that fails, so the start then starts the
    // service itself): the start asks the manager to enable, start and disable it.
    sampler.Step ("settings program start, service down");
    EndPrograms (session, sampler, {"WvGamingUI", "WvGamingTray", "WvBgService", "WvService"});
    const auto bin = session.Root() + "/slow-manager";
    std::filesystem::create_directories (bin);
    qztest::WriteTextFile (bin + "/systemctl", "#!/bin/sh\nsleep 1\nexit 1\n");
    std::filesystem::permissions (bin + "/systemctl", std::filesystem::perms::owner_all);
    qztest::WriteTextFile (session.RegistrationFile(), "StartType=2\nProgram=WvService\nUnit=wvpkservice.service\n");
    StartSettingsWatched (session, sampler, "settings program, service down", {"PATH=" + bin + ":/usr/bin:/bin"});

    sampler.Stop();
    sampler.Print();
    std::printf ("\nsettings program   longest repaint wait, macro editor open %8.0f ms  (%d uncoverings)\n",
                 repaintWaits.longestMs, repaintWaits.uncoverings);
    if (whileLockHeld)
        std::printf ("a first start while another program holds the settings lock 10 s: longest stretch while it "
                     "was held, settings program %.0f ms, background program %.0f ms (from their first idle wait "
                     "on)\n",
                     whileLockHeld->first, whileLockHeld->second);
    else
        std::printf ("a first start while another program holds the settings lock 10 s: not measured\n");
    return 0;
}
