// sarvik-chain-bench [runs]: starts the service in a fresh session on the virtual mouse (own X
// server, own HOME and XDG folders) and times each link of the chain: service running,
// background program, data folder ready, tray, the tray's close event openable. Prints the
// median of the runs (default 5) and checks it against 1 s. Then measures the background
// program's resident memory 5 s after its start against the bare hidden window's, and the
// CPU ticks the background program and the service use over 30 s idle.
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "XServer.h"

#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/ServiceControl.h>
#include <Common/System/CloseEventName.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace zov::platform;

// Polling interval in milliseconds for each Wait, so a link's time is known to within about 2 ms
// plus the cost of checking.
constexpr int kStepMs = 2;

double Since (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

// Takes the vector by value, so sorting leaves the caller's copy untouched; for an even count it
// picks the upper middle (4 values give sorted index 2), and an empty vector gives 0.
double Median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Times
{
    // Milliseconds from the service's launch to each link; -1 marks a link never reached, which
    // lets the failure report show where the chain stopped.
    double running = -1, bg = -1, q = -1, tray = -1, event = -1;
};

// On success, stores in at the time since start when condition first held; on timeout (20 s by
// default), leaves at unchanged and returns false.
bool Wait (const std::function<bool()>& condition, Clock::time_point start, double& at, int limitMs = 20000)
{
    if (!qztest::WaitUntil (condition, limitMs, kStepMs))
        return false;
    at = Since (start);
    return true;
}

std::optional<Times> RunChain (const std::string& display, bool measureCost)
{
    qztest::ProgramSession session;
    if (!session.IsReady())
        return std::nullopt;
    session.SetDisplay (display);
    if (!session.StartVirtualMouse ({}, "receiver"))
        return std::nullopt;
    auto control =
        MakeSocketServiceControl ({session.RuntimeDir() + "/sarvik", session.ConfigHome() + "/Sarvik/Services",
                                   session.ProgramFolder(), session.ConfigHome() + "/autostart"});
    session.RegisterService();
    // The close event lives in the session's runtime folder: look there.
    ::setenv ("XDG_RUNTIME_DIR", session.RuntimeDir().c_str(), 1);
    // Built while XDG_RUNTIME_DIR points at the session's folder, the same setting the Open calls
    // below run under.
    const auto eventName = zov::sarvik::makeCloseEventName (zov::sarvik::OwnCloseEventSession());

    Times t;
    // Every link is measured from this instant, taken just before launch; the links are awaited in
    // order, and && stops at the first Wait that times out, leaving the later times at -1.
    const auto start = Clock::now();
    auto* service = session.StartProgram ("WvService");
    bool ok =
        service != nullptr &&
        Wait ([&] { return control->QueryState ("WvPkService") == servicewire::State::Running; }, start, t.running) &&
        Wait ([&] { return !session.ProcessesNamed ("WvBgService").empty(); }, start, t.bg) &&
        Wait ([&] { return fs::exists (session.DataFolder() + "/app.json"); }, start, t.q) &&
        Wait ([&] { return !session.ProcessesNamed ("WvGamingTray").empty(); }, start, t.tray) &&
        Wait ([&] { return NamedEvent::Open (eventName) != nullptr; }, start, t.event);
    if (ok && measureCost)
    {
        const auto bg = session.ProcessesNamed ("WvBgService").front();
        // Sleeps until 5 s after the background program appeared, so its memory is read at its own
        // +5 s; for example, t.bg = 800 gives a 4200 ms sleep, and a t.bg above 5000 gives a
        // negative duration, which returns at once.
        std::this_thread::sleep_for (std::chrono::milliseconds (5000) - std::chrono::milliseconds ((long) t.bg));
        const long bgRss = qztest::StatusNumber (qztest::ProcFolder (bg), "VmRSS");
        auto* bare = session.StartProgram ("bare_window", {"--hidden"});
        std::this_thread::sleep_for (std::chrono::seconds (5));
        const long bareRss = bare != nullptr ? qztest::StatusNumber (qztest::ProcFolder (bare->Pid()), "VmRSS") : -1;
        bare->Stop();
        std::printf (
            "memory at +5 s: background program %ld KiB, bare hidden window %ld KiB, ratio %.2f (bound 1.30)\n", bgRss,
            bareRss, bareRss > 0 ? (double) bgRss / (double) bareRss : 0.0);
        // Both processes' CPU ticks are sampled before and after 30 s in which nothing is asked of
        // them, and the printed differences are set against a bound of 0.
        const long bgBefore = qztest::CpuTicks (qztest::ProcFolder (bg)),
                   serviceBefore = qztest::CpuTicks (qztest::ProcFolder (service->Pid()));
        std::this_thread::sleep_for (std::chrono::seconds (30));
        std::printf ("CPU over 30 s idle: background program %ld ticks, service %ld ticks (bound 0)\n",
                     qztest::CpuTicks (qztest::ProcFolder (bg)) - bgBefore,
                     qztest::CpuTicks (qztest::ProcFolder (service->Pid())) - serviceBefore);
    }
    ::unsetenv ("XDG_RUNTIME_DIR");
    if (!ok)
        std::fprintf (stderr,
                      "reached (ms): running %.0f, background %.0f, data folder %.0f, tray %.0f, event %.0f\n%s\n",
                      t.running, t.bg, t.q, t.tray, t.event, session.ErrorOutput ("WvService").c_str());
    // Every program of the session is stopped whether or not the chain completed, before the
    // result is returned.
    session.StopAll();
    if (!ok)
        return std::nullopt;
    return t;
}
} // namespace

int main (int argc, char** argv)
{
    // At least one run: "0" or a non-number gives 1 through max, and no argument gives 5.
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    if (std::getenv ("QZ_PROGRAM_DIR") == nullptr)
    {
        // The programs are the ones beside this tool.
        char self[4096] = {};
        // readlink does not terminate the buffer and returns -1 on failure, so only n bytes are
        // taken; on failure the empty path leaves an empty parent folder.
        const auto n = ::readlink ("/proc/self/exe", self, sizeof self - 1);
        ::setenv ("QZ_PROGRAM_DIR", fs::path (std::string (self, n > 0 ? (std::size_t) n : 0)).parent_path().c_str(),
                  1);
    }
    // One X server serves all timed runs and the cost run, while each run builds its own session
    // on it.
    qztest::PrivateXServer server;
    if (server.Display().empty())
    {
        std::fprintf (stderr, "no X server (Xvfb) could be started\n");
        return 1;
    }
    std::vector<double> running, bg, q, tray, event;
    for (int i = 0; i < runs; ++i)
    {
        auto t = RunChain (server.Display(), false);
        if (!t)
        {
            std::fprintf (stderr, "run %d: the chain did not complete\n", i + 1);
            return 1;
        }
        running.push_back (t->running);
        bg.push_back (t->bg);
        q.push_back (t->q);
        tray.push_back (t->tray);
        event.push_back (t->event);
    }
    std::printf ("start chain, median of %d runs (ms after the service's start):\n", runs);
    std::printf ("  service running        %8.1f\n", Median (running));
    std::printf ("  background program     %8.1f\n", Median (bg));
    std::printf ("  data folder ready      %8.1f\n", Median (q));
    std::printf ("  tray                   %8.1f\n", Median (tray));
    std::printf ("  close event openable   %8.1f  (bound 1000)\n", Median (event));
    // The cost run is extra and not part of the medians; if it fails, the exit code is 1.
    if (!RunChain (server.Display(), true))
        return 1;
    // Exit code 2 means every run completed but the close event's median exceeded 1000 ms.
    return Median (event) <= 1000.0 ? 0 : 2;
}
