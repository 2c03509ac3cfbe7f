// The virtual mouse against hostile peers and a starved process: memory stays flat under a
// flood, an empty datagram is no hang-up, a connection whose threads cannot start is refused
// alone, running out of descriptors neither spins nor kills the daemon, and a repeated
// interface is refused at start.

#include "TempDir.h"
#include "VirtualMouseServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

using qzmou::sim::SimKind;

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's allocator keeps freed memory in quarantine, and its runtime needs descriptors of
// its own (its memory checks open pipes): resident memory and descriptor starvation are measured
// in the plain build only.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// A client of an interface socket, the hello read; -1 when it cannot connect.
int Connect (const std::string& path)
{
    const int fd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // A connect waits while the listener's backlog is full (a daemon out of descriptors accepts
    // nothing): bounded, it fails instead of holding the test for ever.
    const timeval connectLimit{2, 0};
    if (fd >= 0)
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &connectLimit, sizeof (connectLimit));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf (addr.sun_path, sizeof (addr.sun_path), "%s", path.c_str());
    if (fd < 0 || connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
    {
        if (fd >= 0)
            close (fd);
        return -1;
    }
    timeval tv{5, 0};
    setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
    return fd;
}

// The next datagram's length: 0 when the daemon closed the connection, -1 on timeout.
ssize_t Receive (int fd)
{
    char buffer[4096];
    return recv (fd, buffer, sizeof (buffer), 0);
}

// One report and its answer (every report is answered, if only with an error).
bool Exchange (int fd)
{
    const std::vector<char> report (65, 0);
    return send (fd, report.data(), report.size(), MSG_NOSIGNAL) == ssize_t (report.size()) && Receive (fd) > 0;
}

class VirtualMouseServerHostile : public ::testing::Test
{
protected:
    qztest::TempDir temp;
    qzvm::ServerOptions options;
    qzvm::VirtualMouseServer server;

    void SetUp() override
    {
        options.folder = temp.file ("sockets");
        options.latency = std::chrono::microseconds (0);
    }
    std::string Cable() const { return server.SocketPath (SimKind::Cable); }
};

// The daemon as its own process, its output read until it says it serves.
struct Daemon
{
    pid_t pid = -1;

    bool Start (const std::string& folder, rlim_t descriptors = 0)
    {
        int p[2];
        if (pipe (p) != 0)
            return false;
        pid = fork();
        if (pid == 0)
        {
            dup2 (p[1], 1);
            close (p[0]);
            if (descriptors > 0)
            {
                const rlimit limit{descriptors, descriptors};
                setrlimit (RLIMIT_NOFILE, &limit);
            }
            execl (VM_DAEMON, VM_DAEMON, "--dir", folder.c_str(), "--latency", "0", static_cast<char*> (nullptr));
            _exit (127);
        }
        close (p[1]);
        std::string line;
        char c = 0;
        while (read (p[0], &c, 1) == 1 && c != '\n')
            line.push_back (c);
        close (p[0]);
        return line.find ("serving") != std::string::npos;
    }
    bool Alive() const { return pid > 0 && waitpid (pid, nullptr, WNOHANG) == 0; }
    std::string Status (const char* key) const
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/status");
        for (std::string line; std::getline (in, line);)
            if (line.rfind (key, 0) == 0)
                return line;
        return {};
    }
    long ResidentKiB() const
    {
        std::istringstream in (Status ("VmRSS:").substr (6));
        long kib = -1;
        in >> kib;
        return kib;
    }
    // User plus system CPU time in clock ticks.
    long CpuTicks() const
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        std::string text ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        std::istringstream fields (text.substr (text.rfind (')') + 2));
        std::string skip;
        for (int i = 0; i < 11; ++i)
            fields >> skip;
        long user = 0, system = 0;
        fields >> user >> system;
        return user + system;
    }
    ~Daemon()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }
};
} // namespace

TEST_F (VirtualMouseServerHostile, RepeatedInterfaceIsRefusedAtStart)
{
    options.kinds = {SimKind::Cable, SimKind::Receiver, SimKind::Cable};
    std::string error;
    EXPECT_FALSE (server.Start (options, error));
    EXPECT_NE (error.find ("cable"), std::string::npos) << error;
    EXPECT_NE (error.find ("more than once"), std::string::npos) << error;
}

