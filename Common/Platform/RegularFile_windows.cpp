/*
 * Opens a file through the C runtime on Windows, after refusing a folder or reparse point that the
 * path's attributes reveal. The descriptor is binary and is not inherited by child processes. Of
 * the Unix createMode, only the owner-write bit is used.
 */
#include "RegularFile.h"

#include "WinUtil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace zov::platform
{
int OpenRegularFile (const std::string& path, FileAccess access, std::string& error, unsigned createMode)
{
    const auto wide = win::Widen (path);
    // A reparse point (link, junction) at the path is refused, never followed.
    const DWORD attributes = ::GetFileAttributesW (wide.c_str());
    // When the attributes cannot be read, for example for a missing file, the check is skipped and
    // _wopen decides: Read then fails, while Append and ReadWrite create the file.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        errno = EINVAL;
        error = path + " is " + ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? "a folder" : "a link") +
                ", not a regular file";
        return -1;
    }
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (access)
    {
        case FileAccess::Read:
            flags |= _O_RDONLY;
            break;
        case FileAccess::Append:
            flags |= _O_WRONLY | _O_APPEND | _O_CREAT;
            break;
        case FileAccess::ReadWrite:
            flags |= _O_RDWR | _O_CREAT;
            break;
    }
    // Example: the default 0600 has bit 0200 set and gives a readable and writable file; 0400
    // gives a read-only file.
    const int fd = ::_wopen (wide.c_str(), flags, (createMode & 0200) != 0 ? (_S_IREAD | _S_IWRITE) : _S_IREAD);
    if (fd < 0)
        error = path + ": " + std::strerror (errno);
    return fd;
}
} // namespace zov::platform
