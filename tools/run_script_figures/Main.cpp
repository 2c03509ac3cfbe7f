// run_script_figures [runs] [tree]: how long a repeat ./run.sh on a built tree takes to the
// settings program's window. It runs the tree's run.sh (default: this build's source tree) in a
// private session (HOME and XDG folders, namespaces of its own, an Xvfb of its own) as a user
// who has agreed before: a first run sets up what a repeat finds (the service registered, the
// chain and the virtual mouse running); each timed run then starts from the window closed
// ("--close"), and is followed by the program started alone (without the script) for comparison
// under the same load. Prints every run and the medians; exits 1 when the script's median
// reaches 1 s.
#include "BuildFolders.h"
#include "ProgramSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace
{
constexpr double kBoundMs = 1000.0;

struct Run
{
    std::unique_ptr<qztest::ChildProcess> script; // run.sh, then the settings program it became
    double toWindowMs = -1.0;
};

Run StartToWindow (qztest::ProgramSession& session, const std::string& tree, int timeoutMs)
{
    Run run;
    run.script = std::make_unique<qztest::ChildProcess>();
    qztest::ChildOptions options;
    options.environment = session.Environment();
    if (const char* path = std::getenv ("PATH"))
        options.environment.push_back (std::string ("PATH=") + path);
    options.workingFolder = tree;
    // Its lines and the program's go to a file; run.sh ends in an exec, so the id stays the program's.
    const std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$0\" >>\"$1\" 2>&1", tree + "/run.sh",
                                        session.Root() + "/run.sh.out"};
    const auto start = std::chrono::steady_clock::now();
    if (!session.StartInSession (*run.script, argv, options))
        return run;
    if (qztest::WaitUntil ([&] { return !qztest::WindowsOfProcess (session.Display(), run.script->Pid()).empty(); },
                           timeoutMs, 2))
        run.toWindowMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    return run;
}

bool Close (qztest::ProgramSession& session, Run& run)
{
    if (auto* close = session.StartProgram ("WvGamingUI", {"--close"}))
        close->WaitForExit (20000);
    return run.script->WaitForExit (20000).has_value();
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 7;
    const std::string tree = argc > 2 ? argv[2] : qztest::SourceFolder();
    if (tree.empty() || ::access ((tree + "/run.sh").c_str(), X_OK) != 0)
    {
        std::fprintf (stderr, "run_script_figures: no run.sh in \"%s\"\n", tree.c_str());
        return 2;
    }
    qztest::PrivateXServer server;
    qztest::ProgramSession session;
    if (server.Display().empty() || !session.IsReady() || !session.SkipAgreement())
    {
        std::fprintf (stderr, "run_script_figures: could not prepare the session: %s\n",
                      session.NotReadyReason().c_str());
        return 1;
    }
    session.SetDisplay (server.Display());

    auto first = StartToWindow (session, tree, 120000);
    if (first.toWindowMs < 0)
    {
        std::fprintf (stderr, "run_script_figures: the first run showed no window:\n%s",
                      qztest::ReadTextFile (session.Root() + "/run.sh.out").c_str());
        return 1;
    }
    std::printf ("first ./run.sh (registers the service, starts the virtual mouse and the chain): %.0f ms\n",
                 first.toWindowMs);
    // The chain it started settles before the repeats.
    std::this_thread::sleep_for (std::chrono::seconds (5));
    Close (session, first);

    // Each repeat is followed by the settings program started alone, so that the script's own
    // share shows under the same load.
    std::vector<double> times, alone;
    for (int i = 0; i < runs; ++i)
    {
        auto run = StartToWindow (session, tree, 60000);
        if (run.toWindowMs < 0)
        {
            std::fprintf (stderr, "run_script_figures: run %d showed no window\n", i + 1);
            return 1;
        }
        std::this_thread::sleep_for (std::chrono::seconds (1));
        Close (session, run);
        const auto start = std::chrono::steady_clock::now();
        const auto shown = session.StartToWindow ("WvGamingUI", {}, {}, 60000);
        if (!shown.window)
        {
            std::fprintf (stderr, "run_script_figures: the program alone showed no window\n");
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        std::printf ("repeat ./run.sh %d: %.0f ms to the window (the program alone: %.0f ms)\n", i + 1, run.toWindowMs,
                     ms);
        std::fflush (stdout);
        times.push_back (run.toWindowMs);
        alone.push_back (ms);
        std::this_thread::sleep_for (std::chrono::seconds (1));
        if (auto* close = session.StartProgram ("WvGamingUI", {"--close"}))
            close->WaitForExit (20000);
        shown.program->WaitForExit (20000);
    }
    std::sort (times.begin(), times.end());
    std::sort (alone.begin(), alone.end());
    const double median = times[times.size() / 2];
    std::printf ("repeat ./run.sh to the window: median %.0f ms, min %.0f, max %.0f (bound %.0f ms); the program "
                 "alone: median %.0f ms\n",
                 median, times.front(), times.back(), kBoundMs, alone[alone.size() / 2]);
    session.StopAll();
    return median < kBoundMs ? 0 : 1;
}
