#include "VirtualMouseServer.h"

#include "FlashCommand.h"
#include "PathText.h"
#include "SimStateFile.h"
#include "ThreadName.h"
#include "VirtualHello.h"

#include <Common/Platform/RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace qzvm
{
using qzmou::sim::SimKind;
using qzmou::sim::SimMouse;

std::string SocketName (SimKind kind)
{
    switch (kind)
    {
        case SimKind::Cable:
            return "cable.sock";
        case SimKind::Receiver:
            return "receiver.sock";
        case SimKind::Bluetooth:
            return "bluetooth.sock";
    }
    return "unknown.sock";
}

namespace
{
// When a received report was sent, on the steady clock: the kernel stamps it on the wall clock,
// so its age is taken on that clock. A report without a stamp, or a stamp that a clock step put in
// the future, counts as arriving now; one older than the reply delay needs no more waiting.
std::chrono::steady_clock::time_point ArrivalTime (const msghdr& message, std::chrono::microseconds replyDelay)
{
    const auto now = std::chrono::steady_clock::now();
    for (cmsghdr* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (const_cast<msghdr*> (&message), c))
    {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec sent{};
        std::memcpy (&sent, CMSG_DATA (c), sizeof (sent));
        timespec wall{};
        clock_gettime (CLOCK_REALTIME, &wall);
        const auto age =
            std::chrono::seconds (wall.tv_sec - sent.tv_sec) + std::chrono::nanoseconds (wall.tv_nsec - sent.tv_nsec);
        if (age <= std::chrono::nanoseconds (0))
            return now;
        return now - std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                         std::min<std::chrono::nanoseconds> (age, replyDelay));
    }
    return now;
}

// Hands the next report of a connection to the mouse. As recv: its length, 0 when the peer has
// gone, -1 with errno (EAGAIN under MSG_DONTWAIT when none is waiting).
const char* SectionName (SimKind kind);

// The program at the other end of a connection, for the command log ("?" when unknown).
std::string PeerName (pid_t pid)
{
    char name[32] = "?";
    if (FILE* comm = std::fopen (("/proc/" + std::to_string (pid) + "/comm").c_str(), "re"))
    {
        if (std::fgets (name, sizeof (name), comm) == nullptr)
            std::strcpy (name, "?");
        std::fclose (comm);
    }
    std::string text (name);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "?" : text;
}

// The command log's line of a report: "<interface> <program> <direction> <code>" (bytes 1 and
// 2, hex).
void LogCommand (int logFd, SimKind kind, const std::string& peer, const uint8_t* report, ssize_t length)
{
    if (logFd < 0 || length < 3)
        return;
    char line[96];
    const int n = std::snprintf (line, sizeof (line), "%s %s %02x %02x\n", SectionName (kind), peer.c_str(), report[1],
                                 report[2]);
    // One write per line on an O_APPEND descriptor: lines of the connections never mix.
    if (n > 0)
    {
        [[maybe_unused]] const auto w = write (logFd, line, size_t (n));
    }
}

// The mouse-wide hold of --hold-command: while a held command waits, reports on every connection
// wait too (a silent mouse answers nothing), and are handled after it.
struct Hold
{
    std::mutex mutex;
    std::condition_variable over;
    bool active = false;
};

Hold& TheHold()
{
    static Hold hold;
    return hold;
}

ssize_t ReceiveReport (int fd, int flags, SimMouse& mouse, std::chrono::microseconds replyDelay, int logFd,
                       SimKind kind, const std::string& peer, const ServerOptions& options)
{
    uint8_t buffer[4096];
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (timespec))];
    iovec data{buffer, sizeof (buffer)};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof (control);
    ssize_t n = recvmsg (fd, &message, flags);
    // On a packet socket 0 is also an empty datagram: only a peer that has gone ends the
    // connection, an empty report is ignored.
    while (n == 0)
    {
        pollfd p{fd, POLLRDHUP, 0};
        if (poll (&p, 1, 0) < 0 || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
            return 0;
        n = recvmsg (fd, &message, flags);
    }
    // The reply delay runs from when the client sent the report, not from when a thread here got
    // round to it.
    if (n > 0)
    {
        LogCommand (logFd, kind, peer, buffer, n);
        if (options.holdFor.count() > 0)
        {
            auto& hold = TheHold();
            std::unique_lock<std::mutex> lock (hold.mutex);
            hold.over.wait (lock, [&hold] { return !hold.active; });
            if (n > 2 && buffer[1] == 0x40 && buffer[2] == options.holdCommand)
            {
                // Held: carried out, and answered, once the hold is over, as by a mouse run again.
                hold.active = true;
                lock.unlock();
                std::this_thread::sleep_for (options.holdFor);
                mouse.ReceiveAt (buffer, size_t (n), std::chrono::steady_clock::now());
                lock.lock();
                hold.active = false;
                hold.over.notify_all();
                return n;
            }
            lock.unlock();
            mouse.ReceiveAt (buffer, size_t (n), std::chrono::steady_clock::now());
            return n;
        }
        mouse.ReceiveAt (buffer, size_t (n), ArrivalTime (message, replyDelay));
    }
    return n;
}

