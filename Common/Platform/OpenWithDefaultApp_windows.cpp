/*
 * Windows backend that opens a file with its default application through ShellExecuteExW with the
 * open verb, passing the parameters and the file's folder as working folder.
 */
#include "OpenWithDefaultApp.h"

#include "WinUtil.h"

#include <windows.h>

#include <shellapi.h>

namespace zov::platform
{
bool OpenWithDefaultApp (const std::string& path, const std::string& parameters)
{
    std::wstring file = win::Widen (path);
    const auto first = file.find_first_not_of (L" \t");
    // A quote at the start marks a caller-quoted path. The quotes are stripped only to find the
    // folder; the file passed on keeps them.
    const bool quoted = first != std::wstring::npos && (file[first] == L'"' || file[first] == L'\'');

    std::wstring bare = file;
    if (quoted)
    {
        bare = file.substr (first + 1);
        if (!bare.empty() && (bare.back() == L'"' || bare.back() == L'\''))
            bare.pop_back();
    }
    const auto slash = bare.find_last_of (L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : bare.substr (0, slash);
    // An unquoted path is wrapped in double quotes, so blanks stay part of the name.
    if (!quoted)
        file = L"\"" + file + L"\"";

    const std::wstring params = win::Widen (parameters);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_UNICODE | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    // SEE_MASK_FLAG_NO_UI suppresses error dialogs, and the result is true only when
    // ShellExecuteExW returns TRUE.
    return ::ShellExecuteExW (&info) == 1;
}
} // namespace zov::platform
