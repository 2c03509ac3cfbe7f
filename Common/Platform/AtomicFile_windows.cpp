/*
 * Writes files atomically on Windows. The bytes go to a new hidden file created with CREATE_NEW
 * next to the target, are written in chunks, flushed and closed, then moved over the target with
 * MoveFileExW, replacing only when asked. newFileMode is not used. A failure after the temporary
 * file exists deletes it. A move that an open handle blocks is retried for about a second.
 */
#include "AtomicFile.h"

#include "WinUtil.h"

#include <windows.h>

#include <atomic>

namespace zov::platform
{
namespace
{
std::string ErrorText (const char* what, DWORD code)
{
    return std::string (what) + ": error " + std::to_string (code);
}
} // namespace

namespace
{
bool WriteThroughTemporaryFile (const std::string& path, const void* data, std::size_t size, std::string& error,
                                bool replace, bool* exists)
{
    // Shared by every call, so two writers in one process never build the same name.
    static std::atomic<unsigned> counter{0};
    const auto target = win::Widen (path);
    const auto slash = target.find_last_of (L"\\/");
    // A path ending in a separator has no file name; a path without one names a file in the
    // current folder.
    if (target.empty() || slash == target.size() - 1)
    {
        error = "no file name";
        return false;
    }
    const auto folder = slash == std::wstring::npos ? std::wstring (L".") : target.substr (0, slash);
    const auto name = slash == std::wstring::npos ? target : target.substr (slash + 1);

    std::wstring temporary;
    HANDLE file = INVALID_HANDLE_VALUE;
    // CREATE_NEW fails when the name exists; only that clash is retried, up to 20 times, and any
    // other error ends the loop with GetLastError still set for the message.
    for (int attempt = 0; attempt < 20 && file == INVALID_HANDLE_VALUE; ++attempt)
    {
        temporary = folder + L"\\." + name + L".tmp-" + std::to_wstring (::GetCurrentProcessId()) + L"-" +
                    std::to_wstring (counter++) + L"-" + std::to_wstring (::GetTickCount64() % 1000000u);
        file = ::CreateFileW (temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE)
    {
        error = ErrorText ("cannot create a temporary file", ::GetLastError());
        return false;
    }

    auto fail = [&] (const char* what, DWORD code)
    {
        error = ErrorText (what, code);
        ::DeleteFileW (temporary.c_str());
        return false;
    };

    auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        // WriteFile takes a DWORD count, so writes go in pieces of at most 1 GiB.
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD> (size);
        DWORD written = 0;
        // A write that reports success but moves no bytes counts as a failure; otherwise the loop
        // would never end.
        if (!::WriteFile (file, bytes, chunk, &written, nullptr) || written == 0)
        {
            const auto code = ::GetLastError();
            ::CloseHandle (file);
            return fail ("cannot write", code);
        }
        bytes += written;
        size -= written;
    }
    // Flushed before the move, so the new name never points at content not yet on disk.
    if (!::FlushFileBuffers (file))
    {
        const auto code = ::GetLastError();
        ::CloseHandle (file);
        return fail ("cannot sync", code);
    }
    ::CloseHandle (file);

    // An empty folder standing in the way goes, as a plain delete would.
    const auto attributes = ::GetFileAttributesW (target.c_str());
    // RemoveDirectoryW only removes an empty folder; a full one stays and the move below fails.
    if (replace && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        ::RemoveDirectoryW (target.c_str());

    // A reader holding the file open without delete sharing blocks the replace for a moment.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // Up to 100 retries 10 ms apart, about one second, and only for access-denied or sharing
    // errors.
    for (int attempt = 0;; ++attempt)
    {
        if (::MoveFileExW (temporary.c_str(), target.c_str(), flags))
            return true;
        const auto code = ::GetLastError();
        // Only WriteNewFileAtomically gets here, and its exists points at the caller's flag.
        if (!replace && (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS))
        {
            *exists = true;
            return fail ("cannot create the file", code);
        }
        if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt >= 100)
            return fail (replace ? "cannot replace the file" : "cannot create the file", code);
        // A sleep is the point here: the other holder lets go of the file in its own time.
        ::Sleep (10);
    }
}
} // namespace

bool ReplaceFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                            unsigned /*newFileMode: the folder's access list applies*/)
{
    return WriteThroughTemporaryFile (path, data, size, error, true, nullptr);
}

bool WriteNewFileAtomically (const std::string& path, const void* data, std::size_t size, std::string& error,
                             bool& exists, unsigned /*newFileMode: the folder's access list applies*/)
{
    exists = false;
    return WriteThroughTemporaryFile (path, data, size, error, false, &exists);
}
} // namespace zov::platform