const char* SectionName (SimKind kind)
{
    return kind == SimKind::Cable ? "cable" : kind == SimKind::Receiver ? "receiver" : "bluetooth";
}
} // namespace

struct VirtualMouseServer::Interface
{
    SimKind kind;
    std::string path;
    int listenFd = -1;
    // The socket file we made; only that one is ever removed.
    dev_t device = 0;
    ino_t inode = 0;
    std::shared_ptr<SimMouse> mouse;
    std::atomic<bool> restartAsked{false};
    bool away = false; // restarting: no socket until returnAt
    std::chrono::steady_clock::time_point returnAt;
};

// One client handle: reports from the client go to the mouse, the mouse's input reports to it.
struct VirtualMouseServer::Connection
{
    int fd = -1;
    std::string peer; // the program at the other end, for the command log
    std::unique_ptr<tqHid::IHidHandle> handle;
    std::thread in, out;
    std::atomic<int> running{2};

    ~Connection()
    {
        if (fd >= 0)
            shutdown (fd, SHUT_RDWR);
        if (in.joinable())
            in.join();
        if (out.joinable())
            out.join();
        handle.reset();
        if (fd >= 0)
            close (fd);
    }
};

VirtualMouseServer::VirtualMouseServer() = default;

VirtualMouseServer::~VirtualMouseServer()
{
    Stop();
}

std::shared_ptr<SimMouse> VirtualMouseServer::Mouse (SimKind kind) const
{
    for (const auto& i : interfaces)
        if (i->kind == kind)
            return i->mouse;
    return nullptr;
}

