// Copy and comparison of trees that refuse reparse points (symbolic links, junctions, mount
// points): a reparse point inside is left out of the copy; one at the top is refused.
#include "FileTree.h"

#include "WinUtil.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>
#include <windows.h>

namespace zov::platform
{
namespace
{
// Holds -1 when no fault is set, and that value disables the check. When it is zero or more,
// CopyFileBytes fails the first chunk whose write would carry the file's running total past it.
// With 100000 and 64 KiB chunks, the first chunk (65536) is written, and the second (131072 >
// 100000) returns Failed.
std::atomic<std::int64_t> copyFaultAfter{-1};

std::wstring Join (const std::wstring& folder, const std::wstring& name)
{
    return folder + L"\\" + name;
}

struct Entry
{
    std::wstring name;
    DWORD attributes = 0;
};

// Appends every name except "." and ".." to `entries`. A folder with no match at all
// (ERROR_FILE_NOT_FOUND) counts as success, while a missing or denied folder returns false. A
// listing only succeeds when FindNextFileW stopped with ERROR_NO_MORE_FILES, so a broken listing
// returns false even though some entries were already appended.
bool ListEntries (const std::wstring& folder, std::vector<Entry>& entries)
{
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileW (Join (folder, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    do
    {
        std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back ({name, data.dwFileAttributes});
    } while (::FindNextFileW (find, &data));
    // The error is read before FindClose, which could otherwise replace it.
    bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose (find);
    return ok;
}

bool IsReparse (DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Skipped means the source could not be read, so the entry is reported and left out. Failed means
// the target side could not be written, and the whole copy stops.
enum class CopyOutcome
{
    Copied,
    Skipped,
    Failed
};

// Builds the slash-separated path used in messages: "" and "a" give "a"; "a" and "b" give "a/b".
std::string Below (const std::string& relative, const std::wstring& name)
{
    return relative.empty() ? win::Narrow (name) : relative + "/" + win::Narrow (name);
}

// FILE_FLAG_OPEN_REPARSE_POINT opens the entry itself, not what it points at. Sharing only reading
// makes the open fail while another handle holds write access, and callers treat that as
// unreadable.
HANDLE OpenForReading (const std::wstring& path)
{
    return ::CreateFileW (path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Streams the file in 64 KiB chunks into a target made or truncated by CREATE_ALWAYS. Read-side
// failures give Skipped and delete the partial target. Failures to open, write or flush the
// target, or to stay under the fault limit, give Failed and leave the target as written.
CopyOutcome CopyFileBytes (const std::wstring& from, const std::wstring& to)
{
    HANDLE in = OpenForReading (from);
    if (in == INVALID_HANDLE_VALUE)
        return CopyOutcome::Skipped;
    HANDLE out = ::CreateFileW (to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
    {
        ::CloseHandle (in);
        return CopyOutcome::Failed;
    }
    char buffer[64 * 1024];
    std::int64_t written = 0;
    auto outcome = CopyOutcome::Copied;
    for (;;)
    {
        DWORD got = 0;
        if (!::ReadFile (in, buffer, sizeof buffer, &got, nullptr))
        {
            outcome = CopyOutcome::Skipped;
            break;
        }
        if (got == 0)
            break;
        // The limit is loaded for each chunk, so a change made during a copy is seen at the next
        // chunk.
        const auto limit = copyFaultAfter.load();
        DWORD put = 0;
        if ((limit >= 0 && written + got > limit) || !::WriteFile (out, buffer, got, &put, nullptr) || put != got)
        {
            outcome = CopyOutcome::Failed;
            break;
        }
        written += got;
    }
    // Flushing only after a clean run means Copied also implies the bytes reached the disk.
    if (outcome == CopyOutcome::Copied && !::FlushFileBuffers (out))
        outcome = CopyOutcome::Failed;
    ::CloseHandle (out);
    ::CloseHandle (in);
    if (outcome == CopyOutcome::Skipped)
        ::DeleteFileW (to.c_str()); // no half file in the copy
    return outcome;
}

// Copies depth-first, with `relative` empty at the top and growing through Below on each level.
// Reparse points, folders that cannot be listed and unreadable files go to `skipped`, and the copy
// goes on. The first target-side failure returns false at once, with a message in `error` when one
// is given.
bool CopyContents (const std::wstring& from, const std::wstring& to, const std::string& relative, std::string* error,
                   const SkippedEntryFunction& skipped)
{
    std::vector<Entry> entries;
    if (!ListEntries (from, entries))
    {
        if (error != nullptr)
            *error = "cannot list " + (relative.empty() ? std::string ("the folder") : relative);
        return false;
    }
    // Lets `skipped` be an empty function, in which case left-out entries are simply not reported.
    auto skip = [&] (const std::string& path, const char* reason)
    {
        if (skipped)
            skipped (path, reason);
    };
    for (const auto& e : entries)
    {
        const auto source = Join (from, e.name);
        const auto target = Join (to, e.name);
        const auto path = Below (relative, e.name);
        if (IsReparse (e.attributes))
        {
            skip (path, "a reparse point");
            continue;
        }
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            // The source folder is listed before the target folder is made, so an unlistable
            // folder is skipped without leaving an empty folder in the copy.
            std::vector<Entry> probe;
            if (!ListEntries (source, probe))
            {
                skip (path, "cannot be opened");
                continue;
            }
            // An existing target folder is accepted, so copying into a tree that already has
            // folders merges into them. A message set by the deeper call is kept, because `error`
            // is only filled here while it is still empty.
            if ((!::CreateDirectoryW (target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) ||
                !CopyContents (source, target, path, error, skipped))
            {
                if (error != nullptr && error->empty())
                    *error = "cannot create " + path;
                return false;
            }
            continue;
        }
        const auto outcome = CopyFileBytes (source, target);
        if (outcome == CopyOutcome::Skipped)
            skip (path, "cannot be read");
        else if (outcome == CopyOutcome::Failed)
        {
            if (error != nullptr)
                *error = "cannot copy " + path;
            return false;
        }
    }
    return true;
}

// Reads both files wholly into memory and compares them. Either file being unopenable or
// unreadable gives false.
bool SameBytes (const std::wstring& a, const std::wstring& b)
{
    auto read = [] (const std::wstring& path, std::string& out)
    {
        HANDLE h = OpenForReading (path);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        char buffer[32 * 1024];
        DWORD got = 0;
        bool ok = true;
        // The loop stops when ReadFile fails (`ok` false) or reports end of file (`got` 0 with
        // `ok` true).
        while ((ok = ::ReadFile (h, buffer, sizeof buffer, &got, nullptr)) && got > 0)
            out.append (buffer, got);
        ::CloseHandle (h);
        return ok;
    };
    std::string da, db;
    return read (a, da) && read (b, db) && da == db;
}

// Applies the same tests CopyContents uses to decide what goes into a copy: not a reparse point, a
// folder that lists, or a file that opens for reading.
bool IsCopyable (const std::wstring& path, DWORD attributes)
{
    if (IsReparse (attributes))
        return false;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    {
        std::vector<Entry> probe;
        return ListEntries (path, probe);
    }
    HANDLE h = OpenForReading (path);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle (h);
    return true;
}

// Compares two trees recursively. Every copyable entry of `a` must exist in `b` with the same
// kind, without being a reparse point, and, for files, with the same bytes. Every entry of `a`
// that is not copyable must be absent from `b`. Names found only in `b` are allowed only if listed
// in `extraInCopy`, and that list applies at the top level alone, since the recursion passes it
// empty.
bool Match (const std::wstring& a, const std::wstring& b, const std::vector<std::string>& extraInCopy)
{
    std::vector<Entry> ea, eb;
    if (!ListEntries (a, ea) || !ListEntries (b, eb))
        return false;
    for (const auto& e : ea)
    {
        const DWORD other = ::GetFileAttributesW (Join (b, e.name).c_str());
        if (!IsCopyable (Join (a, e.name), e.attributes))
        {
            if (other != INVALID_FILE_ATTRIBUTES)
                return false;
            continue;
        }
        if (other == INVALID_FILE_ATTRIBUTES || IsReparse (other))
            return false;
        const bool dirA = (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool dirB = (other & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (dirA != dirB)
            return false;
        if (dirA ? !Match (Join (a, e.name), Join (b, e.name), {}) : !SameBytes (Join (a, e.name), Join (b, e.name)))
            return false;
    }
    for (const auto& e : eb)
    {
        // Names are compared as exact strings.
        const bool inOriginal = std::any_of (ea.begin(), ea.end(), [&] (const Entry& x) { return x.name == e.name; });
        const auto narrow = win::Narrow (e.name);
        if (!inOriginal && std::find (extraInCopy.begin(), extraInCopy.end(), narrow) == extraInCopy.end())
            return false;
    }
    return true;
}
} // namespace

// Missing covers both a missing file and a missing path; any other failure is Unreadable. The
// reparse test comes before the folder test, so a junction, which is also a directory, is reported
// as Link.
EntryKind KindOfEntry (const std::string& path)
{
    const DWORD attributes = ::GetFileAttributesW (win::Widen (path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
    {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? EntryKind::Missing : EntryKind::Unreadable;
    }
    if (IsReparse (attributes))
        return EntryKind::Link;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

// RemoveDirectoryW refuses a folder that is not empty, and the kind check keeps it from acting on
// a link or junction.
bool RemoveEmptyFolder (const std::string& path)
{
    return KindOfEntry (path) == EntryKind::Folder && ::RemoveDirectoryW (win::Widen (path).c_str());
}

// Both ends must be real, existing folders. Otherwise false is returned without touching `error`.
bool CopyTreeContents (const std::string& from, const std::string& to, std::string* error,
                       const SkippedEntryFunction& skipped)
{
    if (KindOfEntry (from) != EntryKind::Folder || KindOfEntry (to) != EntryKind::Folder)
        return false;
    return CopyContents (win::Widen (from), win::Widen (to), {}, error, skipped);
}

// Both sides must be real folders before any comparison is made.
bool CopyMatches (const std::string& original, const std::string& copy, const std::vector<std::string>& extraInCopy)
{
    return KindOfEntry (original) == EntryKind::Folder && KindOfEntry (copy) == EntryKind::Folder &&
           Match (win::Widen (original), win::Widen (copy), extraInCopy);
}

// MOVEFILE_WRITE_THROUGH makes the call return only after the move is flushed. Without
// MOVEFILE_COPY_ALLOWED, a move across volumes fails.
bool RenameAndSync (const std::string& from, const std::string& to)
{
    // Without MOVEFILE_REPLACE_EXISTING: never over what stands at `to`.
    if (::MoveFileExW (win::Widen (from).c_str(), win::Widen (to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    // Callers tell a name taken meanwhile, or a source gone, from a refusal as on Linux.
    const auto code = ::GetLastError();
    // For example, ERROR_SHARING_VIOLATION becomes EACCES, and any code not listed becomes EIO.
    // The Windows code is set again afterwards so GetLastError still reports it.
    errno = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS        ? EEXIST
            : code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND   ? ENOENT
            : code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION ? EACCES
                                                                             : EIO;
    ::SetLastError (code);
    return false;
}

// Here a move is the same operation as a rename.
bool MoveAndSync (const std::string& from, const std::string& to)
{
    return RenameAndSync (from, to);
}

bool ExchangeAndSync (const std::string&, const std::string&)
{
    ::SetLastError (ERROR_NOT_SUPPORTED); // no swap of two folders in one step here
    return false;
}

// CREATE_ALWAYS replaces whatever was at `path`. True requires every byte written and the flush to
// succeed.
bool WriteFileSynced (const std::string& path, const std::string& content)
{
    HANDLE out = ::CreateFileW (win::Widen (path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return false;
    DWORD put = 0;
    bool ok = ::WriteFile (out, content.data(), (DWORD) content.size(), &put, nullptr) && put == content.size() &&
              ::FlushFileBuffers (out);
    ::CloseHandle (out);
    return ok;
}

// Only checks that `path` is a real folder; `work` is never called otherwise, and false is
// returned.
bool RunAsOwnerOf (const std::string& path, const std::function<bool()>& work)
{
    // The folders are refused when they are reparse points, so no link can lead elsewhere.
    return KindOfEntry (path) == EntryKind::Folder && work();
}

// A negative value turns the fault off again.
void SetCopyFaultForTesting (std::int64_t failAfterBytes)
{
    copyFaultAfter = failAfterBytes;
}
} // namespace zov::platform
