// Copy and comparison of trees that refuse reparse points (symbolic links, junctions, mount
// points): a reparse point inside stops the copy; one at the top is refused.
#include "FileTree.h"

#include "WinUtil.h"

#include <atomic>
#include <vector>
#include <windows.h>

namespace zov::platform
{
namespace
{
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
    bool ok = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose (find);
    return ok;
}

bool IsReparse (DWORD attributes)
{
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool CopyFileBytes (const std::wstring& from, const std::wstring& to)
{
    HANDLE in = ::CreateFileW (from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    HANDLE out = ::CreateFileW (to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
    {
        ::CloseHandle (in);
        return false;
    }
    char buffer[64 * 1024];
    std::int64_t written = 0;
    bool ok = true;
    for (;;)
    {
        DWORD got = 0;
        if (!::ReadFile (in, buffer, sizeof buffer, &got, nullptr))
        {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        const auto limit = copyFaultAfter.load();
        DWORD put = 0;
        if ((limit >= 0 && written + got > limit) || !::WriteFile (out, buffer, got, &put, nullptr) || put != got)
        {
            ok = false;
            break;
        }
        written += got;
    }
    ok = ok && ::FlushFileBuffers (out);
    ::CloseHandle (out);
    ::CloseHandle (in);
    return ok;
}

bool CopyContents (const std::wstring& from, const std::wstring& to, std::string* error)
{
    std::vector<Entry> entries;
    if (!ListEntries (from, entries))
        return false;
    for (const auto& e : entries)
    {
        const auto source = Join (from, e.name);
        const auto target = Join (to, e.name);
        if (IsReparse (e.attributes))
        {
            if (error != nullptr)
                *error = "refusing to copy a reparse point: " + win::Narrow (e.name);
            return false;
        }
        if (e.attributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            if (!::CreateDirectoryW (target.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
                return false;
            if (!CopyContents (source, target, error))
                return false;
        }
        else if (!CopyFileBytes (source, target))
        {
            if (error != nullptr)
                *error = "cannot copy " + win::Narrow (e.name);
            return false;
        }
    }
    return true;
}

bool SameBytes (const std::wstring& a, const std::wstring& b)
{
    auto read = [] (const std::wstring& path, std::string& out)
    {
        HANDLE h = ::CreateFileW (path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        char buffer[32 * 1024];
        DWORD got = 0;
        bool ok = true;
        while ((ok = ::ReadFile (h, buffer, sizeof buffer, &got, nullptr)) && got > 0)
            out.append (buffer, got);
        ::CloseHandle (h);
        return ok;
    };
    std::string da, db;
    return read (a, da) && read (b, db) && da == db;
}

bool Equal (const std::wstring& a, const std::wstring& b)
{
    std::vector<Entry> ea, eb;
    if (!ListEntries (a, ea) || !ListEntries (b, eb) || ea.size() != eb.size())
        return false;
    for (const auto& e : ea)
    {
        const DWORD other = ::GetFileAttributesW (Join (b, e.name).c_str());
        if (other == INVALID_FILE_ATTRIBUTES || IsReparse (other) || IsReparse (e.attributes))
            return false;
        const bool dirA = (e.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool dirB = (other & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (dirA != dirB)
            return false;
        if (dirA ? !Equal (Join (a, e.name), Join (b, e.name)) : !SameBytes (Join (a, e.name), Join (b, e.name)))
            return false;
    }
    return true;
}
} // namespace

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

bool RemoveEmptyFolder (const std::string& path)
{
    return KindOfEntry (path) == EntryKind::Folder && ::RemoveDirectoryW (win::Widen (path).c_str());
}

bool CopyTreeContents (const std::string& from, const std::string& to, std::string* error)
{
    if (KindOfEntry (from) != EntryKind::Folder || KindOfEntry (to) != EntryKind::Folder)
        return false;
    return CopyContents (win::Widen (from), win::Widen (to), error);
}

bool TreesEqual (const std::string& a, const std::string& b)
{
    return KindOfEntry (a) == EntryKind::Folder && KindOfEntry (b) == EntryKind::Folder && Equal (win::Widen (a), win::Widen (b));
}

bool RenameAndSync (const std::string& from, const std::string& to)
{
    return ::MoveFileExW (win::Widen (from).c_str(), win::Widen (to).c_str(), MOVEFILE_WRITE_THROUGH);
}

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

bool RunAsOwnerOf (const std::string& path, const std::function<bool()>& work)
{
    // The folders are refused when they are reparse points, so no link can lead elsewhere.
    return KindOfEntry (path) == EntryKind::Folder && work();
}

void SetCopyFaultForTesting (std::int64_t failAfterBytes)
{
    copyFaultAfter = failAfterBytes;
}
} // namespace zov::platform
