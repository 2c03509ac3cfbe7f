// ui_start_bench [runs]: starts WvGamingUI and the bare JUCE window alternately (default five
// times each) on the current DISPLAY, in a private session like the end-to-end tests (service
// registered, agreement done, virtual mouse), and prints the medians of the time from exec to
// the first mapped window and of the resident memory 5 s later, side by side.
//   QZ_PROGRAM_DIR  the program folder to copy (default: this tool's own folder)
#include "ProcFigures.h"
#include "ProgramSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace
{
struct Sample
{
    double startMs = -1.0;
    long rssKb = -1;
};

Sample Measure (qztest::ProgramSession& session, const std::string& program, const std::vector<std::string>& args)
{
    Sample sample;
    const auto start = std::chrono::steady_clock::now();
    auto* child = session.StartProgram (program, args);
    if (child == nullptr)
        return sample;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds (30))
    {
        if (!qztest::WindowsOfProcess (session.Display(), child->Pid()).empty())
        {
            sample.startMs =
                std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    std::this_thread::sleep_for (std::chrono::seconds (5));
    sample.rssKb = qztest::StatusNumber (qztest::ProcFolder (child->Pid()), "VmRSS");
    child->Stop (5000);
    return sample;
}

double Median (std::vector<double> values)
{
    if (values.empty())
        return -1.0;
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 5;
    if (std::getenv ("DISPLAY") == nullptr)
    {
        std::fprintf (stderr, "ui_start_bench: no DISPLAY (run it under xvfb-run or on a desktop)\n");
        return 2;
    }
    if (std::getenv ("QZ_PROGRAM_DIR") == nullptr)
    {
        char self[4096] = {};
        const auto n = readlink ("/proc/self/exe", self, sizeof self - 1);
        std::string folder (self, n > 0 ? (size_t) n : 0);
        setenv ("QZ_PROGRAM_DIR", folder.substr (0, folder.rfind ('/')).c_str(), 1);
    }

    qztest::ProgramSession session;
    if (!session.IsReady() || !session.StartVirtualMouse() || !session.SkipAgreement() || !session.RegisterService (2))
    {
        std::fprintf (stderr, "ui_start_bench: could not prepare the session\n");
        return 1;
    }

    std::vector<double> uiStart, uiRss, bareStart, bareRss;
    for (int i = 0; i < runs; ++i)
    {
        const auto ui = Measure (session, "WvGamingUI", {});
        const auto bare = Measure (session, "bare_window", {"--width", "1824", "--height", "1026"});
        std::printf ("run %d: WvGamingUI %7.1f ms %6ld KiB   bare_window %7.1f ms %6ld KiB\n", i + 1, ui.startMs,
                     ui.rssKb, bare.startMs, bare.rssKb);
        std::fflush (stdout);
        uiStart.push_back (ui.startMs);
        uiRss.push_back ((double) ui.rssKb);
        bareStart.push_back (bare.startMs);
        bareRss.push_back ((double) bare.rssKb);
    }
    const double us = Median (uiStart), bs = Median (bareStart);
    const double um = Median (uiRss) / 1024.0, bm = Median (bareRss) / 1024.0;
    std::printf ("\nmedian of %d          WvGamingUI   bare_window   ratio\n", runs);
    std::printf ("exec to first map   %8.1f ms   %8.1f ms   %5.2fx  (bound 3x)\n", us, bs, bs > 0 ? us / bs : 0.0);
    std::printf ("resident after 5 s  %8.1f MiB  %8.1f MiB          (bound 45 MiB)\n", um, bm);
    return 0;
}
