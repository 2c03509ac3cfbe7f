// sarvik-virtual-mouse: a simulated mouse that the programs reach through QZ_VIRTUAL_MOUSE_DIR.
//
//   sarvik-virtual-mouse [--dir FOLDER] [--interfaces cable,receiver,bluetooth] [--battery 0-100]
//                        [--firmware N] [--latency MS] [--state FILE]
//
// Serves one socket per interface in FOLDER until SIGINT or SIGTERM, then removes them.

#include "SimStateFile.h"
#include "VirtualHello.h"
#include "VirtualMouseServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Usage()
{
    std::printf ("usage: sarvik-virtual-mouse [--dir FOLDER] [--interfaces cable,receiver,bluetooth]\n"
                 "                            [--battery 0-100] [--firmware N] [--latency MS] [--state FILE]\n"
                 "Serves a simulated mouse; start the programs with QZ_VIRTUAL_MOUSE_DIR=FOLDER.\n"
                 "FOLDER defaults to $QZ_VIRTUAL_MOUSE_DIR, else $XDG_RUNTIME_DIR/sarvik-virtual-mouse.\n");
}

bool ParseKinds (const std::string& list, std::vector<qzmou::sim::SimKind>& kinds)
{
    kinds.clear();
    size_t start = 0;
    while (start <= list.size())
    {
        const size_t comma = list.find (',', start);
        const std::string item = list.substr (start, comma == std::string::npos ? std::string::npos : comma - start);
        if (item == "cable")
            kinds.push_back (qzmou::sim::SimKind::Cable);
        else if (item == "receiver")
            kinds.push_back (qzmou::sim::SimKind::Receiver);
        else if (item == "bluetooth")
            kinds.push_back (qzmou::sim::SimKind::Bluetooth);
        else
            return false;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !kinds.empty();
}
} // namespace

int main (int argc, char** argv)
{
    qzvm::ServerOptions options;
    if (const char* d = std::getenv (tqHid::kVirtualMouseDirVar); d != nullptr && d[0] != 0)
        options.folder = d;
    else if (const char* r = std::getenv ("XDG_RUNTIME_DIR"); r != nullptr && r[0] != 0)
        options.folder = std::string (r) + "/sarvik-virtual-mouse";
    else
        options.folder = "/tmp/sarvik-virtual-mouse-" + std::to_string (getuid());

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Usage(), 0;
        if (!hasValue)
        {
            std::fprintf (stderr, "sarvik-virtual-mouse: missing value after %s\n", a.c_str());
            return 2;
        }
        const std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--dir")
            options.folder = v;
        else if (a == "--state")
            options.stateFile = v;
        else if (a == "--interfaces")
        {
            if (!ParseKinds (v, options.kinds))
            {
                std::fprintf (stderr, "sarvik-virtual-mouse: interfaces are cable, receiver and bluetooth\n");
                return 2;
            }
        }
        else if (a == "--battery")
        {
            const long level = std::strtol (v.c_str(), &end, 10);
            if (*end != 0 || level < 0 || level > 100)
                return std::fprintf (stderr, "sarvik-virtual-mouse: battery is 0 to 100\n"), 2;
            options.battery = int (level);
        }
        else if (a == "--firmware")
        {
            const long number = std::strtol (v.c_str(), &end, 10);
            if (*end != 0 || number < 0 || number > long (qzvm::kMaxFirmwareNumber))
                return std::fprintf (stderr, "sarvik-virtual-mouse: firmware is 0 to %u\n", qzvm::kMaxFirmwareNumber),
                       2;
            options.firmware = int (number);
        }
        else if (a == "--latency")
        {
            const double ms = std::strtod (v.c_str(), &end);
            if (*end != 0 || !(ms >= 0 && ms <= 10000))
                return std::fprintf (stderr, "sarvik-virtual-mouse: latency is 0 to 10000 ms\n"), 2;
            options.latency = std::chrono::microseconds (long (ms * 1000));
        }
        else
        {
            Usage();
            return 2;
        }
    }

    // Signals are taken by sigwait below; every thread inherits the mask.
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    std::signal (SIGPIPE, SIG_IGN);

    qzvm::VirtualMouseServer server;
    std::string error;
    if (!server.Start (options, error))
    {
        std::fprintf (stderr, "sarvik-virtual-mouse: %s\n", error.c_str());
        return 1;
    }
    std::printf ("sarvik-virtual-mouse: serving in %s\n", options.folder.c_str());
    std::fflush (stdout);
    int sig = 0;
    sigwait (&set, &sig);
    server.Stop();
    return 0;
}
