#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Work on folder trees that another user may control: nothing here ever follows a symbolic link
// (Windows: a reparse point) below the folder it is given. Linux walks with descriptors
// (openat/unlinkat with O_NOFOLLOW), so a link swapped in mid-walk is never entered.
namespace zov::platform::filetree
{
// Removes the folder and everything in it. A link inside is removed as a link. The folder
// itself must be a real folder: a link or file there is refused (false, nothing touched).
// True when nothing is left at `path` (also when there was nothing).
bool RemoveTree (const std::string& path);

// Removes a folder only when it is empty (a link or file there is left alone).
bool RemoveEmptyFolder (const std::string& path);

// Copies everything inside `from` into the existing folder `to`: regular files (content and
// permission bits) and sub-folders, each file and folder synced to disk. Anything else inside
// (a link, a FIFO, a device) or a file that cannot be read stops the copy with false; `to` may
// then hold part of the tree. `from` itself must be a real folder.
bool CopyTreeContents (const std::string& from, const std::string& to, std::string* error = nullptr);

// True when both folders hold the same names, the same kinds and files with the same bytes.
bool TreesEqual (const std::string& a, const std::string& b);

// Renames within one folder and syncs that folder, so the rename survives a crash.
bool RenameAndSync (const std::string& from, const std::string& to);

// Writes a small file and syncs it and its folder (a marker that must survive a crash).
bool WriteFileSynced (const std::string& path, const std::string& content);

// Kind of what stands at a path, without following a link there.
enum class Kind
{
    Missing,
    Folder,
    File,
    Link, // Windows: any reparse point
    Other,
    Unreadable
};
Kind KindOf (const std::string& path);

// Runs `work` with the rights of the owner of `path` (which must be a real folder): in a child
// process that has become that user when we are root and the owner is not, else right here.
// False when the owner cannot be had or the child fails; otherwise what `work` returned.
bool RunAsOwnerOf (const std::string& path, const std::function<bool()>& work);

// Tests make the copy fail after this many bytes were written (as a full disk would); a
// negative value switches the fault off.
void SetCopyFaultForTesting (std::int64_t failAfterBytes);
} // namespace zov::platform::filetree
