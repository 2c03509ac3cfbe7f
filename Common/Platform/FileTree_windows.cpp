#include "FileTree.h"

#include "WinUtil.h"

#include <windows.h>

#include <string>
#include <vector>

namespace zov::platform
{
namespace
{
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

    bool Remove (const std::wstring& path)
    {
        const DWORD attributes = GetFileAttributesW (path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
        {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                return true;
            Fail (path, error);
            return false;
        }
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesW (path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // A junction or symbolic link is removed as itself; its target is never entered.
        if (folder && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !RemoveContents (path))
            return false;
        const BOOL ok = folder ? RemoveDirectoryW (path.c_str()) : DeleteFileW (path.c_str());
        if (ok)
            return true;
        Fail (path, GetLastError());
        return false;
    }

    bool RemoveContents (const std::wstring& folder)
    {
        WIN32_FIND_DATAW data;
        HANDLE find = FindFirstFileW ((folder + L"\\*").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
        {
            Fail (folder, GetLastError());
            return false;
        }
        std::vector<std::wstring> names;
        do
        {
            const std::wstring n = data.cFileName;
            if (n != L"." && n != L"..")
                names.push_back (n);
        } while (FindNextFileW (find, &data));
        FindClose (find);
        bool ok = true;
        for (const auto& n : names)
            ok = Remove (folder + L"\\" + n) && ok;
        return ok;
    }
};
} // namespace

RemoveTreeResult RemoveTree (const std::string& path, const RemoveTreeOptions&)
{
    Remover remover;
    std::wstring wide = win::Widen (path);
    while (wide.size() > 3 && (wide.back() == L'\\' || wide.back() == L'/'))
        wide.pop_back();
    if (wide.empty())
    {
        remover.Fail (wide, ERROR_INVALID_PARAMETER);
        return remover.result;
    }
    remover.result.removed = remover.Remove (wide);
    return remover.result;
}
} // namespace zov::platform
