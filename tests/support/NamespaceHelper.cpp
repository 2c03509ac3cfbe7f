// sarvik-test-namespace: the private namespaces of an end-to-end session.
//
//   sarvik-test-namespace hold [--pid] [--user] [--net none|link] <passwd file>
//       Makes a mount namespace whose /etc/passwd is the given file (the session's account
//       database) and, with --pid, a PID namespace with its own /proc. With --user (for a caller
//       that is not root) all of them belong to a new user namespace mapping the caller's own ids
//       only. With --net, a network namespace too: loopback up, and with "link" one more
//       interface up with an address (10.213.0.1/24, a bridge without ports), so that the
//       programs find a network; without it they find loopback alone.
//       Prints the process id (in the caller's view) whose /proc/<pid>/ns/ the session enters,
//       and holds the namespaces until its standard input closes or it is ended; the PID
//       namespace's processes end with it.
//   sarvik-test-namespace enter <pid> [--user] [--net] [--fork] [--no-file-override] <program> [arguments...]
//       Runs the program in the mount namespace (user and network namespace) of <pid>. The PID
//       namespace is the caller's choice (the session spawns this with it set); with --fork it is
//       entered here and the program runs as a child, whose end is this process's end. With
//       --no-file-override the program and everything it starts run without the power to pass
//       by a file's permissions (root's CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH).
//   sarvik-test-namespace listen <pid> [--user] <unix socket>
//       Makes a TCP socket listening on 127.0.0.1 (a free port) in the network namespace of
//       <pid> and hands it over the unix socket (a listening one, the caller's), so that the
//       caller serves the session's programs from outside their network.
//
// Exit 125 when a namespace cannot be made or entered (the reason on standard error), 127 when
// the program cannot start.
#include "UnixSockets.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
int Fail (const char* what)
{
    std::fprintf (stderr, "sarvik-test-namespace: %s: %s\n", what, std::strerror (errno));
    return 125;
}

bool WriteFile (const char* path, const std::string& text)
{
    const int fd = ::open (path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write (fd, text.data(), text.size()) == (ssize_t) text.size();
    ::close (fd);
    return ok;
}

// A user namespace in which the caller keeps its own user and group id.
bool MakeUserNamespace()
{
    const auto uid = ::geteuid();
    const auto gid = ::getegid();
    return ::unshare (CLONE_NEWUSER) == 0 && WriteFile ("/proc/self/setgroups", "deny") &&
           WriteFile ("/proc/self/uid_map", std::to_string (uid) + " " + std::to_string (uid) + " 1\n") &&
           WriteFile ("/proc/self/gid_map", std::to_string (gid) + " " + std::to_string (gid) + " 1\n");
}

bool SetUp (int control, const char* name)
{
    ifreq request{};
    std::strncpy (request.ifr_name, name, IFNAMSIZ - 1);
    if (::ioctl (control, SIOCGIFFLAGS, &request) != 0)
        return false;
    request.ifr_flags |= IFF_UP;
    return ::ioctl (control, SIOCSIFFLAGS, &request) == 0;
}

// In a new network namespace: loopback up (a new namespace has it down), and with `link` an
// interface up with an address. A bridge is made by an ioctl the kernel's bridge code answers
// without a module to load (which a namespace may not ask for) and is "running" without ports.
bool MakeNetwork (bool link)
{
    const int control = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (control < 0)
        return false;
    bool ok = SetUp (control, "lo");
    if (ok && link)
    {
        const char* name = "qzlink0";
        ok = ::ioctl (control, SIOCBRADDBR, name) == 0;
        ifreq request{};
        std::strncpy (request.ifr_name, name, IFNAMSIZ - 1);
        auto* address = reinterpret_cast<sockaddr_in*> (&request.ifr_addr);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl (0x0ad50001); // 10.213.0.1
        ok = ok && ::ioctl (control, SIOCSIFADDR, &request) == 0;
        address->sin_addr.s_addr = htonl (0xffffff00);
        ok = ok && ::ioctl (control, SIOCSIFNETMASK, &request) == 0 && SetUp (control, name);
    }
    ::close (control);
    return ok;
}

// Blocks until standard input closes (the session that started us has gone or let go).
void WaitForInputToClose()
{
    char buffer[64];
    while (::read (STDIN_FILENO, buffer, sizeof buffer) > 0 || errno == EINTR)
        errno = 0;
}

// PID 1 of the namespace: reaps whatever is handed to it and ends (taking every process of
// the namespace with it) when standard input closes.
[[noreturn]] void RunInit()
{
    sigset_t chld;
    ::sigemptyset (&chld);
    ::sigaddset (&chld, SIGCHLD);
    ::sigprocmask (SIG_BLOCK, &chld, nullptr);
    const int sfd = ::signalfd (-1, &chld, SFD_CLOEXEC);
    for (;;)
    {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {sfd, POLLIN, 0}};
        if (::poll (fds, 2, -1) < 0 && errno != EINTR)
            ::_exit (1);
        if (fds[1].revents & POLLIN)
        {
            signalfd_siginfo info;
            while (::read (sfd, &info, sizeof info) == (ssize_t) sizeof info)
                ;
            while (::waitpid (-1, nullptr, WNOHANG) > 0)
                ;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR))
        {
            char buffer[64];
            if (::read (STDIN_FILENO, buffer, sizeof buffer) <= 0)
                ::_exit (0);
        }
    }
}

