#include "VirtualBackend.h"

#include "HidrawHandle.h"
#include "PathText.h"
#include "Timing.h"
#include "VirtualHello.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

namespace tqHid
{
namespace
{
bool IsSocketName (const std::string& name)
{
    const std::string suffix = kVirtualSocketSuffix;
    return !name.empty() && name[0] != '.' && name.size() > suffix.size() &&
           name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A connected socket of a daemon of this user, or -1; busy then says the daemon did not take the
// connection within waitMs (its queue full: stopped or hung) rather than refusing it. A daemon
// that stopped accepting would otherwise make connect wait for ever, with the interface's command
// lock held; waitMs 0 does not wait at all.
int Connect (const std::string& path, int waitMs, bool& busy)
{
    busy = false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof (addr.sun_path))
        return -1;
    std::memcpy (addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (waitMs <= 0 ? SOCK_NONBLOCK : 0), 0);
    if (fd < 0)
        return -1;
    if (waitMs > 0)
    {
        const timeval connectWait{waitMs / 1000, (waitMs % 1000) * 1000};
        setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &connectWait, sizeof (connectWait));
    }
    if (connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
    {
        busy = errno == EAGAIN || errno == EINPROGRESS;
        close (fd);
        return -1;
    }
    // Only a daemon of the same user (or root) is taken for the mouse.
    ucred peer{};
    socklen_t peerLength = sizeof (peer);
    if (getsockopt (fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || (peer.uid != geteuid() && peer.uid != 0))
    {
        close (fd);
        return -1;
    }
    return fd;
}

enum class Hello
{
    Answered,
    NotYet,
    Failed // the connection ended, or what came is no hello
};

// The hello a connection sends first, waited for up to waitMs.
Hello ReadHello (int fd, int waitMs, HidInfo& info)
{
    pollfd p{fd, POLLIN, 0};
    const int ready = poll (&p, 1, std::max (0, waitMs));
    if (ready == 0)
        return Hello::NotYet;
    char hello[1024];
    const ssize_t n = ready > 0 ? recv (fd, hello, sizeof (hello) - 1, MSG_DONTWAIT) : -1;
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return Hello::NotYet;
    HidInfo parsed;
    if (n <= 0 || !DecodeVirtualHello (std::string (hello, size_t (n)), parsed))
        return Hello::Failed;
    info = parsed;
    return Hello::Answered;
}

class VirtualBackend : public IHidBackend
{
public:
    explicit VirtualBackend (std::string f)
        : folder (std::move (f))
    {
    }
    ~VirtualBackend() override { StopMonitor(); }

    std::vector<HidPath> EnumeratePresent() override
    {
        std::vector<std::string> names;
        if (DIR* d = opendir (folder.c_str()))
        {
            while (dirent* e = readdir (d))
                if (IsSocketName (e->d_name))
                    names.push_back (e->d_name);
            closedir (d);
        }
        std::sort (names.begin(), names.end());
        std::vector<HidPath> paths;
        for (const auto& n : names)
            paths.push_back (qzmou::Utf8ToUtf16 (folder + "/" + n));
        return paths;
    }

    ProbeResult Probe (const HidPath& path, HidInfo& info) override
    {
        const std::string name = qzmou::Utf16ToUtf8 (path);
        {
            // One that did not answer before is looked at again without waiting: the monitor
            // hears of its answer.
            std::lock_guard<std::mutex> lock (mutex);
            LookAgain (name, true);
            if (auto known = answered.find (name); known != answered.end())
            {
                info = known->second;
                answered.erase (known);
                return ProbeResult::Ok;
            }
            if (silent.count (name) != 0)
                return ProbeResult::Silent;
        }
        bool busy = false;
        const int fd = Connect (name, qzmou::Timing().helloWaitMs, busy);
        if (fd < 0)
        {
            if (!busy)
                return ProbeResult::Failed;
            std::lock_guard<std::mutex> lock (mutex);
            KeepSilent (name, -1);
            return ProbeResult::Silent;
        }
        switch (ReadHello (fd, qzmou::Timing().helloWaitMs, info))
        {
            case Hello::Answered:
                close (fd);
                return ProbeResult::Ok;
            case Hello::Failed:
                close (fd);
                return ProbeResult::Failed;
            case Hello::NotYet:
                break;
        }
        // The connection waits in the daemon's queue: its hello comes when the daemon runs again.
        std::lock_guard<std::mutex> lock (mutex);
        KeepSilent (name, fd);
        return ProbeResult::Silent;
    }

    std::unique_ptr<IHidHandle> Open (const HidPath& path, const OpenOptions& options) override
    {
        bool busy = false;
        const int fd = Connect (qzmou::Utf16ToUtf8 (path), kConnectWaitMs, busy);
        if (fd < 0)
            return nullptr;
        // Messages carry the report id in byte 0 both ways, like a numbered hidraw node. The
        // first command goes out without waiting for the hello, which the first read drops:
        // a round trip to the daemon on every command would add up over a transfer.
        auto handle = std::make_unique<HidrawHandle> (fd, true, options.acceptedReportIds);
        if (!handle->IsValid())
            return nullptr;
        handle->DiscardFirstMessage();
        return handle;
    }

    bool PathMatches (const HidPath& listed, std::u16string_view given) const override { return listed == given; }

    bool StartMonitor (IHotplugSink* s) override
    {
        StopMonitor();
        // The daemon may start later than the programs: the folder is made private if missing.
        mkdir (folder.c_str(), 0700);
        // One descriptor for the caller's loop: the folder's changes, the silent interfaces'
        // connections and the schedule on which the others are asked again.
        epollFd = epoll_create1 (EPOLL_CLOEXEC);
        inotifyFd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        timerFd = timerfd_create (CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (epollFd < 0 || inotifyFd < 0 || timerFd < 0 ||
            inotify_add_watch (inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0 ||
            !Watch (inotifyFd) || !Watch (timerFd))
        {
            StopMonitor();
            return false;
        }
        sink = s;
        return true;
    }

    void StopMonitor() override
    {
        std::lock_guard<std::mutex> lock (mutex);
        for (int* fd : {&epollFd, &inotifyFd, &timerFd})
        {
            if (*fd >= 0)
                close (*fd);
            *fd = -1;
        }
        for (const auto& [name, fd] : silent)
            if (fd >= 0)
                close (fd);
        silent.clear();
        answered.clear();
        timerArmed = false;
        sink = nullptr;
    }

    int MonitorFd() const override { return epollFd; }

    void Dispatch() override
    {
        if (epollFd < 0 || sink == nullptr)
            return;
        struct Change
        {
            HidPath path;
            bool arrived;
        };
        std::vector<Change> changes;
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const ssize_t n = read (inotifyFd, buffer, sizeof (buffer));
            if (n <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t (sizeof (inotify_event)) <= n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (buffer + at);
                at += ssize_t (sizeof (inotify_event) + e->len);
                if (e->len == 0 || !IsSocketName (e->name))
                    continue;
                const std::string name = folder + "/" + e->name;
                {
                    // A socket made again is a daemon of its own: asked afresh.
                    std::lock_guard<std::mutex> lock (mutex);
                    Forget (name);
                }
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    changes.push_back ({qzmou::Utf8ToUtf16 (name), true});
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    changes.push_back ({qzmou::Utf8ToUtf16 (name), false});
            }
        }
        uint64_t ticks = 0;
        const bool scheduled = read (timerFd, &ticks, sizeof (ticks)) == ssize_t (sizeof (ticks));
        {
            std::lock_guard<std::mutex> lock (mutex);
            std::vector<std::string> names;
            for (const auto& entry : silent)
                names.push_back (entry.first);
            for (const auto& name : names)
            {
                LookAgain (name, scheduled);
                if (answered.count (name) != 0)
                    changes.push_back ({qzmou::Utf8ToUtf16 (name), true});
            }
            Schedule();
        }
        // The sink probes again (which takes what answered) and may call back into this backend.
        for (const auto& change : changes)
        {
            if (sink == nullptr)
                return;
            if (change.arrived)
                sink->OnArrival (change.path);
            else
                sink->OnRemove (change.path);
        }
    }

private:
    static constexpr int kConnectWaitMs = 2000;

    bool Watch (int fd)
    {
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        return epollFd >= 0 && epoll_ctl (epollFd, EPOLL_CTL_ADD, fd, &e) == 0;
    }

    // With the mutex held. fd: the connection whose hello is awaited, -1 when the schedule is to
    // make one.
    void KeepSilent (const std::string& name, int fd)
    {
        Forget (name);
        silent[name] = fd;
        if (fd >= 0)
            Watch (fd);
        Schedule();
    }

    void Forget (const std::string& name)
    {
        answered.erase (name);
        if (auto it = silent.find (name); it != silent.end())
        {
            if (it->second >= 0)
                close (it->second); // which also takes it out of the epoll set
            silent.erase (it);
        }
    }

    // With the mutex held: whether a silent interface answered (then it moves to answered), has
    // gone, or stays silent. reconnect: a new connection is made where none waits.
    void LookAgain (const std::string& name, bool reconnect)
    {
        auto it = silent.find (name);
        if (it == silent.end())
            return;
        if (it->second < 0 && reconnect)
        {
            bool busy = false;
            const int fd = Connect (name, 0, busy);
            if (fd < 0 && !busy)
            {
                Forget (name); // refused: no daemon serves it any more
                return;
            }
            it->second = fd;
            if (fd >= 0)
                Watch (fd);
        }
        if (it->second < 0)
            return;
        HidInfo info;
        switch (ReadHello (it->second, 0, info))
        {
            case Hello::NotYet:
                return;
            case Hello::Answered:
                Forget (name);
                answered[name] = info;
                return;
            case Hello::Failed:
                // Ended without a hello (a daemon going away or restarting its interface): the
                // schedule asks again while the socket is there.
                close (it->second);
                it->second = -1;
                return;
        }
    }

    // With the mutex held: the timer runs while a silent interface has no connection waiting.
    void Schedule()
    {
        if (timerFd < 0)
            return;
        bool needed = false;
        for (const auto& entry : silent)
            needed = needed || entry.second < 0;
        const int ms = std::max (1, qzmou::Timing().silentLookMs.load());
        itimerspec spec{};
        if (needed)
            spec.it_interval = spec.it_value = {ms / 1000, (ms % 1000) * 1000000L};
        // Re-armed only when it changes, so a steady schedule is not pushed back by each look.
        if (needed != timerArmed)
            timerfd_settime (timerFd, 0, &spec, nullptr);
        timerArmed = needed;
    }

    const std::string folder;
    int epollFd = -1;
    int inotifyFd = -1;
    int timerFd = -1;
    bool timerArmed = false;
    IHotplugSink* sink = nullptr;
    // Interfaces whose first exchange timed out, by socket path, with the connection that waits
    // for their hello (-1: none), and those that answered since, until they are probed.
    std::mutex mutex;
    std::map<std::string, int> silent;
    std::map<std::string, HidInfo> answered;
};
} // namespace

std::shared_ptr<IHidBackend> CreateVirtualBackend (const std::string& folder)
{
    return std::make_shared<VirtualBackend> (folder);
}
} // namespace tqHid
