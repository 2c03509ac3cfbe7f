// sarvik-virtual-mouse: a simulated mouse that the programs reach through QZ_VIRTUAL_MOUSE_DIR.
//
//   sarvik-virtual-mouse [--dir FOLDER] [--interfaces cable,receiver,bluetooth] [--battery 0-100]
//                        [--firmware N] [--latency MS] [--state FILE] [--command-log FILE]
//   sarvik-virtual-mouse --print-dir
//
// Serves one socket per interface in FOLDER until SIGINT or SIGTERM, then removes them. One
// virtual mouse serves a folder: a second one on it is refused (exit code 3).

#include "SimStateFile.h"
#include "VirtualHello.h"
#include "VirtualMouseServer.h"

#include <Common/Platform/Folders.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Prints to stdout and exits 0, including the testing options --command-log and --hold-command.
void Usage()
{
    std::printf ("usage: sarvik-virtual-mouse [--dir FOLDER] [--interfaces cable,receiver,bluetooth]\n"
                 "                            [--battery 0-100] [--firmware N] [--latency MS] [--state FILE]\n"
                 "                            [--command-log FILE]  (tests: a line per report received)\n"
                 "                            [--hold-command CODE:MS]  (tests: the write command CODE, in hex,\n"
                 "                            held MS ms once it arrives, then carried out)\n"
                 "       sarvik-virtual-mouse --print-dir     (the folder served without --dir)\n"
                 "Serves a simulated mouse; start the programs with QZ_VIRTUAL_MOUSE_DIR=FOLDER.\n"
                 "FOLDER defaults to $QZ_VIRTUAL_MOUSE_DIR, else the folder --print-dir prints (virtual-mouse\n"
                 "in the programs' private runtime folder). Another virtual mouse serving FOLDER is refused\n"
                 "(exit code 3).\n");
}

// The folder the programs' runtime folder gives; empty when there is no safe one.
std::string DefaultFolder()
{
    // The runtime folder is optional. When there is none the result is an empty string, which main
    // and --print-dir treat as "no folder".
    const auto runtime = zov::platform::RuntimeFolder();
    return runtime ? *runtime + "/virtual-mouse" : std::string();
}

