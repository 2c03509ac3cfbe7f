// Named events as a small shared file in the private runtime folder: a process-shared robust
// mutex with the event state, and a wake-up counter waited on with a shared futex (a waiter
// killed while it waits leaves nothing behind, unlike a process-shared condition variable,
// whose next broadcast would then block for ever). Every handle holds a shared open-file lock
// on the file, so "is anybody holding it" is answered by the kernel even after a crash; the last
// handle to close (it alone gets the exclusive lock) removes the file.
#include "NamedEvent.h"

#include "ChangeWatch.h"
#include "Folders.h"
#include "PosixUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace zov::platform
{
namespace
{
constexpr std::uint32_t kMagic = 0x45565131u; // "1QVE"
constexpr int kRetries = 50;

struct SharedEvent
{
    std::atomic<std::uint32_t> magic;
    std::uint32_t manual;
    pthread_mutex_t mutex;
    std::uint32_t wakeups; // bumped (and every sleeper woken) on each change
    std::uint32_t signalled;
    std::uint32_t pulseTokens; // auto reset: one pulse wakes one of the earlier waiters
    std::uint64_t pulseGeneration;
    // Auto reset: processes waiting now, and how many of them sets have released. Each set
    // releases one current waiter (as on Windows); with none left to release, it stays signalled.
    std::uint32_t waiters;
    std::uint32_t releases;
};

bool FileLock (int fd, short type, bool wait)
{
    struct flock fl
    {
    };
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    for (;;)
    {
        if (::fcntl (fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The path still names the file we hold (a last closer may have removed it meanwhile).
bool StillLinked (int fd, const std::string& path)
{
    struct stat a
    {
    };
    struct stat b
    {
    };
    return ::fstat (fd, &a) == 0 && ::stat (path.c_str(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev &&
           a.st_nlink > 0;
}

bool OwnedRegularFile (int fd)
{
    struct stat st
    {
    };
    return ::fstat (fd, &st) == 0 && S_ISREG (st.st_mode) && st.st_uid == ::geteuid();
}

class ShareLock
{
public:
    explicit ShareLock (SharedEvent* s)
        : shared (s)
    {
        int rc = ::pthread_mutex_lock (&shared->mutex);
        if (rc == EOWNERDEAD)
        {
            ::pthread_mutex_consistent (&shared->mutex);
            rc = 0;
        }
        locked = rc == 0;
    }
    ~ShareLock()
    {
        if (locked)
            ::pthread_mutex_unlock (&shared->mutex);
    }
    bool Locked() const { return locked; }

private:
    SharedEvent* shared;
    bool locked = false;
};

void WakeAll (SharedEvent* s)
{
    __atomic_add_fetch (&s->wakeups, 1u, __ATOMIC_SEQ_CST);
    ::syscall (SYS_futex, &s->wakeups, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Sleeps with the mutex released until WakeAll or the monotonic deadline (none when
// timeoutMs < 0); relocks. 0, ETIMEDOUT, or another error when the mutex cannot be had again.
int SleepUnlocked (SharedEvent* s, int timeoutMs, const timespec& deadline)
{
    const std::uint32_t seen = __atomic_load_n (&s->wakeups, __ATOMIC_SEQ_CST);
    ::pthread_mutex_unlock (&s->mutex);
    timespec relative{};
    bool late = false;
    if (timeoutMs >= 0)
    {
        timespec now{};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        long long ns = (long long) (deadline.tv_sec - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
        late = ns <= 0;
        ns = std::max (ns, 0LL);
        relative.tv_sec = (time_t) (ns / 1000000000LL);
        relative.tv_nsec = (long) (ns % 1000000000LL);
    }
    if (!late)
        ::syscall (SYS_futex, &s->wakeups, FUTEX_WAIT, seen, timeoutMs < 0 ? nullptr : &relative, nullptr, 0);
    int rc = ::pthread_mutex_lock (&s->mutex);
    if (rc == EOWNERDEAD)
    {
        ::pthread_mutex_consistent (&s->mutex);
        rc = 0;
    }
    if (rc != 0)
        return rc;
    if (timeoutMs >= 0)
    {
        timespec now{};
        ::clock_gettime (CLOCK_MONOTONIC, &now);
        if (now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec))
            return ETIMEDOUT;
    }
    return 0;
}

timespec Deadline (int timeoutMs)
{
    timespec ts{};
    ::clock_gettime (CLOCK_MONOTONIC, &ts);
    ts.tv_sec += timeoutMs / 1000;
    ts.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L)
    {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

class LinuxNamedEvent final : public NamedEvent
{
public:
    LinuxNamedEvent (int f, std::string p, SharedEvent* s)
        : fd (f)
        , path (std::move (p))
        , shared (s)
    {
    }

    ~LinuxNamedEvent() override
    {
        ::munmap (shared, sizeof (SharedEvent));
        // Only the last holder gets the exclusive lock; it removes the name. Our shared lock goes
        // first: two holders leaving at once would otherwise each see the other's shared lock
        // and both leave the name behind. Now the one that asks last finds no other holder (or
        // one that got the exclusive lock and removes it).
        FileLock (fd, F_UNLCK, false);
        if (FileLock (fd, F_WRLCK, false) && StillLinked (fd, path))
            ::unlink (path.c_str());
        ::close (fd);
    }

    bool Set() override
    {
        ShareLock lock (shared);
        if (!lock.Locked())
            return false;
        if (shared->manual == 0 && shared->waiters > shared->releases)
            shared->releases++;
        else
            shared->signalled = 1;
        WakeAll (shared);
        return true;
    }

    bool Reset() override
    {
        ShareLock lock (shared);
        if (!lock.Locked())
            return false;
        shared->signalled = 0;
        return true;
    }

    bool Pulse() override
    {
        ShareLock lock (shared);
        if (!lock.Locked())
            return false;
        shared->signalled = 0;
        shared->pulseGeneration++;
        shared->pulseTokens = 1;
        WakeAll (shared);
        return true;
    }

    WaitResult Wait (int timeoutMs) override
    {
        ShareLock lock (shared);
        if (!lock.Locked())
            return WaitResult::Failed;
        const auto generation = shared->pulseGeneration;
        const auto deadline = Deadline (std::max (timeoutMs, 0));
        const bool counted = shared->manual == 0 && shared->signalled == 0 && timeoutMs != 0;
        if (counted)
            shared->waiters++;
        struct Leave
        {
            SharedEvent* s;
            bool counted;
            ~Leave()
            {
                if (!counted)
                    return;
                s->waiters--;
                if (s->releases > s->waiters)
                    s->releases = s->waiters;
            }
        } leave{shared, counted};
        for (;;)
        {
            if (cancelled.load())
                return WaitResult::Failed;
            if (counted && shared->releases > 0)
            {
                shared->releases--;
                return WaitResult::Signalled;
            }
            if (shared->signalled != 0)
            {
                if (shared->manual == 0)
                    shared->signalled = 0;
                return WaitResult::Signalled;
            }
            if (shared->pulseGeneration != generation)
            {
                if (shared->manual != 0)
                    return WaitResult::Signalled;
                if (shared->pulseTokens > 0)
                {
                    shared->pulseTokens--;
                    return WaitResult::Signalled;
                }
            }
            if (timeoutMs == 0)
                return WaitResult::TimedOut;
            const int rc = SleepUnlocked (shared, timeoutMs, deadline);
            if (rc == ETIMEDOUT)
            {
                if (shared->signalled != 0 || shared->pulseGeneration != generation ||
                    (counted && shared->releases > 0))
                    continue;
                return WaitResult::TimedOut;
            }
            else if (rc != 0)
                return WaitResult::Failed;
        }
    }

    void Cancel() override
    {
        // Under the event's lock, so a waiter sees the flag before it sleeps or is woken after.
        ShareLock lock (shared);
        cancelled.store (true);
        WakeAll (shared);
    }

private:
    int fd;
    std::string path;
    SharedEvent* shared;
    std::atomic<bool> cancelled{false};
};

SharedEvent* MapShared (int fd)
{
    void* p = ::mmap (nullptr, sizeof (SharedEvent), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<SharedEvent*> (p);
}

bool Initialise (int fd, EventReset reset)
{
    if (::ftruncate (fd, 0) != 0 || ::ftruncate (fd, sizeof (SharedEvent)) != 0)
        return false;
    auto* s = MapShared (fd);
    if (s == nullptr)
        return false;
    pthread_mutexattr_t ma;
    ::pthread_mutexattr_init (&ma);
    ::pthread_mutexattr_setpshared (&ma, PTHREAD_PROCESS_SHARED);
    ::pthread_mutexattr_setrobust (&ma, PTHREAD_MUTEX_ROBUST);
    bool ok = ::pthread_mutex_init (&s->mutex, &ma) == 0;
    ::pthread_mutexattr_destroy (&ma);
    s->wakeups = 0;
    s->manual = reset == EventReset::Manual ? 1 : 0;
    s->signalled = 0;
    s->pulseTokens = 0;
    s->pulseGeneration = 0;
    s->waiters = 0;
    s->releases = 0;
    s->magic.store (ok ? kMagic : 0, std::memory_order_release);
    ::munmap (s, sizeof (SharedEvent));
    return ok;
}

std::unique_ptr<NamedEvent> Attach (int fd, const std::string& path, int* error)
{
    struct stat st
    {
    };
    SharedEvent* s = nullptr;
    if (::fstat (fd, &st) == 0 && st.st_size == (off_t) sizeof (SharedEvent))
        s = MapShared (fd);
    if (s == nullptr || s->magic.load (std::memory_order_acquire) != kMagic)
    {
        if (s != nullptr)
            ::munmap (s, sizeof (SharedEvent));
        ::close (fd);
        if (error)
            *error = EPROTO;
        return nullptr;
    }
    return std::make_unique<LinuxNamedEvent> (fd, path, s);
}

std::optional<std::string> EventPath (const std::string& name, int* error)
{
    auto folder = RuntimeFolder();
    auto file = posix::ObjectFileName ("ev", name);
    if (!folder || file.empty())
    {
        if (error)
            *error = folder ? ENAMETOOLONG : EACCES;
        return std::nullopt;
    }
    return *folder + "/" + file;
}
} // namespace

std::unique_ptr<NamedEvent> NamedEvent::Create (const std::string& name, EventReset reset, CreateInfo* info)
{
    CreateInfo local;
    CreateInfo& out = info ? *info : local;
    out = {};
    auto path = EventPath (name, &out.error);
    if (!path)
        return nullptr;
    for (int attempt = 0; attempt < kRetries; ++attempt)
    {
        int fd = ::open (path->c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            out.error = errno;
            return nullptr;
        }
        if (!OwnedRegularFile (fd))
        {
            ::close (fd);
            out.error = EACCES;
            return nullptr;
        }
        if (FileLock (fd, F_WRLCK, false))
        {
            // Nobody holds it: a fresh event (a stale file from a crash is made anew).
            if (!StillLinked (fd, *path))
            {
                ::close (fd);
                continue;
            }
            if (!Initialise (fd, reset) || !FileLock (fd, F_RDLCK, false))
            {
                out.error = errno ? errno : EIO;
                ::unlink (path->c_str());
                ::close (fd);
                return nullptr;
            }
            out.existed = false;
            return Attach (fd, *path, &out.error);
        }
        if (!FileLock (fd, F_RDLCK, true) || !StillLinked (fd, *path))
        {
            ::close (fd);
            continue;
        }
        out.existed = true;
        return Attach (fd, *path, &out.error);
    }
    out.error = EAGAIN;
    return nullptr;
}

std::unique_ptr<NamedEvent> NamedEvent::Open (const std::string& name, int* error)
{
    int localError = 0;
    int& err = error ? *error : localError;
    err = 0;
    auto path = EventPath (name, &err);
    if (!path)
        return nullptr;
    for (int attempt = 0; attempt < kRetries; ++attempt)
    {
        int fd = ::open (path->c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            err = errno;
            return nullptr;
        }
        if (!OwnedRegularFile (fd))
        {
            ::close (fd);
            err = EACCES;
            return nullptr;
        }
        if (FileLock (fd, F_WRLCK, false))
        {
            // Left behind by a crashed holder: nobody holds the event.
            if (StillLinked (fd, *path))
                ::unlink (path->c_str());
            ::close (fd);
            err = ENOENT;
            return nullptr;
        }
        if (!FileLock (fd, F_RDLCK, true) || !StillLinked (fd, *path))
        {
            ::close (fd);
            continue;
        }
        return Attach (fd, *path, &err);
    }
    err = EAGAIN;
    return nullptr;
}

std::unique_ptr<NamedEvent> NamedEvent::OpenWhenMade (const std::string& name)
{
    // The watch is set before each look, so an event made between a failed look and the wait
    // still wakes it.
    const auto path = EventPath (name, nullptr);
    std::optional<FileChangeWatch> made;
    if (path)
        made.emplace (*path);
    for (;;)
    {
        if (auto event = Open (name))
            return event;
        if (!made || made->Descriptor() < 0)
        {
            std::this_thread::sleep_for (std::chrono::seconds (1)); // no folder events: look again
            continue;
        }
        // Sleeps until a file of the folder changes, then looks again.
        pollfd readable{made->Descriptor(), POLLIN, 0};
        const int ready = ::poll (&readable, 1, -1);
        if (ready > 0)
            made->Drain();
        else if (ready < 0 && errno != EINTR)
            made.reset(); // the watch failed: look once a second from now on
    }
}

int NamedEvent::WaitAny (const std::vector<NamedEvent*>& events, int timeoutMs)
{
    if (events.empty())
        return -2;
    for (auto* e : events)
        if (e == nullptr)
            return -2;
    if (events.size() == 1)
    {
        auto r = events[0]->Wait (timeoutMs);
        return r == WaitResult::Signalled ? 0 : (r == WaitResult::TimedOut ? -1 : -2);
    }
    // Events live in separate segments: take turns in short slices.
    constexpr int kSliceMs = 10;
    const auto start = posix::NowMs();
    for (std::size_t turn = 0;; ++turn)
    {
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            auto r = events[i]->Wait (0);
            if (r == WaitResult::Signalled)
                return (int) i;
            if (r == WaitResult::Failed)
                return -2;
        }
        int slice = kSliceMs;
        if (timeoutMs >= 0)
        {
            auto left = timeoutMs - (posix::NowMs() - start);
            if (left <= 0)
                return -1;
            slice = (int) std::min<std::int64_t> (left, kSliceMs);
        }
        const auto index = turn % events.size();
        auto r = events[index]->Wait (slice);
        if (r == WaitResult::Signalled)
            return (int) index;
        if (r == WaitResult::Failed)
            return -2;
    }
}
} // namespace zov::platform
