/*
 * Removes a file or a whole folder tree on Linux without following symbolic links from the named
 * entry downward. RemoveTree splits the path into a parent folder and a last name, opens the
 * parent, and hands both to a Remover. RemoveEntry looks at a name relative to its parent's
 * descriptor, unlinks anything that is not a folder, and for folders opens it with O_NOFOLLOW,
 * checks it is the same folder, empties it through RemoveContents and then removes it. The Remover
 * keeps only the first error and its path while going on with the other entries, and an owner set
 * in the options limits removal to entries with that uid.
 */
#include "FileTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zov::platform
{
namespace
{
// Holds a reference to the caller's options, so it must not outlive them.
struct Remover
{
    const RemoveTreeOptions& options;
    RemoveTreeResult result;

    // Only the first failure is kept; later ones leave `result` unchanged.
    void Fail (const std::string& path, int error)
    {
        if (result.error == 0)
        {
            result.error = error;
            result.failedPath = path;
        }
    }

    // Without an owner in the options, every entry counts as owned.
    bool Owned (const struct stat& st) const { return !options.owner || st.st_uid == *options.owner; }

    // Removes the entry `name` of the folder open as `parent`; everything below is reached
    // through descriptors opened with O_NOFOLLOW, so a folder swapped for a link on the way is
    // never entered.
    bool RemoveEntry (int parent, const std::string& name, const std::string& shownPath)
    {
        struct stat st
        {
        };
        // An entry already gone counts as removed.
        if (fstatat (parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                return true;
            Fail (shownPath, errno);
            return false;
        }
        // Ownership is checked on each entry, the top included. A foreign entry fails with EPERM,
        // and its folders above then fail too because they cannot be emptied.
        if (!Owned (st))
        {
            Fail (shownPath, EPERM);
            return false;
        }
        if (!S_ISDIR (st.st_mode))
        {
            if (unlinkat (parent, name.c_str(), 0) == 0 || errno == ENOENT)
                return true;
            Fail (shownPath, errno);
            return false;
        }
        const int dirFd = openat (parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd < 0)
        {
            Fail (shownPath, errno);
            return false;
        }
        struct stat opened
        {
        };
        // If the name now leads to a different folder than the one just stat'ed, the entry is left
        // alone with EAGAIN.
        if (fstat (dirFd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)
        {
            close (dirFd);
            Fail (shownPath, EAGAIN);
            return false;
        }
        // RemoveContents owns `dirFd` from here, so it is not closed on this path.
        const bool emptied = RemoveContents (dirFd, shownPath);
        if (!emptied)
            return false;
        if (unlinkat (parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT)
            return true;
        Fail (shownPath, errno);
        return false;
    }

    // Takes ownership of dirFd.
    bool RemoveContents (int dirFd, const std::string& shownPath)
    {
        DIR* dir = fdopendir (dirFd);
        if (dir == nullptr)
        {
            Fail (shownPath, errno);
            close (dirFd);
            return false;
        }
        // All names are read before any removal, because entries removed during a readdir walk may
        // or may not be returned.
        std::vector<std::string> names;
        while (auto* entry = readdir (dir))
        {
            const std::string n = entry->d_name;
            if (n != "." && n != "..")
                names.push_back (n);
        }
        bool ok = true;
        for (const auto& n : names)
            ok = RemoveEntry (dirfd (dir), n, shownPath + "/" + n) && ok;
        closedir (dir);
        return ok;
    }
};
} // namespace

// `removed` is true when the entry is gone afterwards, including when it never existed. An empty
// path, or a last part of "." or "..", gives EINVAL.
RemoveTreeResult RemoveTree (const std::string& path, const RemoveTreeOptions& options)
{
    Remover remover{options, {}};
    if (path.empty())
    {
        remover.Fail (path, EINVAL);
        return remover.result;
    }
    // The parent is opened as given (links in the path above the last part are the caller's);
    // from the last part down nothing is followed.
    std::string trimmed = path;
    // Trailing slashes are trimmed but a lone "/" is kept. "a/b//" gives parent "a" and name "b",
    // "/x" gives parent "/" and name "x", and "/" gives an empty name, which is refused.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const auto slash = trimmed.find_last_of ('/');
    const std::string parentPath = slash == std::string::npos ? "." : (slash == 0 ? "/" : trimmed.substr (0, slash));
    const std::string name = slash == std::string::npos ? trimmed : trimmed.substr (slash + 1);
    if (name.empty() || name == "." || name == "..")
    {
        remover.Fail (path, EINVAL);
        return remover.result;
    }
    // This is the one open that follows links, for the folders above the last part.
    const int parent = open (parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
    {
        // A missing parent means nothing is left to remove, so this counts as removed with no
        // error.
        remover.result.removed = errno == ENOENT;
        if (!remover.result.removed)
            remover.Fail (parentPath, errno);
        return remover.result;
    }
    remover.result.removed = remover.RemoveEntry (parent, name, trimmed);
    close (parent);
    return remover.result;
}
} // namespace zov::platform
