// Copy and comparison of trees, descriptor-relative: every step opens the next name below a folder descriptor with
// O_NOFOLLOW, so a name swapped for a link between two steps is refused, never entered.
#include "FileTree.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zov::platform
{
namespace
{
// Byte limit per copied file for the fault test; -1 means off. It is read before each write.
std::atomic<std::int64_t> copyFaultAfter{-1};

// Owns one descriptor and closes it on destruction; it cannot be copied, so the descriptor is
// closed only once.
struct Fd
{
    int fd = -1;
    explicit Fd (int f = -1)
        : fd (f)
    {
    }
    ~Fd()
    {
        if (fd >= 0)
            ::close (fd);
    }
    Fd (const Fd&) = delete;
    Fd& operator= (const Fd&) = delete;
    // Hands the descriptor to the caller, who closes it and can then check close's result.
    int Release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

std::string ParentOf (const std::string& path)
{
    auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string NameOf (const std::string& path)
{
    auto slash = path.find_last_of ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

// O_NOFOLLOW makes a link at name fail instead of being entered, and O_DIRECTORY refuses anything
// but a folder.
int OpenFolderAt (int dirFd, const char* name)
{
    return ::openat (dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Names inside an open folder (the descriptor stays ours).
bool ListNames (int dirFd, std::vector<std::string>& names)
{
    // fdopendir takes over the descriptor it is given and closedir closes it, so a duplicate is
    // used and dirFd stays open.
    int copy = ::dup (dirFd);
    if (copy < 0)
        return false;
    DIR* dir = ::fdopendir (copy);
    if (dir == nullptr)
    {
        ::close (copy);
        return false;
    }
    ::rewinddir (dir);
    // A dup shares its file offset with dirFd. A folder listed earlier would otherwise start at
    // its end: CopyEntryAt lists a sub-folder, then CopyContentsAt lists it again. The rewind
    // above restarts it, and errno is cleared so a failed readdir can be told from the end.
    errno = 0;
    while (auto* entry = ::readdir (dir))
    {
        if (std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;
        names.emplace_back (entry->d_name);
    }
    bool ok = errno == 0;
    ::closedir (dir);
    return ok;
}

bool SyncFd (int fd)
{
    return ::fsync (fd) == 0;
}

// Keeps only the first failure's text and always returns false, so callers can return it directly.
bool Fail (std::string* error, const std::string& what, const std::string& name)
{
    if (error != nullptr && error->empty())
        *error = what + " " + name + ": " + std::strerror (errno);
    return false;
}

// How one entry of a folder being copied is to be treated.
enum class CopyOutcome
{
    Copied,
    Skipped, // cannot be read or is no data: left out, reported
    Failed   // the copy cannot be written
};

struct CopyContext
{
    std::string* error;
    const SkippedEntryFunction& skipped;

    CopyOutcome Skip (const std::string& relative, const std::string& reason) const
    {
        if (skipped)
            skipped (relative, reason);
        return CopyOutcome::Skipped;
    }
    CopyOutcome SkipWithErrno (const std::string& relative, const char* what) const
    {
        return Skip (relative, std::string (what) + ": " + std::strerror (errno));
    }
};

std::string Below (const std::string& relative, const std::string& name)
{
    return relative.empty() ? name : relative + "/" + name;
}

CopyOutcome CopyFileAt (int fromDir, int toDir, const std::string& name, const std::string& relative,
                        const CopyContext& context)
{
    // O_NONBLOCK keeps the open of a FIFO swapped in after the fstatat from blocking; the fstat on
    // the opened descriptor then checks what was really opened.
    Fd in (::openat (fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0)
        return context.SkipWithErrno (relative, "cannot be opened");
    struct stat st
    {
    };
    if (::fstat (in.fd, &st) != 0 || !S_ISREG (st.st_mode))
        return context.Skip (relative, "not a regular file");
    // O_TRUNC overwrites a file already in the target and O_NOFOLLOW refuses a link there; only
    // owner bits are given, less the umask at creation.
    Fd out (::openat (toDir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0700));
    if (out.fd < 0)
    {
        Fail (context.error, "cannot create", relative);
        return CopyOutcome::Failed;
    }
    char buffer[64 * 1024];
    std::int64_t written = 0;
    for (;;)
    {
        ssize_t n = ::read (in.fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Unreadable part way (a bad sector): no half file is left in the copy.
            const int readError = errno;
            ::unlinkat (toDir, name.c_str(), 0);
            errno = readError;
            return context.SkipWithErrno (relative, "cannot be read");
        }
        if (n == 0)
            break;
        ssize_t off = 0;
        while (off < n)
        {
            const auto limit = copyFaultAfter.load();
            // The limit counts this file's bytes only. With a limit of 100000, the first
            // 65536-byte chunk goes through, but the second would reach 131072, so the copy fails
            // with ENOSPC.
            if (limit >= 0 && written + (n - off) > limit)
            {
                errno = ENOSPC;
                Fail (context.error, "cannot write", relative);
                return CopyOutcome::Failed;
            }
            ssize_t w = ::write (out.fd, buffer + off, (size_t) (n - off));
            if (w < 0 && errno == EINTR)
                continue;
            // A write of zero bytes counts as a failure, so a full disk cannot loop forever.
            if (w <= 0)
            {
                Fail (context.error, "cannot write", relative);
                return CopyOutcome::Failed;
            }
            off += w;
            written += w;
        }
    }
    ::fchmod (out.fd, st.st_mode & 0700);
    // The fchmod above sets the owner bits again after the umask reduced them at open. The
    // descriptor is released so that a failing close is reported too.
    if (!SyncFd (out.fd) || ::close (out.Release()) != 0)
    {
        Fail (context.error, "cannot sync", relative);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

bool CopyContentsAt (int fromDir, int toDir, const std::string& relative, const CopyContext& context);

CopyOutcome CopyEntryAt (int fromDir, int toDir, const std::string& name, const std::string& relative,
                         const CopyContext& context)
{
    struct stat st
    {
    };
    // AT_SYMLINK_NOFOLLOW classifies a link as a link, never as what it points to.
    if (::fstatat (fromDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return context.SkipWithErrno (relative, "cannot be examined");
    if (S_ISREG (st.st_mode))
        return CopyFileAt (fromDir, toDir, name, relative, context);
    if (S_ISLNK (st.st_mode))
        return context.Skip (relative, "a symbolic link");
    if (!S_ISDIR (st.st_mode))
        return context.Skip (relative, S_ISFIFO (st.st_mode)   ? "a FIFO"
                                       : S_ISSOCK (st.st_mode) ? "a socket"
                                                               : "a device or special file");
    // The source folder is opened and listed before anything is made in the target, so an
    // unreadable folder is skipped without leaving an empty copy.
    Fd sub (OpenFolderAt (fromDir, name.c_str()));
    std::vector<std::string> probe;
    if (sub.fd < 0 || !ListNames (sub.fd, probe))
        return context.SkipWithErrno (relative, "cannot be opened");
    // An existing entry of that name is accepted; if it is not a folder, the open below fails and
    // so does the copy.
    if (::mkdirat (toDir, name.c_str(), 0700) != 0 && errno != EEXIST)
    {
        Fail (context.error, "cannot create", relative);
        return CopyOutcome::Failed;
    }
    Fd target (OpenFolderAt (toDir, name.c_str()));
    if (target.fd < 0)
    {
        Fail (context.error, "cannot open", relative);
        return CopyOutcome::Failed;
    }
    // The owner bits are applied only after the contents, so a folder without owner write
    // permission can still be filled.
    if (!CopyContentsAt (sub.fd, target.fd, relative, context))
        return CopyOutcome::Failed;
    ::fchmod (target.fd, st.st_mode & 0700);
    return CopyOutcome::Copied;
}

bool CopyContentsAt (int fromDir, int toDir, const std::string& relative, const CopyContext& context)
{
    std::vector<std::string> names;
    if (!ListNames (fromDir, names))
        return Fail (context.error, "cannot list", relative.empty() ? std::string ("the folder") : relative);
    // Only a Failed entry stops the copy; skipped ones were already reported.
    for (const auto& name : names)
        if (CopyEntryAt (fromDir, toDir, name, Below (relative, name), context) == CopyOutcome::Failed)
            return false;
    // The folder is synced after all its entries, so their names are on disk.
    return SyncFd (toDir) ||
           Fail (context.error, "cannot sync", relative.empty() ? std::string ("the copy") : relative);
}

bool SameFileBytes (int dirA, int dirB, const std::string& name)
{
    Fd a (::openat (dirA, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    Fd b (::openat (dirB, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (a.fd < 0 || b.fd < 0)
        return false;
    char bufA[32 * 1024];
    char bufB[32 * 1024];
    for (;;)
    {
        // Each block of A is matched by reading B until it has as many bytes, since a read may
        // return fewer.
        ssize_t na = ::read (a.fd, bufA, sizeof bufA);
        if (na < 0)
            return false;
        ssize_t got = 0;
        while (got < na)
        {
            ssize_t nb = ::read (b.fd, bufB + got, (size_t) (na - got));
            if (nb <= 0)
                return false;
            got += nb;
        }
        // At A's end the inner loop reads nothing and B must be at its end too, so a B longer than
        // A fails here.
        if (na == 0)
            return ::read (b.fd, bufB, 1) == 0;
        if (std::memcmp (bufA, bufB, (size_t) na) != 0)
            return false;
    }
}

// Whether the entry `name` of the original is one CopyTreeContents copies (a regular file it can
// open, a folder it can open and list).
bool IsCopyable (int dir, const std::string& name, const struct stat& st)
{
    // Mirrors CopyEntryAt: a regular file that opens, or a folder that opens and lists; anything
    // else is left out of a copy.
    if (S_ISREG (st.st_mode))
        return Fd (::openat (dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)).fd >= 0;
    if (!S_ISDIR (st.st_mode))
        return false;
    Fd sub (OpenFolderAt (dir, name.c_str()));
    std::vector<std::string> probe;
    return sub.fd >= 0 && ListNames (sub.fd, probe);
}

bool MatchAt (int original, int copy, const std::vector<std::string>& extraInCopy)
{
    std::vector<std::string> namesA, namesB;
    if (!ListNames (original, namesA) || !ListNames (copy, namesB))
        return false;
    for (const auto& name : namesA)
    {
        struct stat sa
        {
        }, sb{};
        const bool inOriginal = ::fstatat (original, name.c_str(), &sa, AT_SYMLINK_NOFOLLOW) == 0;
        const bool inCopy = ::fstatat (copy, name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) == 0;
        // A name that vanished, or could not have been copied, must be absent from the copy.
        if (!inOriginal || !IsCopyable (original, name, sa))
        {
            if (inCopy)
                return false; // the copy holds what could not have been copied
            continue;
        }
        if (!inCopy)
            return false;
        // Types must agree; files are compared by size before their bytes.
        if (S_ISDIR (sa.st_mode) && S_ISDIR (sb.st_mode))
        {
            Fd subA (OpenFolderAt (original, name.c_str()));
            Fd subB (OpenFolderAt (copy, name.c_str()));
            // Sub-folders are compared with no extra names, because extras are allowed only at the
            // top.
            if (subA.fd < 0 || subB.fd < 0 || !MatchAt (subA.fd, subB.fd, {}))
                return false;
        }
        else if (!S_ISREG (sa.st_mode) || !S_ISREG (sb.st_mode) || sa.st_size != sb.st_size ||
                 !SameFileBytes (original, copy, name))
        {
            return false;
        }
    }
    // Nothing else in the copy but the extra names allowed at its top.
    for (const auto& name : namesB)
        if (std::find (namesA.begin(), namesA.end(), name) == namesA.end() &&
            std::find (extraInCopy.begin(), extraInCopy.end(), name) == extraInCopy.end())
            return false;
    return true;
}

int OpenRealFolder (const std::string& path)
{
    // The parent is opened following links, but the last part goes through OpenFolderAt, so a link
    // there is refused.
    Fd parent (::open (ParentOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return -1;
    return OpenFolderAt (parent.fd, NameOf (path).c_str());
}
} // namespace

EntryKind KindOfEntry (const std::string& path)
{
    struct stat st
    {
    };
    // ENOTDIR counts as missing: an earlier part of the path is not a folder.
    if (::lstat (path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? EntryKind::Missing : EntryKind::Unreadable;
    if (S_ISLNK (st.st_mode))
        return EntryKind::Link;
    if (S_ISDIR (st.st_mode))
        return EntryKind::Folder;
    if (S_ISREG (st.st_mode))
        return EntryKind::File;
    return EntryKind::Other;
}

bool RemoveEmptyFolder (const std::string& path)
{
    // rmdir never follows a link and refuses a folder that is not empty.
    return KindOfEntry (path) == EntryKind::Folder && ::rmdir (path.c_str()) == 0;
}

bool CopyTreeContents (const std::string& from, const std::string& to, std::string* error,
                       const SkippedEntryFunction& skipped)
{
    Fd source (OpenRealFolder (from));
    if (source.fd < 0)
        return Fail (error, "cannot open", from);
    Fd target (OpenRealFolder (to));
    if (target.fd < 0)
        return Fail (error, "cannot open", to);
    // An empty relative path marks the top, whose errors name "the folder" and "the copy".
    return CopyContentsAt (source.fd, target.fd, {}, CopyContext{error, skipped});
}

bool CopyMatches (const std::string& original, const std::string& copy, const std::vector<std::string>& extraInCopy)
{
    Fd dirA (OpenRealFolder (original));
    Fd dirB (OpenRealFolder (copy));
    return dirA.fd >= 0 && dirB.fd >= 0 && MatchAt (dirA.fd, dirB.fd, extraInCopy);
}

namespace
{
// One rename (flags of renameat2), then the folders synced: the target's first, so the entry is
// never in neither. The rename is done when it returns true, also when a sync fails: callers go
// by that.
bool RenameWithFlagsAndSync (const std::string& from, const std::string& to, unsigned flags)
{
    Fd source (::open (ParentOf (from).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (source.fd < 0)
        return false;
    // The parents are compared as written; when they match, the source parent's descriptor serves
    // as the target too.
    const bool oneFolder = ParentOf (from) == ParentOf (to);
    Fd target (oneFolder ? -1 : ::open (ParentOf (to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int targetFd = oneFolder ? source.fd : target.fd;
    if (targetFd < 0)
        return false;
    if (::renameat2 (source.fd, NameOf (from).c_str(), targetFd, NameOf (to).c_str(), flags) != 0)
        return false;
    SyncFd (targetFd);
    if (!oneFolder)
        SyncFd (source.fd);
    return true;
}

// Never over what stands at `to`.
bool RenameWithoutReplacing (const std::string& from, const std::string& to)
{
    if (RenameWithFlagsAndSync (from, to, RENAME_NOREPLACE))
        return true;
    // EINVAL here means the file system lacks RENAME_NOREPLACE; any other error stands with its
    // errno.
    if (errno != EINVAL)
        return false;
    // A file system without the flag: look, then rename, which is the best it allows.
    struct stat target
    {
    };
    if (::lstat (to.c_str(), &target) == 0)
    {
        errno = EEXIST;
        return false;
    }
    return RenameWithFlagsAndSync (from, to, 0);
}
} // namespace

bool RenameAndSync (const std::string& from, const std::string& to)
{
    // The parents are compared as text, so "d/a" and "d/b" pass but "./d/a" and "d/b" do not.
    if (ParentOf (from) != ParentOf (to))
        return false;
    return RenameWithoutReplacing (from, to);
}

bool MoveAndSync (const std::string& from, const std::string& to)
{
    return RenameWithoutReplacing (from, to);
}

bool ExchangeAndSync (const std::string& a, const std::string& b)
{
    if (ParentOf (a) != ParentOf (b))
        return false;
    // RENAME_EXCHANGE fails with nothing changed where the file system does not support it.
    return RenameWithFlagsAndSync (a, b, RENAME_EXCHANGE);
}

bool WriteFileSynced (const std::string& path, const std::string& content)
{
    Fd parent (::open (ParentOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.fd < 0)
        return false;
    // Owner-only mode; O_TRUNC replaces older content, and O_NOFOLLOW refuses a link at the name.
    Fd out (::openat (parent.fd, NameOf (path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0)
        return false;
    // One write must take the whole content; a short write counts as a failure.
    if (::write (out.fd, content.data(), content.size()) != (ssize_t) content.size() || !SyncFd (out.fd))
        return false;
    return ::close (out.Release()) == 0 && SyncFd (parent.fd);
}

bool RunAsOwnerOf (const std::string& path, const std::function<bool()>& work)
{
    struct stat st
    {
    };
    if (::lstat (path.c_str(), &st) != 0 || !S_ISDIR (st.st_mode))
        return false;
    // Without root, or when root owns the folder, the work runs in this process with our own
    // rights.
    if (::geteuid() != 0 || st.st_uid == 0)
        return work();
    pid_t child = ::fork();
    if (child < 0)
        return false;
    // Groups go first and the group id before the user id, since once the user id changes the
    // child can no longer change them. Exit 2 means the child could not switch and 1 that the work
    // failed; the parent only checks for 0.
    if (child == 0)
    {
        // The owner's rights only: no supplementary groups of ours.
        if (::setgroups (0, nullptr) != 0 || ::setresgid (st.st_gid, st.st_gid, st.st_gid) != 0 ||
            ::setresuid (st.st_uid, st.st_uid, st.st_uid) != 0)
            ::_exit (2);
        ::_exit (work() ? 0 : 1);
    }
    int status = 0;
    // Retried on EINTR; a child ended by a signal counts as a failure.
    while (::waitpid (child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

void SetCopyFaultForTesting (std::int64_t failAfterBytes)
{
    copyFaultAfter = failAfterBytes;
}
} // namespace zov::platform