// Splits the list on commas and maps each item to a kind. Duplicates are kept, so "cable,cable"
// gives two Cable entries. Any empty item is rejected: "", "cable," and "cable,,receiver" all
// fail. On failure, kinds may still hold the items parsed before the bad one.
bool ParseKinds (const std::string& list, std::vector<qzmou::sim::SimKind>& kinds)
{
    kinds.clear();
    size_t start = 0;
    // Using <= rather than < lets a trailing comma produce a final empty item, which is then
    // rejected. For example, "cable," sets start to 6, which equals the size, so the item is "".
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
    bool folderGiven = false;
    // The environment is read before the arguments, so a later --dir overrides it. An empty value
    // counts as unset.
    if (const char* d = std::getenv (tqHid::kVirtualMouseDirVar); d != nullptr && d[0] != 0)
    {
        options.folder = d;
        folderGiven = true;
    }

    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--help" || a == "-h")
            return Usage(), 0;
        if (a == "--print-dir")
        {
            // Callers (run.sh) ask for the folder rather than work it out themselves.
            if (argc != 2)
                return std::fprintf (stderr, "sarvik-virtual-mouse: --print-dir takes no other option\n"), 2;
            const auto folder = folderGiven ? options.folder : DefaultFolder();
            if (folder.empty())
                return std::fprintf (stderr, "sarvik-virtual-mouse: no private runtime folder\n"), 1;
            std::printf ("%s\n", folder.c_str());
            return 0;
        }
        const bool known = a == "--dir" || a == "--state" || a == "--interfaces" || a == "--battery" ||
                           a == "--firmware" || a == "--latency" || a == "--command-log" || a == "--hold-command";
        if (!known)
        {
            std::fprintf (stderr, "sarvik-virtual-mouse: unknown option %s (--help lists them)\n", a.c_str());
            return 2;
        }
        if (!hasValue)
        {
            std::fprintf (stderr, "sarvik-virtual-mouse: missing value after %s\n", a.c_str());
            return 2;
        }
        // Takes the next argument as the value whatever it looks like. For example, "--dir
        // --state" uses "--state" as the folder.
        const std::string v = argv[++i];
        char* end = nullptr;
        if (a == "--dir")
        {
            options.folder = v;
            folderGiven = true;
        }
        else if (a == "--state")
            options.stateFile = v;
        else if (a == "--command-log")
            options.commandLog = v;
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
            // The end check rejects trailing text such as "50x". An empty value leaves end at the
            // start, so it parses as 0 and is accepted.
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
        else if (a == "--hold-command")
        {
            // The code is parsed as hex, and strtol base 16 also takes a 0x prefix. For example,
            // "3A:500" gives code 58 held for 500 ms. Without the colon, ms stays -1 and the check
            // below fails.
            const long code = std::strtol (v.c_str(), &end, 16);
            const long ms = *end == ':' ? std::strtol (end + 1, &end, 10) : -1;
            if (*end != 0 || code < 0 || code > 0xFF || ms < 1 || ms > 60000)
                return std::fprintf (stderr,
                                     "sarvik-virtual-mouse: --hold-command is CODE:MS (hex code, 1 to 60000 ms)\n"),
                       2;
            options.holdCommand = int (code);
            options.holdFor = std::chrono::milliseconds (ms);
        }
        else if (a == "--latency")
        {
            const double ms = std::strtod (v.c_str(), &end);
            // The negated range test also rejects NaN, which fails every comparison.
            if (*end != 0 || !(ms >= 0 && ms <= 10000))
                return std::fprintf (stderr, "sarvik-virtual-mouse: latency is 0 to 10000 ms\n"), 2;
            // Milliseconds become whole microseconds, truncated. For example, "1.5" gives 1500 µs,
            // and 0.0004 gives 0.
            options.latency = std::chrono::microseconds (long (ms * 1000));
        }
    }
    // The default folder is looked up only when neither the environment nor --dir gave one. The
    // assignment inside the test stores it in options before the empty check.
    if (!folderGiven && (options.folder = DefaultFolder()).empty())
    {
        std::fprintf (stderr, "sarvik-virtual-mouse: no private runtime folder; give one with --dir\n");
        return 1;
    }

    // Signals are taken by sigwait below; every thread inherits the mask.
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGINT);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    // The mask is set before Start so every server thread inherits it. A signal then waits for
    // sigwait instead of reaching a thread whose default action would end the process without
    // Stop. SIGHUP also stops the server.
    pthread_sigmask (SIG_BLOCK, &set, nullptr);
    // With SIGPIPE ignored, a send to a client that has gone fails with an error rather than
    // killing the process.
    std::signal (SIGPIPE, SIG_IGN);

    qzvm::VirtualMouseServer server;
    std::string error;
    if (!server.Start (options, error))
    {
        std::fprintf (stderr, "sarvik-virtual-mouse: %s\n", error.c_str());
        // A caller such as run.sh tells "already served" (the mouse is there) from a failure.
        return server.FolderTaken() ? 3 : 1;
    }
    std::printf ("sarvik-virtual-mouse: serving in %s\n", options.folder.c_str());
    // The flush matters when stdout is a pipe. A parent that reads until this newline, as the
    // memory program does, would otherwise wait until buffered output is written.
    std::fflush (stdout);
    int sig = 0;
    // Blocks until SIGINT, SIGTERM or SIGHUP arrives. Which one arrived does not change the
    // shutdown.
    sigwait (&set, &sig);
    // Stop removes the sockets, so the folder no longer reads as served.
    server.Stop();
    return 0;
}
