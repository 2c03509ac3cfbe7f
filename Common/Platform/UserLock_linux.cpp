/*
 * Gives one named lock across the threads and processes of a user. An in-process mutex and
 * condition variable pick one owning thread, which may re-enter by counting depth. That thread
 * then takes an exclusive flock on a lock file in the runtime folder. Exit drops the flock and
 * wakes one waiter when the count returns to zero. The descriptor is opened on the first Enter
 * that gets past the thread stage and is kept until destruction.
 */
#include "RegularFile.h"
#include "UserLock.h"
#include "WaitRule.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zov::platform
{
struct UserLock::Impl
{
    // Threads of this process queue here (recursive for the owner); processes queue on the flock.
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    int depth = 0;
    int fd = -1;
};

UserLock::UserLock (std::string n)
    : name (std::move (n))
    , impl (std::make_unique<Impl>())
{
}

UserLock::~UserLock()
{
    if (impl->fd >= 0)
        ::close (impl->fd);
}

bool UserLock::Enter (int timeoutMs)
{
    if (timeoutMs != 0)
        ExpectMayWait ("UserLock::Enter");
    const auto start = posix::NowMs();
    const auto me = std::this_thread::get_id();
    {
        std::unique_lock<std::mutex> lock (impl->mutex);
        if (impl->owner == me)
        {
            impl->depth++;
            return true;
        }
        auto free = [this] { return impl->owner == std::thread::id(); };
        if (timeoutMs < 0)
            impl->released.wait (lock, free);
        else if (!impl->released.wait_for (lock, std::chrono::milliseconds (timeoutMs), free))
            return false;
        impl->owner = me;
    }

    // Hands the owner slot back and wakes one waiting thread when the lock file cannot be opened
    // or the flock is not had in time.
    auto giveUp = [this]
    {
        std::lock_guard<std::mutex> lock (impl->mutex);
        impl->owner = std::thread::id();
        impl->released.notify_one();
        return false;
    };

    if (impl->fd < 0)
    {
        auto folder = RuntimeFolder();
        auto file = posix::ObjectFileName ("lk", name);
        std::string refusal;
        if (folder && !file.empty())
            impl->fd = OpenRegularFile (*folder + "/" + file + ".lock", FileAccess::ReadWrite, refusal);
        if (impl->fd < 0)
            return giveUp();
    }

    for (int pause = 1;;)
    {
        // A forever wait blocks inside flock. Otherwise it polls without blocking, sleeping 1, 2,
        // 4, 8, 16 and then 16 ms between tries, until the time since start reaches timeoutMs.
        // With 0, the first EWOULDBLOCK gives up.
        if (::flock (impl->fd, timeoutMs < 0 ? LOCK_EX : (LOCK_EX | LOCK_NB)) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || posix::NowMs() - start >= timeoutMs)
            return giveUp();
        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        pause = pause < 16 ? pause * 2 : pause;
    }
    std::lock_guard<std::mutex> lock (impl->mutex);
    impl->depth = 1;
    return true;
}

void UserLock::Exit()
{
    std::lock_guard<std::mutex> lock (impl->mutex);
    if (impl->owner != std::this_thread::get_id() || impl->depth <= 0)
        return;
    if (--impl->depth == 0)
    {
        ::flock (impl->fd, LOCK_UN);
        impl->owner = std::thread::id();
        impl->released.notify_one();
    }
}
} // namespace zov::platform