namespace
{
// Removes the interface's socket file only when it is still the one we bound: a file that
// someone else put there since is left alone.
void RemoveOwnSocket (const std::string& path, dev_t device, ino_t inode)
{
    struct stat st
    {
    };
    if (inode != 0 && lstat (path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
        unlink (path.c_str());
}
} // namespace

std::string VirtualMouseServer::SocketPath (SimKind kind) const
{
    for (const auto& i : interfaces)
        if (i->kind == kind)
            return i->path;
    return {};
}

bool VirtualMouseServer::Start (const ServerOptions& o, std::string& error)
{
    if (started)
        return true;
    options = o;
    folderTaken = false;
    if (options.folder.empty())
    {
        error = "no folder for the sockets";
        return false;
    }
    mkdir (options.folder.c_str(), 0700);
    struct stat st
    {
    };
    if (stat (options.folder.c_str(), &st) != 0 || !S_ISDIR (st.st_mode))
    {
        error = "cannot use the folder " + options.folder;
        return false;
    }
    // One virtual mouse per folder: a second one would rename its sockets over the first one's
    // and remove them when it ends. The lock goes with the process, however it ends.
    const std::string lockPath = options.folder + "/.lock";
    lockFd = open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0)
    {
        error = "cannot open " + lockPath + ": " + std::strerror (errno);
        return false;
    }
    if (flock (lockFd, LOCK_EX | LOCK_NB) != 0)
    {
        folderTaken = errno == EWOULDBLOCK;
        error = folderTaken ? "another virtual mouse serves " + options.folder
                            : "cannot lock " + lockPath + ": " + std::strerror (errno);
        close (lockFd);
        lockFd = -1;
        return false;
    }

    for (size_t a = 0; a < options.kinds.size(); ++a)
        for (size_t b = a + 1; b < options.kinds.size(); ++b)
            if (options.kinds[a] == options.kinds[b])
            {
                // One socket and one state section per interface: a repeat cannot be served.
                error = std::string ("the interface ") + SectionName (options.kinds[a]) + " is given more than once";
                return false;
            }
    if (!options.startThread)
        options.startThread = [] (std::function<void()> body) { return std::thread (std::move (body)); };

    if (!options.commandLog.empty())
    {
        std::string refusal;
        commandLogFd = zov::platform::OpenRegularFile (options.commandLog, zov::platform::FileAccess::Append, refusal);
        if (commandLogFd < 0)
        {
            close (lockFd);
            lockFd = -1;
            error = "cannot open the command log: " + refusal;
            return false;
        }
    }

    const std::string saved = options.stateFile.empty() ? std::string() : ReadFile (options.stateFile);
    for (SimKind kind : options.kinds)
    {
        auto i = std::make_unique<Interface>();
        i->kind = kind;
        i->path = options.folder + "/" + SocketName (kind);
        i->mouse = SimMouse::Create (kind, qzmou::Utf8ToUtf16 (i->path));
        i->mouse->SetReplyDelay (options.latency);
        i->mouse->SetPunctualReplies (true);
        i->mouse->KeepWrittenReports (false); // a daemon's memory stays flat under any traffic
        // The section of this interface in the state file.
        const std::string header = std::string ("[") + SectionName (kind) + "]";
        const size_t at = saved.find (header + "\n");
        if (at != std::string::npos)
        {
            const size_t begin = at + header.size() + 1;
            const size_t end = saved.find ("\n[", begin);
            const std::string section =
                saved.substr (begin, end == std::string::npos ? std::string::npos : end - begin + 1);
            i->mouse->ModifyState ([&] (qzmou::sim::SimState& s) { LoadSimState (section, s); });
        }
        if (options.battery >= 0)
            i->mouse->ModifyState ([&] (qzmou::sim::SimState& s) { s.battery = uint8_t (options.battery); });
        if (options.firmware >= 0)
            i->mouse->ModifyState ([&] (qzmou::sim::SimState& s)
                                   { SetFirmwareNumber (s, unsigned (options.firmware)); });

        if (!Listen (*i, error))
        {
            for (auto& done : interfaces)
            {
                RemoveOwnSocket (done->path, done->device, done->inode);
                close (done->listenFd);
            }
            interfaces.clear();
            close (lockFd);
            lockFd = -1;
            if (commandLogFd >= 0)
                close (commandLogFd);
            commandLogFd = -1;
            return false;
        }
        InstallFlashCommand (*i);
        interfaces.push_back (std::move (i));
    }

    wakeFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    endedFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopping = false;
    started = true;
    acceptThread = std::thread ([this] { AcceptLoop(); });
    saverThread = std::thread ([this] { SaverLoop(); });
    return true;
}

void VirtualMouseServer::Stop()
{
    if (!started)
        return;
    started = false;
    // The sockets go first: clients see the removal, then their connections end.
    for (auto& i : interfaces)
        if (!i->away)
            RemoveOwnSocket (i->path, i->device, i->inode);
    const uint64_t one = 1;
    [[maybe_unused]] const auto w = write (wakeFd, &one, sizeof (one));
    acceptThread.join();
    ReapConnections (true);
    {
        std::lock_guard<std::mutex> lock (saveMutex);
        stopping = true;
    }
    saveCv.notify_all();
    saverThread.join();
    if (!options.stateFile.empty())
        WriteFileAtomically (options.stateFile, SerializeAll());
    for (auto& i : interfaces)
        if (i->listenFd >= 0)
            close (i->listenFd);
    interfaces.clear();
    close (wakeFd);
    close (endedFd);
    wakeFd = endedFd = -1;
    if (commandLogFd >= 0)
        close (commandLogFd);
    commandLogFd = -1;
    close (lockFd);
    lockFd = -1;
}

bool VirtualMouseServer::Listen (Interface& i, std::string& error)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string temp = options.folder + "/." + SocketName (i.kind) + ".tmp";
    // The hidden name is the longer one, and it is the one copied into the address.
    if (temp.size() >= sizeof (addr.sun_path))
    {
        error = "socket path too long: " + i.path;
        return false;
    }
    std::memcpy (addr.sun_path, temp.c_str(), temp.size() + 1);
    i.listenFd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    unlink (temp.c_str());
    // Bound and listening under a hidden name first, so that a client never finds a socket
    // that refuses it; the rename is what the clients' folder watch reports.
    if (i.listenFd < 0 || bind (i.listenFd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0 ||
        listen (i.listenFd, 16) != 0 || rename (temp.c_str(), i.path.c_str()) != 0)
    {
        error = "cannot create " + i.path + ": " + std::strerror (errno);
        if (i.listenFd >= 0)
            close (i.listenFd);
        i.listenFd = -1;
        unlink (temp.c_str());
        return false;
    }
    struct stat st
    {
    };
    if (lstat (i.path.c_str(), &st) == 0)
    {
        i.device = st.st_dev;
        i.inode = st.st_ino;
    }
    return true;
}

void VirtualMouseServer::InstallFlashCommand (Interface& i)
{
    // Runs on a connection thread, which Stop joins before the interfaces go.
    i.mouse->SetHandler (
        kFlashDirection, kFlashCode,
        [this, raw = &i] (SimMouse& m, const uint8_t* c, qzmou::sim::SimState& s, qzmou::sim::SimReplies& out)
        {
            const uint8_t* n = c + kFlashNumberOffset;
            const unsigned number = (unsigned (n[0]) << 24) | (unsigned (n[1]) << 16) | (unsigned (n[2]) << 8) | n[3];
            if (!SetFirmwareNumber (s, number))
                return out.push_back (m.Error (c, 0));
            out.push_back (m.Ack (c));
            raw->restartAsked = true;
            // Wakes the accept loop, which looks for restarts on every round.
            const uint64_t one = 1;
            [[maybe_unused]] const auto w = write (endedFd, &one, sizeof (one));
        });
}

void VirtualMouseServer::BeginRestarts()
{
    for (auto& i : interfaces)
    {
        if (!i->restartAsked.exchange (false) || i->away)
            continue;
        // As on a bus reset: the open handles fail, the interface disappears.
        i->mouse->Disconnect();
        RemoveOwnSocket (i->path, i->device, i->inode);
        close (i->listenFd);
        i->listenFd = -1;
        i->away = true;
        i->returnAt = std::chrono::steady_clock::now() + kRestartTime;
    }
}

void VirtualMouseServer::EndRestarts()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto& i : interfaces)
    {
        if (!i->away || i->returnAt > now)
            continue;
        i->away = false;
        i->mouse->Reconnect();
        std::string error;
        if (!Listen (*i, error))
            std::fprintf (stderr, "sarvik-virtual-mouse: the restarted mouse cannot come back: %s\n", error.c_str());
    }
}

