/*
 * Linux backend of the owned named mutex. Ownership is an exclusive non-blocking flock on a lock
 * file in the runtime folder, held through the descriptor kept in Impl. CreateOwned first drops
 * any earlier ownership. Release or the destructor closes the descriptor, which frees the lock,
 * and IsOwned only tests whether Impl exists.
 */
#include "NamedMutex.h"
#include "RegularFile.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::platform
{
struct NamedMutex::Impl
{
    int fd = -1;
};

NamedMutex::NamedMutex() = default;

NamedMutex::~NamedMutex()
{
    Release();
}

NamedMutex::Result NamedMutex::CreateOwned (const std::string& name)
{
    Release();
    lastError = 0;
    auto folder = RuntimeFolder();
    auto file = posix::ObjectFileName ("mx", name);
    if (!folder || file.empty())
    {
        // An unusable file name is reported as ENAMETOOLONG, and a missing runtime folder as
        // EACCES.
        lastError = folder ? ENAMETOOLONG : EACCES;
        return Result::Failed;
    }
    // The lock file stays: removing it would let two holders lock two different files.
    std::string refusal;
    int fd = OpenRegularFile (*folder + "/" + file + ".lock", FileAccess::ReadWrite, refusal);
    if (fd < 0)
    {
        lastError = errno != 0 ? errno : EACCES;
        return Result::Failed;
    }
    while (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
            continue;
        lastError = errno;
        ::close (fd);
        // EWOULDBLOCK means another descriptor holds the lock, so nothing is owned here and the
        // descriptor is closed.
        return lastError == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    }
    impl = std::make_unique<Impl>();
    impl->fd = fd;
    return Result::Created;
}

void NamedMutex::Release()
{
    if (impl && impl->fd >= 0)
        ::close (impl->fd);
    impl.reset();
}

bool NamedMutex::IsOwned() const
{
    return impl != nullptr;
}
} // namespace zov::platform
