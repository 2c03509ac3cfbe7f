/*
 * Collects console control events through one process-wide callback. The callback sets a pending
 * flag, which Drain reads and clears, and then calls the handler set by SetHandler.
 */
#include "TerminationSignals.h"

#include <windows.h>

#include <atomic>
#include <mutex>

namespace zov::platform
{
namespace
{
std::mutex handlerLock;
std::function<void()> currentHandler;
std::atomic<bool> pending{false};

BOOL WINAPI OnConsoleControl (DWORD type)
{
    // Other event types return FALSE, so the next handler in the chain sees them.
    if (type != CTRL_CLOSE_EVENT && type != CTRL_LOGOFF_EVENT && type != CTRL_SHUTDOWN_EVENT &&
        type != CTRL_BREAK_EVENT && type != CTRL_C_EVENT)
        return FALSE;
    pending = true;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock (handlerLock);
        // The handler is copied under the lock and called outside it, so a handler that calls
        // SetHandler does not deadlock.
        handler = currentHandler;
    }
    if (handler)
        handler();
    return TRUE;
}
} // namespace

TerminationSignals::TerminationSignals()
{
    SetConsoleCtrlHandler (OnConsoleControl, TRUE);
}

TerminationSignals::~TerminationSignals()
{
    SetConsoleCtrlHandler (OnConsoleControl, FALSE);
    std::lock_guard<std::mutex> lock (handlerLock);
    currentHandler = nullptr;
}

bool TerminationSignals::Drain()
{
    return pending.exchange (false);
}

void TerminationSignals::SetHandler (std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock (handlerLock);
    currentHandler = std::move (handler);
}
} // namespace zov::platform