int VirtualMouseServer::NextReturnMs() const
{
    int next = -1;
    const auto now = std::chrono::steady_clock::now();
    for (const auto& i : interfaces)
        if (i->away)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds> (i->returnAt - now).count();
            const int ms = int (std::max<long long> (0, left));
            next = next < 0 ? ms : std::min (next, ms);
        }
    return next;
}

void VirtualMouseServer::AcceptLoop()
{
    qzmou::SetCurrentThreadName ("VmAccept");
    std::vector<pollfd> fds (interfaces.size());
    fds.push_back ({endedFd, POLLIN, 0});
    fds.push_back ({wakeFd, POLLIN, 0});
    const size_t endedIndex = interfaces.size();
    bool listening = true;
    for (;;)
    {
        // A restarting interface has no socket: poll leaves a negative descriptor alone.
        for (size_t k = 0; k < interfaces.size(); ++k)
            fds[k] = {interfaces[k]->listenFd, short (listening ? POLLIN : 0), 0};
        // Out of descriptors, a listener stays readable and accept keeps failing: it is left
        // alone until a connection ends, or a second has passed (descriptors may free elsewhere).
        int timeout = listening ? -1 : 1000;
        if (const int back = NextReturnMs(); back >= 0)
            timeout = timeout < 0 ? back : std::min (timeout, back);
        if (poll (fds.data(), fds.size(), timeout) < 0 && errno != EINTR)
            return;
        if (fds.back().revents & POLLIN)
            return;
        listening = true;
        if (fds[endedIndex].revents & POLLIN)
        {
            uint64_t count = 0;
            [[maybe_unused]] const auto r = read (endedFd, &count, sizeof (count));
        }
        ReapConnections (false);
        for (size_t k = 0; k < interfaces.size(); ++k)
            if ((fds[k].revents & POLLIN) && interfaces[k]->listenFd >= 0 && !Accept (*interfaces[k]))
                listening = false;
        BeginRestarts();
        EndRestarts();
    }
}

void VirtualMouseServer::ConnectionEnded()
{
    const uint64_t one = 1;
    [[maybe_unused]] const auto w = write (endedFd, &one, sizeof (one));
}

