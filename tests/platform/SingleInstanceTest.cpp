/*
 * Checks the single-instance lock. The first SingleInstance to TryAcquire a name listens on a
 * socket in the runtime folder, and its callback receives each line a later start passes to
 * Forward. Lines can arrive while the test thread waits, so the Received collector gathers them
 * under a mutex and lets a test wait for a count. Forked children and extra threads play the
 * second start. The tests cover byte-exact delivery, the name freed once the first ends, a
 * listener that appears late, a peer of another user, slow or idle peers, and a forward that timed
 * out.
 */
#include "ChildProcess.h"
#include "ProcFigures.h"
#include "TestEnv.h"
#include <Common/Platform/Folders.h>
#include <Common/Platform/SingleInstance.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace zov::platform;

namespace
{
class Received
{
public:
    // Appends under the lock and wakes every waiting WaitFor, so each one checks its count again.
    void Add (const std::string& line)
    {
        std::lock_guard<std::mutex> l (m);
        lines.push_back (line);
        cv.notify_all();
    }
    // Blocks until at least count lines have arrived or 20 seconds pass, then returns a copy of
    // all lines so far. After a timeout it may hold fewer, so callers check the size before
    // indexing.
    std::vector<std::string> WaitFor (std::size_t count)
    {
        std::unique_lock<std::mutex> l (m);
        cv.wait_for (l, std::chrono::seconds (20), [&] { return lines.size() >= count; });
        return lines;
    }
    // A copy of the lines at this moment, taken without waiting; used to show that nothing
    // arrived.
    std::vector<std::string> Now()
    {
        std::lock_guard<std::mutex> l (m);
        return lines;
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> lines;
};

using SingleInstanceTest = qztest::PlatformTest;
} // namespace

TEST_F (SingleInstanceTest, SecondStartHandsItsCommandLineOverByteExact)
{
    Received received;
    SingleInstance first ("WvGamingUI");
    ASSERT_TRUE (first.TryAcquire ([&] (const std::string& line) { received.Add (line); }));
    EXPECT_TRUE (first.IsFirst());

    std::string tricky = "--do-ota \"C:\\Program Files\\x\" 'q' \xE4\xB8\xAD\xE6\x96\x87\n\ttail ";
    // The NUL is appended on its own because a string literal would end the std::string at it. The
    // line must still arrive whole, including the part after the NUL.
    tricky += '\0';
    tricky += "end ";
    // Besides the tricky line there is an empty line and one of 70000 bytes, which is more than
    // 65535, so a 16-bit length could not carry it.
    const std::string lines[] = {tricky, "", std::string (70000, 'x')};
    for (const auto& line : lines)
    {
        // Each child is waited for before the next starts, so the lines reach the callback in the
        // order of the array, which the index comparison below relies on.
        pid_t second = qztest::ForkChild (
            [&line]
            {
                SingleInstance me ("WvGamingUI");
                if (me.TryAcquire ({}))
                    return 2; // must not become first while the first runs
                // Exit 0 only when Forward reports success; the codes 2 and 3 tell the two
                // failures apart in the parent's expectation.
                return me.Forward (line) ? 0 : 3;
            });
        EXPECT_EQ (qztest::WaitForExit (second), 0);
    }
    auto got = received.WaitFor (3);
    ASSERT_EQ (got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (got[i], lines[i]) << "line " << i;
}

TEST_F (SingleInstanceTest, InstanceIsFreeAgainOnceTheFirstEnds)
{
    {
        SingleInstance first ("WvGamingTray");
        ASSERT_TRUE (first.TryAcquire ({}));
        // While first holds the name, a second TryAcquire of the same name fails.
        SingleInstance second ("WvGamingTray");
        EXPECT_FALSE (second.TryAcquire ({}));
    }
    // first was destroyed at the end of the block above, which frees the name for a new owner.
    SingleInstance later ("WvGamingTray");
    EXPECT_TRUE (later.TryAcquire ({}));
    // No instance of this name was acquired, so Forward finds no listener and gives up after its
    // 200 ms.
    SingleInstance nobodyListens ("Other");
    EXPECT_FALSE (nobodyListens.Forward ("--close", 200));
}

TEST_F (SingleInstanceTest, SecondStartWhileTheFirstSetsUpItsListenerStillHandsOver)
{
    // The second start found the instance taken, but the first does not listen yet.
    Received received;
    bool forwarded = false;
    // Kernel thread id of the helper thread, published so the main thread can look it up under
    // /proc/self/task; 0 means the thread has not set it yet.
    std::atomic<pid_t> secondThread{0};
    std::thread second (
        [&]
        {
            secondThread = static_cast<pid_t> (::syscall (SYS_gettid));
            // A budget of 20000 ms lets Forward keep retrying until first starts listening.
            forwarded = SingleInstance ("WvGamingUI").Forward ("--close", 20000);
        });
    // It found nobody listening and waits to try again (asleep between its tries).
    EXPECT_TRUE (qztest::WaitUntil (
        [&]
        {
            // Reads the system call the helper thread is blocked in; the zero check keeps a
            // not-yet-set id from counting.
            const auto call = qztest::ThreadSyscall ("/proc/self/task/" + std::to_string (secondThread.load()));
            return secondThread.load() != 0 && (call == SYS_clock_nanosleep || call == SYS_nanosleep);
        },
        10000));
    // Acquired only once the helper sleeps between tries, so the hand-over must come from a retry,
    // not from the first attempt.
    SingleInstance first ("WvGamingUI");
    EXPECT_TRUE (first.TryAcquire ([&] (const std::string& line) { received.Add (line); }));
    second.join();
    EXPECT_TRUE (forwarded);
    auto got = received.WaitFor (1);
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0], "--close");
}

