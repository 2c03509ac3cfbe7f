/*
 * Moves reports through a hidraw node's descriptor, or a socket used in its place. A second
 * descriptor, an eventfd, lets another thread end a blocked Read. Write retries on interruption
 * and waits for room when the descriptor is full. Read waits on both descriptors against one
 * deadline. It drops a message marked for discard or one whose report id is not accepted, and puts
 * a 0 report id in front of unnumbered input.
 */
#include "HidrawHandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqHid
{
HidrawHandle::HidrawHandle (int f, bool n, std::vector<uint8_t> ids)
    : fd (f)
    , numbered (n)
    , accepted (std::move (ids))
    , buffer (4097)
{
    // If eventfd fails, cancelFd stays negative and IsValid is false, so Open discards the handle.
    // A failed fstat counts as not a socket.
    cancelFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct stat st;
    isSocket = fd >= 0 && fstat (fd, &st) == 0 && S_ISSOCK (st.st_mode);
}

HidrawHandle::~HidrawHandle()
{
    if (fd >= 0)
        close (fd);
    if (cancelFd >= 0)
        close (cancelFd);
}

bool HidrawHandle::Write (const uint8_t* report, size_t length)
{
    if (fd < 0 || report == nullptr || length == 0)
        return false;
    // hidraw takes the report id in byte 0, 0 for a device without numbered reports.
    for (;;)
    {
        // A socket standing in for the node must not raise SIGPIPE when its peer is gone.
        const ssize_t n = isSocket ? ::send (fd, report, length, MSG_NOSIGNAL) : ::write (fd, report, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
        {
            pollfd p{fd, POLLOUT, 0};
            // Each full-buffer wait is capped at one second; if no room appears by then, the write
            // fails.
            if (poll (&p, 1, 1000) <= 0)
                return false;
            continue;
        }
        // A short count is a failure; the remainder is never retried.
        return n == ssize_t (length);
    }
}

bool HidrawHandle::Accepts (uint8_t reportId) const
{
    // An empty list accepts every report id.
    return accepted.empty() || std::find (accepted.begin(), accepted.end(), reportId) != accepted.end();
}

ReadResult HidrawHandle::Read (uint8_t* report, size_t length, int timeoutMs)
{
    if (!IsValid() || report == nullptr)
        return ReadResult::Error;
    using Clock = std::chrono::steady_clock;
    // A negative timeout waits forever (poll's -1). Otherwise each pass recomputes what is left,
    // so interruptions and dropped reports do not stretch the total: with 100 ms and a rejected
    // report at 60 ms, the next poll waits 40 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;)
    {
        int wait = -1;
        if (timeoutMs >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            wait = left > 0 ? int (left) : 0;
        }
        pollfd p[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        const int r = poll (p, 2, wait);
        if (r < 0)
        {
            if (errno == EINTR)
                continue;
            return ReadResult::Error;
        }
        // Cancellation is checked before data, so a pending report is not delivered once Cancel
        // has run.
        if (p[1].revents & POLLIN)
            return ReadResult::Cancelled; // the counter is left set: every later read ends too
        if (r == 0)
            return ReadResult::Timeout;
        if (p[0].revents & POLLIN)
        {
            const ssize_t n = ::read (fd, buffer.data(), buffer.size());
            if (n < 0)
            {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                return ReadResult::Error;
            }
            if (n == 0)
                return ReadResult::Error; // the node (or its peer) went away
            if (discardNext)
            {
                discardNext = false;
                continue;
            }
            // The caller's buffer is zeroed first, so a short report is followed by zeros.
            // Unnumbered example: a 3-byte read into length 65 gives report[0]=0, bytes 1 to 3 the
            // data and bytes 4 to 64 zero. Longer reports are cut to length.
            std::memset (report, 0, length);
            if (numbered)
            {
                if (!Accepts (buffer[0]))
                    continue; // a report of another collection on the same node
                std::memcpy (report, buffer.data(), std::min (size_t (n), length));
            }
            else if (length > 0)
            {
                report[0] = 0;
                std::memcpy (report + 1, buffer.data(), std::min (size_t (n), length - 1));
            }
            return ReadResult::Ok;
        }
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            return ReadResult::Error;
    }
}

// Adds 1 to the eventfd counter. Nothing reads the counter back, so the handle stays cancelled.
void HidrawHandle::Cancel()
{
    if (cancelFd >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write (cancelFd, &one, sizeof (one));
    }
}
} // namespace tqHid