bool VirtualMouseServer::Accept (Interface& i)
{
    const int fd = accept4 (i.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM;
    // Every report carries the time the client sent it (see ArrivalTime).
    const int on = 1;
    setsockopt (fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof (on));
    // Only the same user (or root) may use this user's mouse.
    ucred peer{};
    socklen_t len = sizeof (peer);
    if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || (peer.uid != geteuid() && peer.uid != 0))
    {
        close (fd);
        return true;
    }
    auto c = std::make_unique<Connection>();
    c->fd = fd;
    if (commandLogFd >= 0)
        c->peer = PeerName (peer.pid);
    c->handle = i.mouse->OpenHandle ({});
    if (c->handle == nullptr)
        return true;
    // The client sends its first command without waiting for the hello: take what already came
    // here rather than after the threads have started (its replies still follow the hello). A
    // few at most, so that a client flooding its socket cannot hold up the other ones.
    for (int k = 0; k < 4 && ReceiveReport (fd, MSG_DONTWAIT, *i.mouse, options.latency, commandLogFd, i.kind, c->peer,
                                            options) > 0;
         ++k)
        MarkDirty();
    const std::string hello = tqHid::EncodeVirtualHello (i.mouse->Info());
    if (send (fd, hello.data(), hello.size(), MSG_NOSIGNAL) != ssize_t (hello.size()))
        return true; // the connection's destructor closes it
    Connection* raw = c.get();
    const size_t inputLength = i.mouse->InputLength();
    try
    {
        StartThreads (*raw, i.mouse, inputLength, i.kind);
    }
    catch (const std::system_error& e)
    {
        // The connection's destructor ends a thread that did start and closes the socket.
        std::fprintf (stderr, "sarvik-virtual-mouse: connection refused, its threads cannot start: %s\n", e.what());
        return true;
    }
    connections.push_back (std::move (c));
    return true;
}

void VirtualMouseServer::StartThreads (Connection& connection, const std::shared_ptr<SimMouse>& mouse,
                                       size_t inputLength, SimKind kind)
{
    Connection* raw = &connection;
    raw->in = options.startThread (
        [this, raw, mouse, frame = options.latency, kind]
        {
            qzmou::SetCurrentThreadName ("VmIn");
            for (;;)
            {
                const ssize_t n = ReceiveReport (raw->fd, 0, *mouse, frame, commandLogFd, kind, raw->peer, options);
                if (n <= 0)
                {
                    if (n < 0 && errno == EINTR)
                        continue;
                    break;
                }
                MarkDirty();
            }
            raw->handle->Cancel();
            if (--raw->running == 0)
                ConnectionEnded();
        });
    raw->out = options.startThread (
        [this, raw, inputLength, frame = options.latency]
        {
            qzmou::SetCurrentThreadName ("VmOut");
            // Replies wait for the emulated latency: keep the kernel from rounding that wait up.
            prctl (PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
            std::vector<uint8_t> buffer (inputLength);
            // Like an interrupt endpoint polled once per frame: at most one input report per
            // latency period, so a burst of continuation reports is spread out as on the wire.
            auto nextFrame = std::chrono::steady_clock::time_point::min();
            while (raw->handle->Read (buffer.data(), buffer.size(), -1) == tqHid::ReadResult::Ok)
            {
                if (frame.count() > 0 && std::chrono::steady_clock::now() < nextFrame)
                    std::this_thread::sleep_until (nextFrame);
                if (send (raw->fd, buffer.data(), buffer.size(), MSG_NOSIGNAL) != ssize_t (buffer.size()))
                    break;
                // Frames tick on a fixed grid during a burst; a late wake-up does not shift it.
                const auto sent = std::chrono::steady_clock::now();
                nextFrame = (nextFrame != std::chrono::steady_clock::time_point::min() && nextFrame + frame > sent)
                                ? nextFrame + frame
                                : sent + frame;
            }
            shutdown (raw->fd, SHUT_RDWR);
            if (--raw->running == 0)
                ConnectionEnded();
        });
}

void VirtualMouseServer::ReapConnections (bool all)
{
    for (auto it = connections.begin(); it != connections.end();)
        it = (all || (*it)->running.load() == 0) ? connections.erase (it) : it + 1;
}

void VirtualMouseServer::MarkDirty()
{
    if (options.stateFile.empty())
        return;
    {
        std::lock_guard<std::mutex> lock (saveMutex);
        dirty = true;
    }
    saveCv.notify_all();
}

void VirtualMouseServer::SaverLoop()
{
    qzmou::SetCurrentThreadName ("VmState");
    std::unique_lock<std::mutex> lock (saveMutex);
    for (;;)
    {
        saveCv.wait (lock, [this] { return dirty || stopping; });
        if (stopping)
            return;
        dirty = false;
        lock.unlock();
        WriteFileAtomically (options.stateFile, SerializeAll());
        lock.lock();
    }
}

std::string VirtualMouseServer::SerializeAll() const
{
    std::ostringstream out;
    for (const auto& i : interfaces)
        out << '[' << SectionName (i->kind) << "]\n" << SaveSimState (i->mouse->State());
    return out.str();
}
} // namespace qzvm
