/*
 * Turns termination signals into readable events on a signalfd. The constructor blocks the signals
 * and opens the descriptor, the event loop calls Drain when it becomes readable, and the
 * destructor closes the descriptor and unblocks the signals.
 */
#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace zov::platform
{
namespace
{
sigset_t TerminationSet()
{
    sigset_t set;
    sigemptyset (&set);
    sigaddset (&set, SIGTERM);
    sigaddset (&set, SIGHUP);
    sigaddset (&set, SIGINT);
    return set;
}
} // namespace

TerminationSignals::TerminationSignals()
{
    const sigset_t set = TerminationSet();
    // The signals must be blocked before signalfd is opened, or their default action would end the
    // process instead of queueing them. When blocking fails, fd stays -1.
    if (pthread_sigmask (SIG_BLOCK, &set, nullptr) == 0)
        fd = signalfd (-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

TerminationSignals::~TerminationSignals()
{
    if (fd >= 0)
        close (fd);
    const sigset_t set = TerminationSet();
    pthread_sigmask (SIG_UNBLOCK, &set, nullptr);
}

bool TerminationSignals::Drain()
{
    bool any = false;
    signalfd_siginfo info{};
    // Reads one record per pending signal until the nonblocking read returns EAGAIN. EINTR
    // retries, and with a fd of -1 this returns false at once.
    while (fd >= 0)
    {
        const ssize_t n = read (fd, &info, sizeof info);
        if (n == static_cast<ssize_t> (sizeof info))
            any = true;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return any;
}

void TerminationSignals::SetHandler (std::function<void()>) {}
} // namespace zov::platform
