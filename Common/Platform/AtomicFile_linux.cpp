/*
 * Writes files atomically on Linux. The bytes go to a new hidden file next to the target, opened
 * with O_EXCL, and are written in full, synced and closed. That file is then renamed over the
 * target, or for a new file linked in without replacing, and the folder is synced.
 * ReplaceFileAtomically and WriteNewFileAtomically differ only in the replace flag and in
 * reporting whether something already stood at the path. Any failure after the temporary file
 * exists unlinks it and leaves the target as it was.
 */
#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::platform
{
namespace
{
std::string ErrorText (const char* what, int errorNumber)
{
    return std::string (what) + ": " + std::strerror (errorNumber);
}

// Loops because write may take fewer bytes than asked; EINTR retries, and any other error returns
// false with errno left for the caller.
bool WriteAll (int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}

// A name no other writer (thread or process) uses at the same time; O_EXCL makes sure.
std::string TemporaryName (const std::string& folder, const std::string& name)
{
    // The counter separates names made within one process, the pid separates processes, and the
    // ticks are cut to six digits; the result matches the pattern TemporaryFileWriter parses.
    static std::atomic<unsigned> counter{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return folder + "/." + name + ".tmp-" + std::to_string (::getpid()) + "-" + std::to_string (counter++) + "-" +
           std::to_string (static_cast<unsigned long long> (ticks) % 1000000u);
}

int CreateTemporaryFile (const std::string& folder, const std::string& name, unsigned mode, std::string& path)
{
    // Only a name clash is retried, up to 20 times; any other error returns -1 at once with errno
    // from open.
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        path = TemporaryName (folder, name);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

void SyncFolder (const std::string& folder)
{
    const int fd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}
} // namespace

namespace
{
// The final step of a write: the temporary file takes the name, over what stands there only when
// replace is set. On a file system without a rename that refuses to replace, a hard link does.
bool PutInPlace (const std::string& temporaryPath, const std::string& path, bool replace)
{
    if (replace)
        return ::rename (temporaryPath.c_str(), path.c_str()) == 0;
    if (::renameat2 (AT_FDCWD, temporaryPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // link also fails with EEXIST when the name is taken, so this fallback never replaces either;
    // the temporary name is then unlinked, leaving only the new one.
    if (errno != EINVAL || ::link (temporaryPath.c_str(), path.c_str()) != 0)
        return false;
    ::unlink (temporaryPath.c_str());
    return true;
}

bool WriteThroughTemporaryFile (const std::string& path, const void* data, std::size_t size, std::string& error,
                                unsigned newFileMode, bool replace, bool* exists)
{
    const auto slash = path.find_last_of ('/');
    // Examples: "a/b.json" gives folder "a" and name "b.json"; "/b" gives "/"; "b" gives "."; "a/"
    // has an empty name and is refused.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr (0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr (slash + 1);
    if (name.empty())
    {
        error = "no file name";
        return false;
    }

    std::string temporaryPath;
    const int fd = CreateTemporaryFile (folder, name, newFileMode & 07777, temporaryPath);
    if (fd < 0)
    {
        error = ErrorText ("cannot create a temporary file", errno);
        return false;
    }

    // Callers save errno before closing, because close may change it.
    auto fail = [&] (const char* what, int errorNumber)
    {
        error = ErrorText (what, errorNumber);
        ::unlink (temporaryPath.c_str());
        return false;
    };

    struct stat oldState
    {
    };
    // An existing regular file's permission bits carry over; stat follows a link at path, so the
    // bits of the file it names are taken.
    if (::stat (path.c_str(), &oldState) == 0 && S_ISREG (oldState.st_mode))
        ::fchmod (fd, oldState.st_mode & 07777);

    if (!WriteAll (fd, static_cast<const char*> (data), size))
    {
        const int e = errno;
        ::close (fd);
        return fail ("cannot write", e);
    }
    // Content is synced and the descriptor closed before the rename, so the name never points at
    // data not yet on disk; a failed close also counts as a failed write.
    if (::fsync (fd) != 0)
    {
        const int e = errno;
        ::close (fd);
        return fail ("cannot sync", e);
    }
    if (::close (fd) != 0)
        return fail ("cannot close", errno);

    // rename() cannot replace a folder; an empty one standing in the way goes, as a plain delete would.
    struct stat targetState
    {
    };
    // rmdir fails on a folder that is not empty, and the rename below then fails and reports it.
    if (replace && ::lstat (path.c_str(), &targetState) == 0 && S_ISDIR (targetState.st_mode))
        ::rmdir (path.c_str());

    if (!PutInPlace (temporaryPath, path, replace))
    {
        const int e = errno;
        if (exists != nullptr)
            *exists = e == EEXIST;
        return fail (replace ? "cannot replace the file" : "cannot create the file", e);
    }

    SyncFolder (folder);
    return true;
}
} // namespace

bool ReplaceFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                            unsigned newFileMode)
{
    return WriteThroughTemporaryFile (path, data, size, error, newFileMode, true, nullptr);
}

bool WriteNewFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                             bool& exists, unsigned newFileMode)
{
    exists = false;
    return WriteThroughTemporaryFile (path, data, size, error, newFileMode, false, &exists);
}
} // namespace zov::platform
