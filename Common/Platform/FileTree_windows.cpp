/*
 * Removes a file or folder tree on Windows, reaching everything below the top only through the
 * handle of its containing folder. RemoveTree trims trailing separators, opens the top entry and
 * passes its handle to Remover::Remove. Remove reads the entry's attributes, empties real folders
 * through RemoveContents, clears the read-only attribute and marks the entry for deletion.
 * RemoveContents gets names from ListNames, opens each child with OpenChild through NtCreateFile
 * from ntdll, and recurses, with the first error and its path kept in `result` while siblings go
 * on. The options are not consulted here.
 */
#include "FileTree.h"

#include "WinUtil.h"

#include <windows.h>
#include <winternl.h>

#include <string>
#include <vector>

// The removal works on handles only: the top is opened once without following a reparse point,
// every child is opened relative to its folder's handle (one name, never a path again) without
// following one either, and each entry is deleted through its own handle. A folder swapped for
// a junction after it was looked at is therefore never entered: what is deleted is what was
// opened.
#ifndef FILE_OPEN_REPARSE_POINT
#define FILE_OPEN_REPARSE_POINT 0x00200000
#endif
#ifndef FILE_SYNCHRONOUS_IO_NONALERT
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020
#endif
#ifndef FILE_OPEN_FOR_BACKUP_INTENT
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000
#endif
#ifndef FILE_OPEN
#define FILE_OPEN 0x00000001
#endif
#ifndef OBJ_CASE_INSENSITIVE
#define OBJ_CASE_INSENSITIVE 0x00000040
#endif

namespace zov::platform
{
namespace
{
using NtCreateFileFn = NTSTATUS (NTAPI*) (PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, PLARGE_INTEGER,
                                          ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using RtlNtStatusToDosErrorFn = ULONG (NTAPI*) (NTSTATUS);

// Each access right is needed by a later step: DELETE for the delete disposition, attribute read
// and write for FileBasicInfo, FILE_LIST_DIRECTORY for listing, and SYNCHRONIZE for synchronous
// handles. The same set is used for the top entry and for every child.
constexpr ACCESS_MASK kEntryAccess = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES |
                                     FILE_LIST_DIRECTORY;

// Closes its handle on scope exit, treating both INVALID_HANDLE_VALUE and null as no handle.
struct Handle
{
    HANDLE h = INVALID_HANDLE_VALUE;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE && h != nullptr)
            ::CloseHandle (h);
    }
    bool Valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// The ntdll module handle is looked up once. Null is returned when either the module or the export
// is missing.
template <typename Fn>
Fn NtdllFunction (const char* name)
{
    static const HMODULE ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll ? reinterpret_cast<Fn> (reinterpret_cast<void*> (::GetProcAddress (ntdll, name))) : nullptr;
}

// Opens one name inside an open folder, the entry itself even when it is a reparse point.
DWORD OpenChild (HANDLE folder, const std::wstring& name, HANDLE& out)
{
    // Both functions are resolved once, on the first call.
    static const auto create = NtdllFunction<NtCreateFileFn> ("NtCreateFile");
    static const auto toDos = NtdllFunction<RtlNtStatusToDosErrorFn> ("RtlNtStatusToDosError");
    // UNICODE_STRING holds a byte count in a USHORT, so names over 0xFFFE bytes (32767 wide
    // characters) are refused.
    if (create == nullptr || toDos == nullptr || name.size() * sizeof (wchar_t) > 0xFFFE)
        return ERROR_INVALID_FUNCTION;
    UNICODE_STRING unicode{};
    unicode.Buffer = const_cast<PWSTR> (name.c_str());
    unicode.Length = (USHORT) (name.size() * sizeof (wchar_t));
    unicode.MaximumLength = unicode.Length;
    OBJECT_ATTRIBUTES attributes{};
    attributes.Length = sizeof attributes;
    attributes.RootDirectory = folder;
    attributes.ObjectName = &unicode;
    attributes.Attributes = OBJ_CASE_INSENSITIVE;
    IO_STATUS_BLOCK io{};
    // FILE_OPEN only opens existing entries, and sharing all modes lets the open succeed despite
    // other open handles. Backup intent lets folders be opened, and synchronous I/O needs the
    // SYNCHRONIZE right requested above. A negative NTSTATUS is a failure.
    const NTSTATUS status =
        create (&out, kEntryAccess, &attributes, &io, nullptr, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                FILE_OPEN, FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT,
                nullptr, 0);
    if (status < 0)
    {
        out = INVALID_HANDLE_VALUE;
        // The status is turned into a Win32 code so callers can compare it with
        // ERROR_FILE_NOT_FOUND and the like.
        return toDos (status);
    }
    return ERROR_SUCCESS;
}

struct Remover
{
    RemoveTreeResult result;

