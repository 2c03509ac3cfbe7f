#include "VirtualBackend.h"

#include "HidrawHandle.h"
#include "PathText.h"
#include "VirtualHello.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A connected socket of a daemon of this user, or -1. With info, the hello has been read into
// it; without, the hello is still to come as the first message.
int Connect (const std::string& path, HidInfo* info)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof (addr.sun_path))
        return -1;
    std::memcpy (addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A daemon that stopped accepting (suspended, hung) fills its queue; connect then waits
    // this long, not for ever with the interface's command lock held.
    const timeval connectWait{2, 0};
    setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &connectWait, sizeof (connectWait));
    if (connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
    {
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
    if (info == nullptr)
        return fd;
    pollfd p{fd, POLLIN, 0};
    char hello[1024];
    ssize_t n = -1;
    if (poll (&p, 1, 2000) == 1)
        n = recv (fd, hello, sizeof (hello) - 1, 0);
    HidInfo parsed;
    if (n <= 0 || !DecodeVirtualHello (std::string (hello, size_t (n)), parsed))
    {
        close (fd);
        return -1;
    }
    *info = parsed;
    return fd;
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
        const int fd = Connect (qzmou::Utf16ToUtf8 (path), &info);
        if (fd < 0)
            return ProbeResult::Failed;
        close (fd);
        return ProbeResult::Ok;
    }

    std::unique_ptr<IHidHandle> Open (const HidPath& path, const OpenOptions& options) override
    {
        const int fd = Connect (qzmou::Utf16ToUtf8 (path), nullptr);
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
        inotifyFd = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        if (inotifyFd < 0)
            return false;
        if (inotify_add_watch (inotifyFd, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM) < 0)
        {
            close (inotifyFd);
            inotifyFd = -1;
            return false;
        }
        sink = s;
        return true;
    }

    void StopMonitor() override
    {
        if (inotifyFd >= 0)
            close (inotifyFd);
        inotifyFd = -1;
        sink = nullptr;
    }

    int MonitorFd() const override { return inotifyFd; }

    void Dispatch() override
    {
        if (inotifyFd < 0 || sink == nullptr)
            return;
        alignas (inotify_event) char buffer[8192];
        for (;;)
        {
            const ssize_t n = read (inotifyFd, buffer, sizeof (buffer));
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t (sizeof (inotify_event)) <= n;)
            {
                const auto* e = reinterpret_cast<const inotify_event*> (buffer + at);
                at += ssize_t (sizeof (inotify_event) + e->len);
                if (e->len == 0 || !IsSocketName (e->name))
                    continue;
                const HidPath path = qzmou::Utf8ToUtf16 (folder + "/" + e->name);
                if (sink == nullptr)
                    return;
                if (e->mask & (IN_CREATE | IN_MOVED_TO))
                    sink->OnArrival (path);
                else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                    sink->OnRemove (path);
            }
        }
    }

private:
    const std::string folder;
    int inotifyFd = -1;
    IHotplugSink* sink = nullptr;
};
} // namespace

std::shared_ptr<IHidBackend> CreateVirtualBackend (const std::string& folder)
{
    return std::make_shared<VirtualBackend> (folder);
}
} // namespace tqHid