TEST_F (VirtualMouseServerHostile, EmptyDatagramKeepsTheConnection)
{
    std::string error;
    ASSERT_TRUE (server.Start (options, error)) << error;
    const int fd = Connect (Cable());
    ASSERT_GE (fd, 0);
    ASSERT_GT (Receive (fd), 0); // hello
    ASSERT_EQ (send (fd, "", 0, MSG_NOSIGNAL), 0);
    ASSERT_EQ (send (fd, "", 0, MSG_NOSIGNAL), 0);
    EXPECT_TRUE (Exchange (fd));
    close (fd);
}

TEST_F (VirtualMouseServerHostile, ConnectionWhoseThreadsCannotStartIsRefusedAlone)
{
    std::atomic<int> starts{0};
    options.startThread = [&starts] (std::function<void()> body)
    {
        // The second thread of the first connection fails, as std::thread does without resources.
        if (++starts == 2)
            throw std::system_error (std::make_error_code (std::errc::resource_unavailable_try_again));
        return std::thread (std::move (body));
    };
    std::string error;
    ASSERT_TRUE (server.Start (options, error)) << error;

    const int refused = Connect (Cable());
    ASSERT_GE (refused, 0);
    ASSERT_GT (Receive (refused), 0); // hello, then the connection ends
    EXPECT_EQ (Receive (refused), 0);
    close (refused);

    const int served = Connect (Cable());
    ASSERT_GE (served, 0);
    ASSERT_GT (Receive (served), 0);
    EXPECT_TRUE (Exchange (served));
    close (served);
}

// A client that floods large reports and never reads a reply.
TEST (VirtualMouseDaemonHostile, MemoryStaysFlatUnderAFlood)
{
    qztest::TempDir temp;
    Daemon daemon;
    ASSERT_TRUE (daemon.Start (temp.file ("sockets")));
    const int warm = Connect (temp.file ("sockets/cable.sock"));
    ASSERT_GE (warm, 0);
    ASSERT_GT (Receive (warm), 0);
    ASSERT_TRUE (Exchange (warm));
    const long before = daemon.ResidentKiB();

    const int fd = Connect (temp.file ("sockets/cable.sock"));
    ASSERT_GE (fd, 0);
    const std::vector<char> report (4000, 0x55);
    for (int i = 0; i < 50000; ++i) // about 200 MB
        ASSERT_EQ (send (fd, report.data(), report.size(), MSG_NOSIGNAL), ssize_t (report.size())) << i;
    EXPECT_TRUE (Exchange (warm)); // the flood has been taken in
    const long after = daemon.ResidentKiB();
    if (!kSanitized)
        EXPECT_LT (after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
    EXPECT_TRUE (daemon.Alive());
    close (fd);
    close (warm);
}

// Out of descriptors the daemon must neither spin on its listener nor die, and serves again
// once connections have closed.
TEST (VirtualMouseDaemonHostile, OutOfDescriptorsNeitherSpinsNorDies)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer runtime itself needs descriptors";
    qztest::TempDir temp;
    Daemon daemon;
    ASSERT_TRUE (daemon.Start (temp.file ("sockets"), 16));
    const auto path = temp.file ("sockets/cable.sock");

    std::vector<int> clients;
    for (int i = 0; i < 24; ++i)
        if (const int fd = Connect (path); fd >= 0)
            clients.push_back (fd);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    const long ticksBefore = daemon.CpuTicks();
    std::this_thread::sleep_for (std::chrono::seconds (1));
    const long ticksPerSecond = sysconf (_SC_CLK_TCK);
    EXPECT_LT (daemon.CpuTicks() - ticksBefore, ticksPerSecond / 5) << "busy while out of descriptors";
    EXPECT_TRUE (daemon.Alive());

    for (const int fd : clients)
        close (fd);
    bool served = false;
    for (int attempt = 0; attempt < 50 && !served; ++attempt)
    {
        const int fd = Connect (path);
        served = fd >= 0 && Receive (fd) > 0 && Exchange (fd);
        if (fd >= 0)
            close (fd);
    }
    EXPECT_TRUE (served);
    EXPECT_TRUE (daemon.Alive());
}