    void Fail (const std::wstring& path, DWORD error)
    {
        if (result.error == 0)
        {
            result.error = static_cast<int> (error);
            result.failedPath = win::Narrow (path);
        }
    }

    // Deletes the open entry (its contents first when it is a real folder).
    bool Remove (HANDLE entry, const std::wstring& path)
    {
        FILE_BASIC_INFO basic{};
        if (!::GetFileInformationByHandleEx (entry, FileBasicInfo, &basic, sizeof basic))
        {
            Fail (path, ::GetLastError());
            return false;
        }
        const DWORD attributes = basic.FileAttributes;
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A junction or symbolic link is removed as itself; its target is never entered.
        if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !RemoveContents (entry, path))
            return false;
        // A read-only entry refuses the delete disposition, so the flag is cleared first. An
        // attribute value of 0 would leave the attributes unchanged, so FILE_ATTRIBUTE_NORMAL is
        // set instead. A failure here shows up as a failed disposition below.
        if (attributes & FILE_ATTRIBUTE_READONLY)
        {
            basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
            if (basic.FileAttributes == 0)
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            ::SetFileInformationByHandle (entry, FileBasicInfo, &basic, sizeof basic);
        }
        // The entry disappears once its last handle closes. A folder's children have their handles
        // closed by then, since each Handle in RemoveContents is destroyed at the end of its
        // iteration.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        if (::SetFileInformationByHandle (entry, FileDispositionInfo, &disposition, sizeof disposition))
            return true;
        Fail (path, ::GetLastError());
        return false;
    }

    // The names in an open folder, read through its handle.
    bool ListNames (HANDLE folder, const std::wstring& path, std::vector<std::wstring>& names)
    {
        // The first call uses the Restart class to list from the beginning, and later calls
        // continue from there. ERROR_NO_MORE_FILES ends the listing as success.
        std::vector<unsigned char> buffer (64 * 1024);
        FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
        for (;;)
        {
            if (!::GetFileInformationByHandleEx (folder, kind, buffer.data(), (DWORD) buffer.size()))
            {
                const DWORD error = ::GetLastError();
                if (error == ERROR_NO_MORE_FILES)
                    return true;
                Fail (path, error);
                return false;
            }
            kind = FileIdBothDirectoryInfo;
            // Records are chained by NextEntryOffset, and 0 marks the last record in the buffer.
            for (std::size_t offset = 0;;)
            {
                const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*> (buffer.data() + offset);
                // FileNameLength counts bytes, and the name carries no terminating null.
                const std::wstring name (info->FileName, info->FileNameLength / sizeof (wchar_t));
                if (name != L"." && name != L"..")
                    names.push_back (name);
                if (info->NextEntryOffset == 0)
                    break;
                offset += info->NextEntryOffset;
            }
        }
    }

    // Lists every name first, then opens each one by name relative to `folder`, never by full
    // path.
    bool RemoveContents (HANDLE folder, const std::wstring& path)
    {
        std::vector<std::wstring> names;
        if (!ListNames (folder, path, names))
            return false;
        bool ok = true;
        for (const auto& name : names)
        {
            const auto childPath = path + L"\\" + name;
            Handle child;
            const DWORD error = OpenChild (folder, name, child.h);
            // A child that vanished between listing and opening counts as removed.
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                continue; // gone meanwhile
            if (error != ERROR_SUCCESS)
            {
                Fail (childPath, error);
                ok = false;
                continue;
            }
            ok = Remove (child.h, childPath) && ok;
        }
        return ok;
    }
};
} // namespace

// The options, and with them any owner, are ignored.
RemoveTreeResult RemoveTree (const std::string& path, const RemoveTreeOptions&)
{
    Remover remover;
    std::wstring wide = win::Widen (path);
    // At least three characters are kept, so "C:\" stays whole while "C:\a\b\\" becomes "C:\a\b".
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/'))
        wide.pop_back();
    if (wide.empty())
    {
        remover.Fail (wide, ERROR_INVALID_PARAMETER);
        return remover.result;
    }
    Handle top;
    // Backup semantics are needed to open a folder, and FILE_FLAG_OPEN_REPARSE_POINT opens a link
    // or junction itself.
    top.h = ::CreateFileW (wide.c_str(), kEntryAccess, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!top.Valid())
    {
        const DWORD error = ::GetLastError();
        // A missing top entry counts as removed with no error.
        remover.result.removed = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        if (!remover.result.removed)
            remover.Fail (wide, error);
        return remover.result;
    }
    remover.result.removed = remover.Remove (top.h, wide);
    return remover.result;
}
} // namespace zov::platform
