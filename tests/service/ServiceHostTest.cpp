// The Linux host in-process: the control socket's peer rules and bad requests (peers forked
// and, as root, turned into uid 65534), a silent peer, and the notification to the service
// manager.
#include "ServiceFakes.h"
#include "UnixSockets.h"

#include "linux/LinuxSeams.h"
#include "linux/ServiceHost.h"

#include <Common/Platform/ServiceWire.h>
#include <Common/Platform/Spawn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace servicetest
{
namespace
{
using namespace zov::platform::servicewire;

// Used both as the uid the forked peers switch to and as the fake console session, so these peers
// count as the console's user.
constexpr std::uint32_t kNobody = 65534;

// Returns an empty string if mkdtemp fails.
std::string MakeOpenFolder()
{
    char templ[] = "/tmp/wvservice-test-XXXXXX";
    const char* dir = ::mkdtemp (templ);
    if (dir == nullptr)
        return {};
    ::chmod (dir, 0755); // peers of another uid must reach the socket
    return dir;
}

int Connect (const std::string& path)
{
    return qztest::ConnectToSocket (path);
}

// Sends the bytes from a child of the given uid (-1: ours) and returns the reply it read;
// magic 0 when there was none.
Reply Exchange (const std::string& path, const std::string& bytes, int uid)
{
    // The child switches uid, so its reply comes back through a pipe; if it exits early or writes
    // nothing, the parent keeps magic 0.
    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0)
    {
        ::close (pipeFds[0]);
        // The group is changed before the user, because after dropping root the process can no
        // longer change its group.
        if (uid >= 0 && (::setresgid (uid, uid, uid) != 0 || ::setresuid (uid, uid, uid) != 0))
            ::_exit (2);
        Reply reply{};
        reply.magic = 0;
        int fd = Connect (path);
        if (fd >= 0)
        {
            // MSG_NOSIGNAL turns a host that already closed into a failed send instead of a
            // SIGPIPE that would kill the child.
            if (::send (fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == (ssize_t) bytes.size())
            {
                if (bytes.size() < sizeof (Request))
                    ::shutdown (fd, SHUT_WR); // a short request ends there
                std::size_t got = 0;
                // Reads until the whole reply is in or the host closes or fails; a partial reply
                // counts as none (magic 0).
                while (got < sizeof reply)
                {
                    ssize_t n = ::recv (fd, reinterpret_cast<char*> (&reply) + got, sizeof reply - got, 0);
                    if (n <= 0)
                        break;
                    got += (std::size_t) n;
                }
                if (got != sizeof reply)
                    reply.magic = 0;
            }
            ::close (fd);
        }
        (void) !::write (pipeFds[1], &reply, sizeof reply);
        ::_exit (0);
    }
    ::close (pipeFds[1]);
    Reply reply{};
    reply.magic = 0;
    (void) !::read (pipeFds[0], &reply, sizeof reply);
    ::close (pipeFds[0]);
    // Reaps the child so no zombie is left between cases.
    int status = 0;
    ::waitpid (child, &status, 0);
    return reply;
}

// Raw bytes of one Request; the short, long and wrong-magic cases are made by cutting or appending
// to this.
std::string Bytes (std::uint32_t magic, std::uint32_t op, std::uint32_t code)
{
    Request r;
    r.magic = magic;
    r.op = op;
    r.code = code;
    return std::string (reinterpret_cast<const char*> (&r), sizeof r);
}

struct HostRig : FakeWorld
{
    zov::service::GamingMouseService service{Dependencies(), zov::service::ServiceTiming{0, 100}};
    std::string folder = MakeOpenFolder();
    std::string socket = folder + "/WvPkService.sock";
    // Writing a byte to wake[1] makes RunServiceHost return; the destructor and the stop test both
    // do so.
    int wake[2] = {-1, -1};
    std::thread host;
    int hostResult = -1;

    HostRig()
    {
        sessions.console = kNobody; // the console's user is uid 65534
        (void) !::pipe (wake);
        zov::service::HostOptions options;
        options.socketPath = socket;
        options.wakeFd = wake[0];
        options.peerTimeoutMs = 300;
        // The host runs on its own thread; hostResult is written when RunServiceHost returns.
        host = std::thread ([this, options] { hostResult = RunServiceHost (service, sessions, options); });
        // Waits up to about 2000 ms for Running; the tests that need it assert the state
        // themselves.
        for (int i = 0; i < 2000 && service.CurrentState() != State::Running; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // Wakes the host first, because join would otherwise wait on a host that never returns.
    ~HostRig()
    {
        (void) !::write (wake[1], "x", 1);
        host.join();
        ::close (wake[0]);
        ::close (wake[1]);
        ::rmdir (folder.c_str());
    }
};

TEST (ServiceHost, PeersAreCheckedAndBadRequestsRunNothing)
{
    // Switching a child to another uid needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make the peers another user";
    HostRig rig;
    ASSERT_EQ (rig.service.CurrentState(), State::Running);
    rig.log.Take();
    struct Case
    {
        const char* what;
        std::string bytes;
        int uid;
        Result result;
    };
    const std::string control = Bytes (kMagic, (std::uint32_t) Op::Control, 0);
    const Case cases[] = {
        {"status from anyone", Bytes (kMagic, (std::uint32_t) Op::QueryStatus, 0), (int) kNobody, Result::Ok},
        {"200 from another user", Bytes (kMagic, 2, 200), (int) kNobody, Result::AccessDenied},
        {"201 from another user", Bytes (kMagic, 2, 201), (int) kNobody, Result::AccessDenied},
        {"203 from another user", Bytes (kMagic, 2, 203), (int) kNobody, Result::AccessDenied},
        {"202 from the console's user", Bytes (kMagic, 2, 202), (int) kNobody, Result::Ok},
        {"150 from root", Bytes (kMagic, 2, 150), -1, Result::UnknownControl},
        {"199 from another user", Bytes (kMagic, 2, 199), (int) kNobody, Result::AccessDenied},
        {"255 from root", Bytes (kMagic, 2, 255), -1, Result::UnknownControl},
        {"code below the user range", Bytes (kMagic, 2, 127), -1, Result::InvalidControl},
        {"code above it", Bytes (kMagic, 2, 256), -1, Result::InvalidControl},
        {"short request", Bytes (kMagic, 2, 201).substr (0, 8), -1, Result::BadRequest},
        {"long request", Bytes (kMagic, 2, 201) + "more", -1, Result::BadRequest},
        {"wrong magic", Bytes (0x12345678u, 2, 201), -1, Result::BadRequest},
        {"unknown operation", Bytes (kMagic, 9, 201), -1, Result::BadRequest},
    };
    for (const auto& c : cases)
    {
        const Reply reply = Exchange (rig.socket, c.bytes, c.uid);
        EXPECT_EQ (reply.magic, kMagic) << c.what;
        EXPECT_EQ (reply.result, (std::uint32_t) c.result) << c.what;
        // Every reply, refused or not, carries the state, and the service stays Running
        // throughout.
        EXPECT_EQ (reply.state, (std::uint32_t) State::Running) << c.what;
    }
    rig.service.WaitUntilIdle();
    // Only the accepted 202 ran: a launch at the console and its reports; the unknown 150 ran
    // nothing but got its one status report.
    const std::vector<std::string> expected{"launch '' 65534 within 100", "report 4 0", "report 4 0", "report 4 0"};
    EXPECT_EQ (rig.log.Take(), expected);
}

TEST (ServiceHost, ASilentPeerTimesOutAlone)
{
    HostRig rig;
    // Opens a connection and never sends on it; the exchange below is still answered while it is
    // open.
    const int silent = Connect (rig.socket);
    ASSERT_GE (silent, 0);
    const Reply reply = Exchange (rig.socket, Bytes (kMagic, (std::uint32_t) Op::QueryStatus, 0), -1);
    EXPECT_EQ (reply.result, (std::uint32_t) Result::Ok);
    char byte = 0;
    // The host closes it once its 300 ms are up; the read then ends (bounded by the test's own limit).
    timeval limit{5, 0};
    ::setsockopt (silent, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A return of 0 is the orderly close from the host; a timeout would give -1 instead.
    EXPECT_EQ (::recv (silent, &byte, 1, 0), 0);
    ::close (silent);
}

TEST (ServiceHost, StopEndsTheHostAndRemovesTheSocket)
{
    std::string socket;
    {
        HostRig rig;
        socket = rig.socket;
        (void) !::write (rig.wake[1], "x", 1);
        rig.host.join();
        // The host was already joined, so an empty thread is put in its place for the destructor
        // to join; the destructor's write to wake is then read by no one.
        rig.host = std::thread ([] {});
        EXPECT_EQ (rig.hostResult, 0);
        EXPECT_EQ (rig.service.CurrentState(), State::Stopped);
    }
    // Checked after the rig is gone, once the folder has been removed too.
    EXPECT_NE (::access (socket.c_str(), F_OK), 0);
}

TEST (ServiceHost, TheServiceManagerHearsReadyAndStopping)
{
    const std::string folder = MakeOpenFolder();
    const std::string path = folder + "/notify";
    int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const auto addr = qztest::UnixAddress (path);
    // Binds a datagram socket where the sink will send, and sets NOTIFY_SOCKET to point at it.
    ASSERT_EQ (::bind (fd, reinterpret_cast<const sockaddr*> (&addr), sizeof addr), 0);
    timeval limit{5, 0};
    ::setsockopt (fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setenv ("NOTIFY_SOCKET", path.c_str(), 1);

    zov::service::NotifyStatusSink sink;
    sink.Report (State::Running, 0);
    sink.Report (State::StopPending, 1);
    ::unsetenv ("NOTIFY_SOCKET");
    char buffer[256] = {};
    ssize_t n = ::recv (fd, buffer, sizeof buffer - 1, 0);
    EXPECT_EQ (std::string (buffer, n > 0 ? (std::size_t) n : 0), "READY=1\nSTATUS=Running");
    n = ::recv (fd, buffer, sizeof buffer - 1, 0);
    EXPECT_EQ (std::string (buffer, n > 0 ? (std::size_t) n : 0), "STOPPING=1\nSTATUS=Stopping");
    ::close (fd);
    ::unlink (path.c_str());
    ::rmdir (folder.c_str());
}

TEST (ServiceHost, OnlyOneCopyHoldsTheLock)
{
    const std::string folder = MakeOpenFolder();
    int first = -1, second = -1;
    ASSERT_TRUE (zov::service::TakeSingleCopyLock (folder + "/WvPkService.lock", first));
    // The first descriptor is still open, so a second take of the same file fails.
    EXPECT_FALSE (zov::service::TakeSingleCopyLock (folder + "/WvPkService.lock", second));
    ::close (first);
    // After the first descriptor is closed, the lock can be taken again.
    EXPECT_TRUE (zov::service::TakeSingleCopyLock (folder + "/WvPkService.lock", second));
    ::close (second);
    ::unlink ((folder + "/WvPkService.lock").c_str());
    ::rmdir (folder.c_str());
}
} // namespace
} // namespace servicetest

namespace
{
TEST (UserManagerRules, ScopeNamesAndTheDisplayTakenFromTheManager)
{
    EXPECT_EQ (zov::service::ScopeUnitName ("WvBgService", 4242), "app-wvpkservice-WvBgService-4242.scope");
    // The example shows the space, slash and dash in the program name each becoming '_', while the
    // pid is kept.
    EXPECT_EQ (zov::service::ScopeUnitName ("a b/c-d", 7), "app-wvpkservice-a_b_c_d-7.scope");

    using Env = std::vector<std::string>;
    struct Case
    {
        const char* what;
        Env environment;
        Env display;
    };
    // Only DISPLAY, XAUTHORITY and WAYLAND_DISPLAY with exact names and non-empty values are kept;
    // XAUTHORITY only next to a DISPLAY, and DISPLAY is put first whatever the input order.
    const Case cases[] = {
        {"X11 with its authority, in a fixed order",
         {"PATH=/bin", "XAUTHORITY=/h/.Xauthority", "DISPLAY=:0"},
         {"DISPLAY=:0", "XAUTHORITY=/h/.Xauthority"}},
        {"Wayland alone", {"WAYLAND_DISPLAY=wayland-0"}, {"WAYLAND_DISPLAY=wayland-0"}},
        {"an authority without a display is no display", {"XAUTHORITY=/h/.Xauthority"}, {}},
        {"empty values are none", {"DISPLAY=", "WAYLAND_DISPLAY="}, {}},
        {"names that only begin alike", {"DISPLAYX=:1", "MY_DISPLAY=:2"}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (zov::platform::DisplayVariables (c.environment), c.display) << c.what;
}
} // namespace
