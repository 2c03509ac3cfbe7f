// tray_figures (under xvfb-run -a): starts the virtual mouse (receiver) and the tray with a full
// mouse.json (15 macros of 90 events), then prints the tray's resident memory 5 s after start and
// the CPU time it uses over the next 30 s of idling, with each thread's share and wake-ups (what
// still wakes an idle tray). It does so for each case a user may have: no tray area at all, the
// icon docked in a real XEmbed tray area (trayer), and, where a StatusNotifierWatcher and a host
// are installed, the icon listed over a private session bus. Exit code 1 when a figure is out of
// bounds.
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "StatusWatcher.h"

#include <Common/Settings/MacroSet.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
constexpr double kMaxResidentMiB = 25.0;
constexpr double kMaxIdleCpuMs = 20.0;

std::string FullMouseJson()
{
    juce::Array<juce::var> macros;
    for (int m = 0; m < 15; ++m)
    {
        zov::sarvik::MacroSet record;
        record.Name = "Macro " + juce::String (m + 1);
        record.ID = juce::Uuid().toString();
        record.MacroType = zov::sarvik::MacroTypeSequence;
        for (int e = 0; e < 90; ++e)
            record.Macro.push_back (
                {uint8_t (e % 3 == 2 ? zov::sarvik::MacroEventDelay
                                     : (e % 3 == 0 ? zov::sarvik::MacroEventKeyDown : zov::sarvik::MacroEventKeyUp)),
                 uint32_t (e % 3 == 2 ? 20 : 0x41 + (e / 3) % 26)});
        macros.add (zov::sarvik::MacroSetToJson (record));
    }
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    root->setProperty ("Language", 1);
    root->setProperty ("Macros", macros);
    return juce::JSON::toString (root.get()).toStdString();
}

// Resident set size (MiB) and user + system CPU time (ms) of a process.
bool ReadProc (pid_t pid, double& residentMiB, double& cpuMs)
{
    const auto proc = qztest::ProcFolder (pid);
    const long residentKb = qztest::StatusNumber (proc, "VmRSS");
    const long ticks = qztest::CpuTicks (proc);
    if (residentKb < 0 || ticks < 0)
        return false;
    residentMiB = double (residentKb) / 1024.0;
    cpuMs = qztest::TicksToMs (ticks);
    return true;
}

// Per thread (by id): its name, CPU time (ms) and voluntary context switches (its wake-ups).
struct ThreadSample
{
    std::string name;
    double cpuMs = 0;
    long wakeUps = 0;
};

std::map<std::string, ThreadSample> SampleThreads (pid_t pid)
{
    std::map<std::string, ThreadSample> threads;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator (qztest::ProcFolder (pid) + "/task", ec))
    {
        const auto proc = task.path().string();
        const long ticks = qztest::CpuTicks (proc);
        if (ticks < 0)
            continue;
        ThreadSample sample;
        std::ifstream comm (proc + "/comm");
        std::getline (comm, sample.name);
        sample.cpuMs = qztest::TicksToMs (ticks);
        sample.wakeUps = std::max (0L, qztest::StatusNumber (proc, "voluntary_ctxt_switches"));
        threads[task.path().filename().string()] = sample;
    }
    return threads;
}
enum class Host
{
    None,
    XEmbedArea,
    StatusNotifier
};

