// The service program on Linux: one copy per user, started by the user's service manager (a
// user unit) or by the settings program; it serves the control socket in the user's private
// runtime folder until SIGTERM (the service's stop).
#include "LinuxSeams.h"
#include "ServiceHost.h"

#include <Portable/ServiceLog.h>
#include <Portable/UninstallCleanup.h>

#include <Common/Platform/Folders.h>
#include <Common/Platform/ServiceWire.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace zov;

// Makes every missing folder of an absolute path, each private (0700) as XDG asks of the
// folders it names; false when the path is not a folder at the end.
bool MakeFolders (const std::string& path)
{
    for (std::size_t slash = path.find ('/', 1);; slash = path.find ('/', slash + 1))
    {
        const auto part = path.substr (0, slash);
        if (!part.empty())
            ::mkdir (part.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    struct stat st
    {
    };
    return ::stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
}

// "$XDG_STATE_HOME/Sarvik" (else ~/.local/state/Sarvik), created private; used only when it is
// a real folder of ours that nobody else can reach (another user may have planted it).
std::string OwnLogFolder()
{
    const auto state = platform::OwnStateFolder();
    if (!state || !MakeFolders (*state))
        return {};
    const auto folder = *state + "/Sarvik";
    ::mkdir (folder.c_str(), 0700);
    return platform::IsPrivateDirectory (folder) ? folder : std::string();
}

constexpr const char* kUsage =
    "usage: WvService             runs the service for the calling user until SIGTERM\n"
    "       WvService --install | --uninstall\n"
    "                             return at once: on Linux install-user-service registers the\n"
    "                             service (install-user-service --remove stops and removes it)\n";

// The command line: the service's "--install" and "--uninstall" return at once, as they do on
// Windows; anything else unknown is refused rather than taken as a start. -1: run the service.
int Options (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--install") == 0 || std::strcmp (argv[i], "--uninstall") == 0)
        {
            std::fprintf (stderr,
                          "WvService: %s does nothing on Linux; the registration is install-user-service's "
                          "(its --remove stops and removes it)\n",
                          argv[i]);
            return 0;
        }
    if (argc < 2)
        return -1;
    if (std::strcmp (argv[1], "--help") == 0 || std::strcmp (argv[1], "-h") == 0)
        return std::fputs (kUsage, stdout), 0;
    std::fprintf (stderr, "WvService: unknown option %s (--help lists them)\n", argv[1]);
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    if (const int done = Options (argc, argv); done >= 0)
        return done;

    // Stop signals are read from a descriptor; every thread made later inherits the block.
    sigset_t stopSignals;
    ::sigemptyset (&stopSignals);
    ::sigaddset (&stopSignals, SIGTERM);
    ::sigaddset (&stopSignals, SIGINT);
    ::pthread_sigmask (SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = ::signalfd (-1, &stopSignals, SFD_CLOEXEC);

    const auto logFolder = OwnLogFolder();
    if (logFolder.empty() || !service::initServiceLog (platform::JoinPath (logFolder, "WvService.log"), "WvService"))
        SERVICE_LOG_WARNING ("No private log folder of ours: logging to standard error only");
    SERVICE_LOG_INFO ("WvService started (pid " + std::to_string (::getpid()) + ")");
    service::SetDebugOutput ([] (const std::string& text) { SERVICE_LOG_WARNING (text); });

    std::string runtimeProblem;
    const auto runtime = platform::RuntimeFolder (runtimeProblem);
    if (!runtime)
    {
        SERVICE_LOG_ERROR ("No private runtime folder: cannot serve controls: " + runtimeProblem);
        return 1;
    }
    const std::string name = "WvPkService";
    int lockFd = -1;
    std::string lockRefusal;
    if (!service::TakeSingleCopyLock (platform::JoinPath (*runtime, name + ".lock"), lockFd, &lockRefusal))
    {
        if (!lockRefusal.empty())
        {
            SERVICE_LOG_ERROR ("Cannot take the copy lock: " + lockRefusal);
            return 1;
        }
        SERVICE_LOG_INFO ("The service already runs for this user");
        return 0;
    }

    auto& sessions = platform::GetSessions();
    service::NotifyStatusSink status;
    // Started by the user's service manager: the programs we start get scopes of their own.
    auto manager = service::ConnectUserManager();
    if (manager)
        SERVICE_LOG_INFO ("Run by the user's service manager: programs start in scopes of their own");
    service::LinuxDesktop desktop (sessions, manager.get());
    service::SessionBgLauncher launcher (desktop);
    service::EventSignaller signaller;
    service::AccountCleanup cleanup;
    int result = 0;
    {
        service::GamingMouseService gamingService (
            {status, sessions, platform::GetProcessTable(), launcher, signaller, cleanup});
        auto logons = service::MakeLogindLogonMonitor (sessions);
        service::HostOptions options;
        options.socketPath = platform::JoinPath (*runtime, platform::servicewire::SocketFileName (name));
        options.stopSignalFd = signalFd;
        options.logons = logons.get();
        result = service::RunServiceHost (gamingService, sessions, options);
    }
    SERVICE_LOG_INFO ("WvService ends (" + std::to_string (result) + ")");
    service::shutdownServiceLog();
    return result;
}
