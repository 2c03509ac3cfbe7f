#include "UserLock.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace zov::platform
{
struct UserLock::Impl
{
    std::recursive_timed_mutex threadMutex; // other threads of this process wait here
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
    const auto start = posix::NowMs();
    if (timeoutMs < 0)
        impl->threadMutex.lock();
    else if (! impl->threadMutex.try_lock_for (std::chrono::milliseconds (timeoutMs)))
        return false;

    if (impl->depth > 0)
    {
        impl->depth++;
        return true;
    }

    if (impl->fd < 0)
    {
        auto folder = RuntimeFolder();
        auto file = posix::ObjectFileName ("lk", name);
        if (folder && ! file.empty())
            impl->fd = ::open ((*folder + "/" + file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (impl->fd < 0)
        {
            impl->threadMutex.unlock();
            return false;
        }
    }

    for (int pause = 1;;)
    {
        if (::flock (impl->fd, timeoutMs < 0 ? LOCK_EX : (LOCK_EX | LOCK_NB)) == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK || posix::NowMs() - start >= timeoutMs)
        {
            impl->threadMutex.unlock();
            return false;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        pause = pause < 16 ? pause * 2 : pause;
    }
    impl->depth = 1;
    return true;
}

void UserLock::Exit()
{
    if (impl->depth <= 0)
        return;
    if (--impl->depth == 0)
        ::flock (impl->fd, LOCK_UN);
    impl->threadMutex.unlock();
}
} // namespace zov::platform
