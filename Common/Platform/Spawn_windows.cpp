/*
 * Starts a program from an argument vector without waiting for it. When the calling process runs
 * in session 0, it can start the program in the active console session as that session's user.
 * ConsoleUserToken supplies a primary token only in that case. SpawnDetached then builds that
 * user's environment block and targets the interactive desktop; otherwise it calls CreateProcessW
 * with the caller's own environment. The result carries either the new process id or a Windows
 * error code.
 */
#include "Spawn.h"

#include "WinUtil.h"

#include <windows.h>

#include <userenv.h>
#include <wtsapi32.h>

namespace zov::platform
{
namespace
{
// A service (session 0) starts programs in the console user's session with that user's token.
HANDLE ConsoleUserToken()
{
    DWORD own = 0;
    ::ProcessIdToSessionId (::GetCurrentProcessId(), &own);
    // Only a process in session 0 borrows the console user's token; any other session gets null,
    // so the caller starts the program as itself.
    if (own != 0)
        return nullptr;
    HANDLE user = nullptr;
    if (!::WTSQueryUserToken (::WTSGetActiveConsoleSessionId(), &user))
        return nullptr;
    HANDLE primary = nullptr;
    ::DuplicateTokenEx (user, MAXIMUM_ALLOWED, nullptr, SecurityIdentification, TokenPrimary, &primary);
    ::CloseHandle (user);
    return primary;
}
} // namespace

SpawnResult SpawnDetached (const std::vector<std::string>& argv, const SpawnOptions& options)
{
    SpawnResult result;
    // An empty vector or an empty program name fails with ERROR_INVALID_PARAMETER before anything
    // is converted or started.
    if (argv.empty() || argv[0].empty())
    {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    // Kept as a writable std::wstring because CreateProcessW may modify the command-line buffer it
    // is given.
    std::wstring commandLine = win::Widen (JoinCommandLine (argv));
    const std::wstring folder = win::Widen (options.workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | (options.hideWindow ? CREATE_NO_WINDOW : 0);

    // asSessionUser only has an effect from session 0; elsewhere token is null and the plain
    // CreateProcessW branch runs.
    HANDLE token = options.asSessionUser ? ConsoleUserToken() : nullptr;
    BOOL ok;
    if (token != nullptr)
    {
        LPVOID environment = nullptr;
        if (!::CreateEnvironmentBlock (&environment, token, FALSE))
        {
            // Never hand the service's own environment to the user's program.
            result.error = (int) ::GetLastError();
            ::CloseHandle (token);
            return result;
        }
        // Puts the program on the interactive window station and desktop, so the user sees it.
        startup.lpDesktop = const_cast<LPWSTR> (L"winsta0\\default");
        ok = ::CreateProcessAsUserW (token, nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, environment,
                                     folder.empty() ? nullptr : folder.c_str(), &startup, &info);
        ::DestroyEnvironmentBlock (environment);
        ::CloseHandle (token);
    }
    else
    {
        ok = ::CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    }
    if (!ok)
    {
        result.error = (int) ::GetLastError();
        return result;
    }
    result.started = true;
    // Both handles are closed at once: the caller keeps only the pid and cannot wait on the child
    // through this result.
    result.pid = (ProcessId) info.dwProcessId;
    ::CloseHandle (info.hThread);
    ::CloseHandle (info.hProcess);
    return result;
}
} // namespace zov::platform
