#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Removing whole folders without ever following a link: a symbolic link (Windows: any reparse
// point, e.g. a junction) inside the tree is removed itself, never what it points to, so a
// link planted in a folder being removed cannot make us delete something elsewhere.
namespace zov::platform
{
struct RemoveTreeOptions
{
    // Linux: only entries owned by this uid are removed; others (and what is inside them) are
    // left and make the result false. The top itself must be owned by it. Ignored on Windows.
    std::optional<std::uint32_t> owner;
};

struct RemoveTreeResult
{
    bool removed = false; // the path is gone (also true when it did not exist)
    int error = 0;        // errno / GetLastError of the first failure
    std::string failedPath;
};

// Removes a file, a link or a folder with everything in it. A path whose last part is a link
// removes the link.
RemoveTreeResult RemoveTree (const std::string& path, const RemoveTreeOptions& options = {});
// Copying and checking trees that another user may control (the data folder's rebuild): the
// same rule, nothing followed, and every file and folder synced so a crash cannot leave a copy
// that looks whole but is not.

// Kind of what stands at a path, without following a link there.
enum class EntryKind
{
    Missing,
    Folder,
    File,
    Link, // Windows: any reparse point
    Other,
    Unreadable
};
EntryKind KindOfEntry (const std::string& path);

// What a copy leaves out: the entry's path relative to the folder copied, and why.
using SkippedEntryFunction = std::function<void (const std::string& relativePath, const std::string& reason)>;

// Copies everything inside `from` into the existing folder `to`: regular files (content and
// owner permission bits) and sub-folders, each synced to disk. What cannot be copied (a link, a
// FIFO, a socket, a device, a file or folder that cannot be opened or read) is left out and
// reported to `skipped`; the rest is copied. False with a reason only when the copy itself
// cannot be made (the source cannot be listed, the target cannot be written); `to` may then
// hold part of the tree. `from` itself must be a real folder.
bool CopyTreeContents (const std::string& from, const std::string& to, std::string* error = nullptr,
                       const SkippedEntryFunction& skipped = {});

// True when `copy` holds exactly what CopyTreeContents makes of `original` now: every file and
// folder of the original that can be read, with the same bytes, nothing that cannot be copied,
// and nothing else but the top-level names in `extraInCopy`.
bool CopyMatches (const std::string& original, const std::string& copy,
                  const std::vector<std::string>& extraInCopy = {});

// Renames within one folder and syncs that folder, so the rename survives a crash. Never
// replaces: false (errno EEXIST on Linux, ERROR_ALREADY_EXISTS on Windows) when something
// stands at `to`, so a name chosen by looking first cannot take what appeared there since.
bool RenameAndSync (const std::string& from, const std::string& to);

// As RenameAndSync, from one folder into another of the same file system (both synced).
bool MoveAndSync (const std::string& from, const std::string& to);

// Swaps two entries of one folder in one step (each name then holds what the other held) and
// syncs the folder. False, with nothing changed, where the system or the file system cannot.
bool ExchangeAndSync (const std::string& a, const std::string& b);

// Writes a small file and syncs it and its folder (a marker that must survive a crash).
bool WriteFileSynced (const std::string& path, const std::string& content);

// Removes a folder only when it is empty (a link or file there is left alone).
bool RemoveEmptyFolder (const std::string& path);

// Runs `work` with the rights of the owner of `path` (a real folder): in a child process that
// has become that user when we are root and the owner is not, else right here. False when the
// child cannot become the owner or fails; otherwise what `work` returned.
bool RunAsOwnerOf (const std::string& path, const std::function<bool()>& work);

// Tests make copies fail after this many bytes were written (as a full disk would); a negative
// value switches the fault off.
void SetCopyFaultForTesting (std::int64_t failAfterBytes);
} // namespace zov::platform
