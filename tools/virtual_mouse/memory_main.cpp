// sarvik-virtual-mouse-memory: the resident memory of the virtual mouse daemon before and after
// a client sends it N reports (default 100,000) and reads every reply, as a long session of
// ordinary use would. Starts the daemon beside this program in a temporary folder.
//
//   sarvik-virtual-mouse-memory [--reports N]

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
long ResidentKiB (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
    for (std::string line; std::getline (in, line);)
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::atol (line.c_str() + 6);
    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    long reports = 100000;
    if (argc == 3 && std::string (argv[1]) == "--reports")
        reports = std::atol (argv[2]);
    if (reports <= 0)
        return std::fprintf (stderr, "usage: sarvik-virtual-mouse-memory [--reports N]\n"), 2;

    const auto daemon = std::filesystem::canonical ("/proc/self/exe").parent_path() / "sarvik-virtual-mouse";
    char pattern[] = "/tmp/vm-memory-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        return 1;
    const std::string folder = pattern;

    int out[2];
    if (pipe (out) != 0)
        return 1;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2 (out[1], 1);
        execl (daemon.c_str(), daemon.c_str(), "--dir", folder.c_str(), "--latency", "0", static_cast<char*> (nullptr));
        _exit (127);
    }
    close (out[1]);
    char c = 0;
    while (read (out[0], &c, 1) == 1 && c != '\n')
    {
    }

    const int fd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf (addr.sun_path, sizeof (addr.sun_path), "%s/cable.sock", folder.c_str());
    if (connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
        return std::fprintf (stderr, "cannot reach the daemon\n"), 1;
    char reply[256];
    (void) !recv (fd, reply, sizeof (reply), 0); // hello

    // A version read, the command the programs send most.
    std::vector<char> command (65, 0);
    command[1] = char (0xC0);
    command[2] = 0x01;
    auto exchange = [&]
    {
        return send (fd, command.data(), command.size(), 0) == ssize_t (command.size()) &&
               recv (fd, reply, sizeof (reply), 0) > 0;
    };
    for (int i = 0; i < 100; ++i)
        exchange(); // warm up
    const long before = ResidentKiB (pid);
    long done = 0;
    while (done < reports && exchange())
        ++done;
    const long after = ResidentKiB (pid);

    std::printf ("virtual mouse resident memory: %ld KiB before, %ld KiB after %ld reports (growth %ld KiB)\n", before,
                 after, done, after - before);
    close (fd);
    kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    std::filesystem::remove_all (folder);
    return done == reports ? 0 : 1;
}