// One case: a fresh session with the host running before the tray; false when the tray could
// not be measured; `withinBounds` says whether its figures are.
bool Measure (Host host, bool& withinBounds)
{
    qztest::ProgramSession session;
    if (!session.IsReady() || !session.StartVirtualMouse ({}, "receiver") ||
        !session.WriteDataFile ("mouse.json", FullMouseJson()))
    {
        std::fprintf (stderr, "tray_figures: cannot prepare the session (DISPLAY set? run under xvfb-run -a)\n");
        return false;
    }
    qztest::ChildOptions options;
    options.environment = session.Environment();
    options.errorFile = "/dev/null";
    std::unique_ptr<qztest::PrivateSessionBus> bus;
    qztest::ChildProcess area, watcher, panel;
    if (host == Host::XEmbedArea && !area.Start ({"/usr/bin/trayer", "--edge", "top", "--align", "left", "--widthtype",
                                                  "pixel", "--width", "120", "--height", "32"},
                                                 options))
        return false;
    if (host == Host::StatusNotifier)
    {
        bus = std::make_unique<qztest::PrivateSessionBus>();
        if (!bus->IsReady())
            return false;
        session.SetSessionBus (bus->Address());
        options.environment = session.Environment();
        if (!watcher.Start ({"/usr/bin/status-notifier-watcher"}, options) ||
            !panel.Start ({"/usr/bin/gtk-sni-tray-standalone"}, options))
            return false;
    }
    std::this_thread::sleep_for (std::chrono::seconds (host == Host::None ? 0 : 2)); // the host is up
    auto* tray = session.StartProgram ("WvGamingTray");
    if (tray == nullptr)
    {
        std::fprintf (stderr, "tray_figures: cannot start WvGamingTray\n");
        return false;
    }
    std::this_thread::sleep_for (std::chrono::seconds (5));
    double resident = 0, cpuStart = 0, cpuEnd = 0, ignored = 0;
    if (!ReadProc (tray->Pid(), resident, cpuStart))
    {
        std::fprintf (stderr, "tray_figures: the tray ended early\n");
        return false;
    }
    // Where the icon is: docked (a window of the tray inside the area's), or listed by the watcher.
    std::string where = "no tray area, no watcher: no icon";
    if (host == Host::XEmbedArea)
    {
        where = "docked in trayer: no";
        for (const auto& w : qztest::WindowsOfProcess (session.Display(), tray->Pid()))
            if (!w.topLevel)
                where = "docked in trayer: " + std::to_string (w.width) + "x" + std::to_string (w.height) + " px";
    }
    else if (host == Host::StatusNotifier)
    {
        qztest::TestStatusWatcher client (bus->Address());
        where = "listed by the watcher: no";
        for (const auto& item : client.ListedItems())
            if (item.find ("-" + std::to_string (tray->Pid()) + "-") != std::string::npos)
                where = "listed by the watcher (shown by gtk-sni-tray-standalone): yes";
    }
    const auto threadsBefore = SampleThreads (tray->Pid());
    std::this_thread::sleep_for (std::chrono::seconds (30));
    const auto threadsAfter = SampleThreads (tray->Pid());
    if (!ReadProc (tray->Pid(), ignored, cpuEnd))
    {
        std::fprintf (stderr, "tray_figures: the tray ended early\n");
        return false;
    }
    const double idleCpu = cpuEnd - cpuStart;
    std::printf ("%s\n", where.c_str());
    std::printf ("  resident memory 5 s after start: %.1f MiB (bound %.0f MiB)\n", resident, kMaxResidentMiB);
    std::printf ("  CPU time over 30 s idle: %.0f ms (bound %.0f ms)\n", idleCpu, kMaxIdleCpuMs);
    for (const auto& [id, after] : threadsAfter)
    {
        const auto before = threadsBefore.find (id);
        const auto cpu = after.cpuMs - (before == threadsBefore.end() ? 0.0 : before->second.cpuMs);
        const auto wakeUps = after.wakeUps - (before == threadsBefore.end() ? 0 : before->second.wakeUps);
        std::printf ("    thread %-16s %4.0f ms, %5ld wake-ups\n", after.name.c_str(), cpu, wakeUps);
    }
    std::fflush (stdout);
    session.StopAll();
    withinBounds = resident <= kMaxResidentMiB && idleCpu <= kMaxIdleCpuMs;
    return true;
}

bool Installed (const char* program)
{
    return ::access (program, X_OK) == 0;
}
} // namespace

int main (int, char* argv[])
{
    // The programs beside this tool form the program folder the session copies.
    const auto programs = juce::File (juce::String (argv[0])).getParentDirectory().getFullPathName();
    ::setenv ("QZ_PROGRAM_DIR", programs.toRawUTF8(), 0);
    bool allWithin = true;
    for (const auto host : {Host::None, Host::XEmbedArea, Host::StatusNotifier})
    {
        if (host == Host::XEmbedArea && !Installed ("/usr/bin/trayer"))
        {
            std::printf ("docked in trayer: not measured (trayer is not installed)\n");
            continue;
        }
        if (host == Host::StatusNotifier &&
            (!Installed ("/usr/bin/status-notifier-watcher") || !Installed ("/usr/bin/gtk-sni-tray-standalone")))
        {
            std::printf ("listed over the bus: not measured (no StatusNotifierWatcher or host installed)\n");
            continue;
        }
        bool within = false;
        if (!Measure (host, within))
            return 2;
        allWithin = allWithin && within;
    }
    return allWithin ? 0 : 1;
}
