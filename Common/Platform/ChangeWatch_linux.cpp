/*
 * Linux form of the watches, built on inotify and timerfd, both non-blocking so Drain can read
 * until nothing is left. FileChangeWatch watches the whole folder and picks out its own file by
 * comparing each event's name in Drain. ClockJumpWatch keeps a timer that never expires; it learns
 * of a jump when a read fails with ECANCELED and then arms itself again. When setup fails the
 * descriptor stays -1 and Drain returns false.
 */
#include "ChangeWatch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <limits>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace zov::platform
{
FileChangeWatch::FileChangeWatch (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr (0, slash);
    // Kept to match against each event's name, since the watch covers the whole folder.
    name = slash == std::string::npos ? path : path.substr (slash + 1);
    fd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return;
    // A save writes a temporary file and renames it over the old one; an editor may write in place.
    if (::inotify_add_watch (fd, folder.c_str(),
                             IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE | IN_ONLYDIR) < 0)
    {
        ::close (fd);
        fd = -1;
    }
}

FileChangeWatch::~FileChangeWatch()
{
    if (fd >= 0)
        ::close (fd);
}

bool FileChangeWatch::Drain()
{
    if (fd < 0)
        return false;
    bool changed = false;
    alignas (inotify_event) char buffer[4096];
    for (;;)
    {
        const auto got = ::read (fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero, or an error such as EAGAIN, means the queue is empty.
        if (got <= 0)
            break;
        // Records vary in length: a fixed header followed by len bytes of name, so the next record
        // starts at the header size plus len.
        for (ssize_t at = 0; at + (ssize_t) sizeof (inotify_event) <= got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
            // The queue overflowed: anything may have happened.
            if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->len > 0 && name == event->name))
                changed = true;
            at += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
    return changed;
}

ClockJumpWatch::ClockJumpWatch()
{
    fd = ::timerfd_create (CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    // A descriptor that cannot be armed would never report anything, so it is closed and the watch
    // reports -1.
    if (fd >= 0 && !Arm())
    {
        ::close (fd);
        fd = -1;
    }
}

ClockJumpWatch::~ClockJumpWatch()
{
    if (fd >= 0)
        ::close (fd);
}

bool ClockJumpWatch::Arm()
{
    // Due at the end of time: it never fires, it is only ever cancelled.
    itimerspec due{};
    due.it_value.tv_sec = std::numeric_limits<time_t>::max();
    return ::timerfd_settime (fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &due, nullptr) == 0;
}

bool ClockJumpWatch::Drain()
{
    if (fd < 0)
        return false;
    std::uint64_t expirations = 0;
    const auto got = ::read (fd, &expirations, sizeof expirations);
    // Any other read result, such as EAGAIN when nothing happened, is not a jump.
    const bool jumped = got < 0 && errno == ECANCELED;
    if (jumped)
        Arm();
    return jumped;
}
} // namespace zov::platform