enum class Network
{
    Machine,
    None,
    Link
};

int Hold (bool pid, bool user, Network network, const char* passwd)
{
    if (user && !MakeUserNamespace())
        return Fail ("no user namespace");
    if (::unshare (CLONE_NEWNS | (pid ? CLONE_NEWPID : 0)) != 0)
        return Fail (pid ? "no PID and mount namespace" : "no mount namespace");
    if (network != Network::Machine && ::unshare (CLONE_NEWNET) != 0)
        return Fail ("no network namespace");
    if (network != Network::Machine && !MakeNetwork (network == Network::Link))
        return Fail (network == Network::Link ? "no network link in the network namespace" : "no loopback");
    // Nothing mounted here may reach the machine's mount table.
    if (::mount ("none", "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        return Fail ("cannot keep the mounts to this namespace");
    if (::mount (passwd, "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
        return Fail ("cannot put the account database in place");
    if (!pid)
    {
        std::printf ("%d\n", (int) ::getpid());
        std::fflush (stdout);
        WaitForInputToClose();
        return 0;
    }

    int ready[2];
    if (::pipe2 (ready, O_CLOEXEC) != 0)
        return Fail ("pipe");
    const pid_t init = ::fork();
    if (init < 0)
        return Fail ("fork");
    if (init == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::close (ready[0]);
        if (::mount ("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
        {
            Fail ("cannot mount the namespace's /proc");
            ::_exit (125);
        }
        (void) !::write (ready[1], "1", 1);
        ::close (ready[1]);
        RunInit();
    }
    ::close (ready[1]);
    char byte = 0;
    if (::read (ready[0], &byte, 1) != 1)
    {
        int status = 0;
        ::waitpid (init, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : 125;
    }
    std::printf ("%d\n", (int) init);
    std::fflush (stdout);
    // Ended by our input closing, or by a signal (the first process's parent-death signal):
    // the namespace ends with its first process.
    WaitForInputToClose();
    ::kill (init, SIGKILL);
    ::waitpid (init, nullptr, 0);
    return 0;
}

// Takes root's power over every file's permissions from this process and whatever it runs: out
// of the bounding set (an exec as root gives no more), the inheritable and the ambient set.
bool DropFileOverride()
{
    const int caps[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH};
    for (int cap : caps)
        if (::prctl (PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
            return false;
    if (::prctl (PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall (SYS_capget, &header, data) != 0)
        return false;
    for (int cap : caps)
    {
        const auto bit = ~(1u << (cap % 32));
        data[cap / 32].inheritable &= bit;
        data[cap / 32].effective &= bit;
        data[cap / 32].permitted &= bit;
    }
    return ::syscall (SYS_capset, &header, data) == 0;
}

pid_t forwardTo = 0;

int Listen (const char* pid, bool user, const char* handOver)
{
    const std::string base = std::string ("/proc/") + pid + "/ns/";
    const int userFd = user ? ::open ((base + "user").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int netFd = ::open ((base + "net").c_str(), O_RDONLY | O_CLOEXEC);
    if ((user && userFd < 0) || netFd < 0)
        return Fail ("no such session");
    if (user && ::setns (userFd, CLONE_NEWUSER) != 0)
        return Fail ("cannot enter the session's user namespace");
    if (::setns (netFd, CLONE_NEWNET) != 0)
        return Fail ("cannot enter the session's network namespace");
    const int listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    if (listener < 0 || ::bind (listener, (sockaddr*) &address, sizeof address) != 0 || ::listen (listener, 64) != 0)
        return Fail ("cannot listen in the session's network");
    // The caller's unix socket is a file: reached from any network.
    const int channel = qztest::ConnectToSocket (handOver);
    if (channel < 0)
        return Fail ("cannot reach the caller");
    if (!qztest::SendDescriptor (channel, listener))
        return Fail ("cannot hand the socket over");
    return 0;
}

int Enter (int argc, char** argv)
{
    const std::string base = std::string ("/proc/") + argv[0] + "/ns/";
    bool user = false;
    bool net = false;
    bool fork = false;
    bool fileOverride = true;
    int first = 1;
    for (; first < argc; ++first)
    {
        if (std::strcmp (argv[first], "--user") == 0)
            user = true;
        else if (std::strcmp (argv[first], "--net") == 0)
            net = true;
        else if (std::strcmp (argv[first], "--fork") == 0)
            fork = true;
        else if (std::strcmp (argv[first], "--no-file-override") == 0)
            fileOverride = false;
        else
            break;
    }
    if (first >= argc)
    {
        errno = EINVAL;
        return Fail ("no program");
    }
    char cwd[PATH_MAX];
    if (::getcwd (cwd, sizeof cwd) == nullptr)
        return Fail ("getcwd");
    // Opened before entering any: the mount namespace has a /proc of its own.
    const int userFd = user ? ::open ((base + "user").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    const int mntFd = ::open ((base + "mnt").c_str(), O_RDONLY | O_CLOEXEC);
    const int pidFd = ::open ((base + "pid").c_str(), O_RDONLY | O_CLOEXEC);
    const int netFd = net ? ::open ((base + "net").c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if ((user && userFd < 0) || mntFd < 0 || pidFd < 0 || (net && netFd < 0))
        return Fail ("no such session");
    if (user && ::setns (userFd, CLONE_NEWUSER) != 0)
        return Fail ("cannot enter the session's user namespace");
    if (net && ::setns (netFd, CLONE_NEWNET) != 0)
        return Fail ("cannot enter the session's network namespace");
    if (::setns (mntFd, CLONE_NEWNS) != 0)
        return Fail ("cannot enter the session's mount namespace");
    if (::chdir (cwd) != 0)
        return Fail ("chdir");
    if (fork && ::setns (pidFd, CLONE_NEWPID) != 0)
        return Fail ("cannot enter the session's PID namespace");

    // Never run a program outside the session's PID namespace (entered above with --fork; else
    // the caller's to set: the /proc seen now is the namespace's, where "self" exists only for
    // a process inside).
    struct stat target
    {
    };
    struct stat own
    {
    };
    if (!fork && (::fstat (pidFd, &target) != 0 || ::stat ("/proc/self/ns/pid", &own) != 0 ||
                  target.st_ino != own.st_ino || target.st_dev != own.st_dev))
    {
        errno = EPERM;
        return Fail ("not in the session's PID namespace");
    }
    for (int fd : {userFd, mntFd, pidFd, netFd})
        if (fd >= 0)
            ::close (fd);
    if (!fileOverride && !DropFileOverride())
        return Fail ("cannot give up the power over file permissions");

    if (!fork)
    {
        ::execv (argv[first], argv + first);
        std::fprintf (stderr, "sarvik-test-namespace: %s: %s\n", argv[first], std::strerror (errno));
        return 127;
    }

    forwardTo = ::fork();
    if (forwardTo < 0)
        return Fail ("fork");
    if (forwardTo == 0)
    {
        ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        ::execv (argv[first], argv + first);
        std::fprintf (stderr, "sarvik-test-namespace: %s: %s\n", argv[first], std::strerror (errno));
        ::_exit (127);
    }
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGCONT})
        ::signal (s, [] (int s) { ::kill (forwardTo, s); });
    int status = 0;
    while (::waitpid (forwardTo, &status, 0) < 0 && errno == EINTR)
        ;
    if (WIFSIGNALED (status))
    {
        ::signal (WTERMSIG (status), SIG_DFL);
        ::raise (WTERMSIG (status));
    }
    return WIFEXITED (status) ? WEXITSTATUS (status) : 125;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc >= 3 && std::strcmp (argv[1], "hold") == 0)
    {
        bool pid = false;
        bool user = false;
        Network network = Network::Machine;
        int i = 2;
        for (; i < argc - 1; ++i)
        {
            if (std::strcmp (argv[i], "--pid") == 0)
                pid = true;
            else if (std::strcmp (argv[i], "--user") == 0)
                user = true;
            else if (std::strcmp (argv[i], "--net") == 0 && i + 1 < argc - 1)
                network = std::strcmp (argv[++i], "link") == 0 ? Network::Link : Network::None;
        }
        return Hold (pid, user, network, argv[argc - 1]);
    }
    if (argc >= 4 && std::strcmp (argv[1], "enter") == 0)
        return Enter (argc - 2, argv + 2);
    if (argc >= 4 && std::strcmp (argv[1], "listen") == 0)
    {
        const bool user = argc >= 5 && std::strcmp (argv[3], "--user") == 0;
        return Listen (argv[2], user, argv[argc - 1]);
    }
    std::fprintf (stderr,
                  "usage: %s hold [--pid] [--user] [--net none|link] <passwd file>\n"
                  "       %s enter <pid> [--user] [--net] [--fork] [--no-file-override] <program> [arguments...]\n"
                  "       %s listen <pid> [--user] <unix socket>\n",
                  argv[0], argv[0], argv[0]);
    return 125;
}
