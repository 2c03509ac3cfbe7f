/*
 * Asks the Windows shell to open a file with the joined arguments, starting in the file's own
 * folder, and reports whether a process came of it.
 */
#include "StartProgram.h"

#include "Spawn.h"
#include "WinUtil.h"

#include <windows.h>

#include <shellapi.h>

namespace zov::platform
{
bool StartProgram (const std::string& path, const std::vector<std::string>& arguments, bool hidden)
{
    if (path.empty())
        return false;
    const std::wstring file = win::Widen (path);
    const std::wstring params = win::Widen (JoinCommandLine (arguments));
    const auto slash = file.find_last_of (L"\\/");
    // A path with no separator leaves the folder empty, so lpDirectory is null and the shell
    // chooses the directory.
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : file.substr (0, slash);

    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_UNICODE | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = params.empty() ? nullptr : params.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = hidden ? SW_HIDE : SW_SHOWNORMAL;
    // SEE_MASK_NOCLOSEPROCESS makes the shell return the process handle; a null handle means no
    // process to check, and that counts as failure.
    if (!::ShellExecuteExW (&info) || info.hProcess == nullptr)
        return false;
    // Running means a process exists and has not already failed at its start.
    const bool running = ::WaitForSingleObject (info.hProcess, 0) == WAIT_TIMEOUT || [&]
    {
        // A process that has already ended counts only with exit code 0; if GetExitCodeProcess
        // fails, the && yields false.
        DWORD code = 1;
        return ::GetExitCodeProcess (info.hProcess, &code) && code == 0;
    }();
    ::CloseHandle (info.hProcess);
    return running;
}
} // namespace zov::platform
