#pragma once

#include "Types.h"
#include "WaitRule.h"

#include <memory>
#include <mutex>
#include <string>

// A per-user inter-process lock (mouse.json is read and saved under one). Linux: flock on
// "<runtime folder>/<name>.lock" (0600, private folder); Windows: a "Local\" named mutex.
// Recursive for the thread that holds it; other threads and processes wait. Only a thread that may
// wait waits for it (Common/Platform/WaitRule): a message thread tries it with the time 0.
namespace zov::platform
{
class UserLock
{
public:
    explicit UserLock (std::string name);
    ~UserLock();
    UserLock (const UserLock&) = delete;
    UserLock& operator= (const UserLock&) = delete;

    // Takes the lock; false when the time ran out or the lock file cannot be had. With 0 it only
    // tries (allowed on any thread); any other time is a wait.
    bool Enter (int timeoutMs = kWaitForever);
    void Exit();

    const std::string& GetName() const { return name; }

private:
    struct Impl;
    std::string name;
    std::unique_ptr<Impl> impl;
};

// The time a lock is waited for where the thread may wait (0 on a message thread: tried once).
inline int LockWaitHere (int timeoutMs = kWaitForever)
{
    return IsNoWaitThread() ? 0 : timeoutMs;
}

// Holds a UserLock for a scope.
class ScopedUserLock
{
public:
    explicit ScopedUserLock (UserLock& l, int timeoutMs = kWaitForever)
        : lock (l)
        , locked (l.Enter (timeoutMs))
    {
    }
    ~ScopedUserLock()
    {
        if (locked)
            lock.Exit();
    }
    ScopedUserLock (const ScopedUserLock&) = delete;
    ScopedUserLock& operator= (const ScopedUserLock&) = delete;

    bool IsLocked() const { return locked; }

private:
    UserLock& lock;
    bool locked;
};
} // namespace zov::platform
