#pragma once

#include <cstdio>
#include <string>

namespace zov::platform
{
enum class FileAccess
{
    Read,     // the file must exist
    Append,   // made (createMode less the umask) when missing; every write goes to its end
    ReadWrite // made when missing; for lock files
};

// The one way our programs open a file of their own (logs, settings files, markers, lock files,
// state files). Only a regular file of this user is opened: a link is never followed, and a
// FIFO, socket, device or folder standing at the path is refused without blocking (opened with
// O_NONBLOCK, checked, then made blocking again), as is a file of another user (root's files are taken: no other user
// can make one; root, preparing a user's folder, takes that user's files). Returns a close-on-exec descriptor, or -1
// with error saying why ("<path> is a FIFO, not a regular file", "<path> belongs to uid N", or the system's reason);
// errno is then EINVAL (not a regular file), EPERM (another user's) or the system's error (ENOENT when there is none).
int OpenRegularFile (const std::string& path, FileAccess access, std::string& error, unsigned createMode = 0600);

// The same as a stdio stream (binary; "a" for Append, "r+" for ReadWrite); nullptr and error
// when refused.
std::FILE* OpenRegularStream (const std::string& path, FileAccess access, std::string& error,
                              unsigned createMode = 0600);
} // namespace zov::platform
