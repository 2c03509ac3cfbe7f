#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::platform
{
namespace
{
const char* KindOf (mode_t mode)
{
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISDIR (mode))
        return "a folder";
    if (S_ISSOCK (mode))
        return "a socket";
    if (S_ISLNK (mode))
        return "a link";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    return "not a file";
}
} // namespace

int OpenRegularFile (const std::string& path, FileAccess access, std::string& error, unsigned createMode)
{
    int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    switch (access)
    {
        case FileAccess::Read:
            flags |= O_RDONLY;
            break;
        case FileAccess::Append:
            flags |= O_WRONLY | O_APPEND | O_CREAT;
            break;
        case FileAccess::ReadWrite:
            flags |= O_RDWR | O_CREAT;
            break;
    }
    // O_NONBLOCK: opening a FIFO for reading or writing would otherwise wait for a partner, and
    // O_NOFOLLOW: a link at the path is refused (ELOOP), never followed.
    const int fd = ::open (path.c_str(), flags, (mode_t) createMode);
    if (fd < 0)
    {
        const int e = errno;
        struct stat st
        {
        };
        if (e == ELOOP || e == ENXIO || e == EISDIR || e == ENOTDIR)
            if (::lstat (path.c_str(), &st) == 0 && !S_ISREG (st.st_mode))
            {
                error = path + " is " + KindOf (st.st_mode) + ", not a regular file";
                errno = EINVAL;
                return -1;
            }
        error = path + ": " + std::strerror (e);
        errno = e;
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat (fd, &st) != 0)
    {
        error = path + ": " + std::strerror (errno);
        ::close (fd);
        return -1;
    }
    if (!S_ISREG (st.st_mode))
    {
        error = path + " is " + KindOf (st.st_mode) + ", not a regular file";
        ::close (fd);
        errno = EINVAL;
        return -1;
    }
    // Root's files are taken too: no other user can make one (the program folder may be root's).
    // Root itself takes the files of the user whose folder it prepares.
    if (st.st_uid != ::geteuid() && st.st_uid != 0 && ::geteuid() != 0)
    {
        error = path + " belongs to uid " + std::to_string (st.st_uid);
        ::close (fd);
        errno = EPERM;
        return -1;
    }
    const int status = ::fcntl (fd, F_GETFL);
    if (status < 0 || ::fcntl (fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        error = path + ": " + std::strerror (errno);
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace zov::platform