TEST_F (SingleInstanceTest, PeerOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    Received received;
    SingleInstance first ("WvGamingUI");
    ASSERT_TRUE (first.TryAcquire ([&] (const std::string& line) { received.Add (line); }));

    // Let the other user reach the socket at all, so that only the peer check stands in the way.
    const auto folder = *RuntimeFolder();
    const auto socketPath = folder + "/WvGamingUI.sock";
    // The chain of folders is made traversable and the socket writable by anyone. A connect by
    // another user then succeeds, and only the peer check can refuse the line.
    ASSERT_EQ (::chmod (runtime.c_str(), 0711), 0);
    ASSERT_EQ (::chmod (folder.c_str(), 0711), 0);
    ASSERT_EQ (::chmod (socketPath.c_str(), 0777), 0);
    ASSERT_EQ (::chmod (temp.path().c_str(), 0711), 0);

    pid_t intruder = qztest::ForkChild (
        [&socketPath]
        {
            // The group ids are dropped before the user id, because once root is given up the
            // process could no longer change its group. Exit 2 reports that the switch failed.
            if (::setresgid (65534, 65534, 65534) != 0 || ::setresuid (65534, 65534, 65534) != 0)
                return 2;
            int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy (addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
            if (::connect (s, reinterpret_cast<sockaddr*> (&addr), sizeof addr) != 0)
                return 3; // could not even connect: the test setup is wrong
            const std::string line = "--uninstall";
            // Same framing as a real hand-over: a 32-bit length in host byte order, then the bytes
            // of the line.
            const auto size = (std::uint32_t) line.size();
            (void) !::send (s, &size, sizeof size, MSG_NOSIGNAL);
            (void) !::send (s, line.data(), line.size(), MSG_NOSIGNAL);
            char ack = 0;
            // Exits 0 when the connection ends without an acknowledgement byte, which is the
            // refusal the test expects.
            return ::recv (s, &ack, 1, 0) == 1 ? 4 : 0; // an acknowledgement means it was taken
        });
    EXPECT_EQ (qztest::WaitForExit (intruder), 0);
    // Nothing from the other user reached the callback.
    EXPECT_TRUE (received.Now().empty());

    // The owner's own forward still works afterwards.
    SingleInstance second ("WvGamingUI");
    EXPECT_TRUE (second.Forward ("--close"));
    auto got = received.WaitFor (1);
    ASSERT_EQ (got.size(), 1u);
    EXPECT_EQ (got[0], "--close");
}

namespace
{
// Connects a bare socket to the listener's path and returns the descriptor, or -1 with the socket
// already closed. Close-on-exec keeps the descriptor out of any program started meanwhile.
int ConnectRaw (const std::string& socketPath)
{
    int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy (addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    if (::connect (s, reinterpret_cast<sockaddr*> (&addr), sizeof addr) != 0)
    {
        ::close (s);
        return -1;
    }
    return s;
}
} // namespace

// Peers that send nothing, or a byte now and then, are served beside a real hand-over, which is
// taken at once and delivered once.
TEST_F (SingleInstanceTest, SlowAndIdlePeersDoNotHoldUpAHandOver)
{
    Received received;
    SingleInstance first ("WvGamingUI");
    ASSERT_TRUE (first.TryAcquire ([&] (const std::string& line) { received.Add (line); }));
    const auto socketPath = *RuntimeFolder() + "/WvGamingUI.sock";

    // Two peers that connect and never send anything.
    const int idle[2] = {ConnectRaw (socketPath), ConnectRaw (socketPath)};
    ASSERT_GE (idle[0], 0);
    ASSERT_GE (idle[1], 0);
    std::atomic<bool> stop{false};
    std::atomic<bool> trickling{false};
    // A byte every 300 ms: the pace is the peer's point.
    std::thread trickle (
        [&]
        {
            const int s = ConnectRaw (socketPath);
            // Announces a line of 1000 bytes and sends the four length bytes one at a time, then
            // ten payload bytes, each 300 ms apart. That is fourteen sends over about 4.2 seconds
            // that never complete the line.
            const std::uint32_t size = 1000;
            const auto* bytes = reinterpret_cast<const char*> (&size);
            for (int i = 0; i < 4 && !stop; ++i)
            {
                (void) !::send (s, bytes + i, 1, MSG_NOSIGNAL);
                trickling = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
            }
            for (int i = 0; i < 10 && !stop; ++i)
            {
                (void) !::send (s, "x", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for (std::chrono::milliseconds (300));
            }
            ::close (s);
        });
    // The hand-over below starts only after the slow peer has begun its length prefix, so it
    // competes with a peer that is partway through.
    ASSERT_TRUE (qztest::WaitUntil ([&] { return trickling.load(); }, 10000));

    // With its default timeout, this Forward must succeed while the idle and slow peers stay
    // connected.
    EXPECT_TRUE (SingleInstance ("WvGamingUI").Forward ("--launch-ui"));
    stop = true;
    trickle.join();
    for (const int s : idle)
        ::close (s);
    // Only the real line arrives; the slow peer's partial line never does.
    EXPECT_EQ (received.WaitFor (1), std::vector<std::string>{"--launch-ui"});
}

// A hand-over that gives up before the first instance took it is never delivered later, so a
// false result hides no command.
TEST_F (SingleInstanceTest, ForwardThatGaveUpIsNotDeliveredLater)
{
    Received received;
    std::mutex busy;
    // The test holds busy from the start, so the callback for --first blocks on it. The listener
    // then takes no further line until hold is released.
    std::unique_lock<std::mutex> hold (busy);
    SingleInstance first ("WvGamingUI");
    ASSERT_TRUE (first.TryAcquire (
        [&] (const std::string& line)
        {
            received.Add (line);
            if (line == "--first")
                std::lock_guard<std::mutex> wait (busy); // the listener is stuck until released
        }));

    bool firstForwarded = false;
    std::thread one ([&] { firstForwarded = SingleInstance ("WvGamingUI").Forward ("--first", 20000); });
    // --first has reached the callback, which is now stuck.
    ASSERT_EQ (received.WaitFor (1).size(), 1u);

    // The listener is held: this hand-over times out with its line already sent.
    EXPECT_FALSE (SingleInstance ("WvGamingUI").Forward ("--gave-up", 300));
    // Freeing the listener lets the stuck callback return and the --first Forward finish with
    // success.
    hold.unlock();
    one.join();
    EXPECT_TRUE (firstForwarded);

    EXPECT_TRUE (SingleInstance ("WvGamingUI").Forward ("--last"));
    // --gave-up never shows up, neither before --last nor in its place.
    EXPECT_EQ (received.WaitFor (2), (std::vector<std::string>{"--first", "--last"}));
}
