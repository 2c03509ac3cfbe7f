/*
 * Windows counterparts of the service's seams. createProcessInSession starts a program in a given
 * session under a copy of the service's own token. ScmStatusSink reports the service's state to
 * the service control manager. RestrictUserDefinedControls rewrites the service's access list. The
 * three share no state; each works from its arguments, and the sink also uses its handle.
 */
#include "WindowsSeams.h"

#include <Common/Platform/WinUtil.h>

#include <sddl.h>
#include <userenv.h>
#include <vector>

namespace zov::service
{
// Copies the current process's token as a primary token, moves the copy to session, and runs
// commandLine with that token's environment and no window. With waitForExitMs negative, it returns
// true once the process is created. Otherwise it returns true only when the process exits within
// the wait with code 0; a program that exits with code 1, or is still running after the wait,
// gives false.
bool createProcessInSession (const std::string& commandLine, const std::string& workingFolder, SessionId session,
                             int waitForExitMs)
{
    HANDLE process = ::OpenProcess (MAXIMUM_ALLOWED, FALSE, ::GetCurrentProcessId());
    if (process == nullptr)
        return false;
    const DWORD access =
        TOKEN_ADJUST_SESSIONID | TOKEN_ADJUST_DEFAULT | TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY;
    HANDLE own = nullptr;
    HANDLE token = nullptr;
    bool ok = ::OpenProcessToken (process, access, &own) &&
              ::DuplicateTokenEx (own, access, nullptr, SecurityImpersonation, TokenPrimary, &token);
    DWORD sessionId = session;
    // Setting the session id is what puts the new process in that session. A failure at any
    // earlier step skips it and leads to false.
    ok = ok && ::SetTokenInformation (token, TokenSessionId, &sessionId, sizeof sessionId);
    if (own != nullptr)
        ::CloseHandle (own);
    ::CloseHandle (process);
    if (!ok)
    {
        if (token != nullptr)
            ::CloseHandle (token);
        return false;
    }
    void* environment = nullptr;
    ::CreateEnvironmentBlock (&environment, token, FALSE);
    // The command line goes into a writable buffer because CreateProcessAsUserW may change it. It
    // is cut to 519 characters so the last element stays null.
    std::vector<wchar_t> buffer (520, L'\0');
    const auto wide = platform::win::Widen (commandLine);
    wide.copy (buffer.data(), std::min<std::size_t> (wide.size(), 519));
    const auto folder = platform::win::Widen (workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    bool created = ::CreateProcessAsUserW (token, nullptr, buffer.data(), nullptr, nullptr, FALSE,
                                                 CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment,
                                                 folder.empty() ? nullptr : folder.c_str(), &startup, &info);
    if (created)
    {
        // Closing the handles does not end the process, so a program that outlives the wait keeps
        // running.
        if (waitForExitMs >= 0)
        {
            DWORD code = 1;
            created = ::WaitForSingleObject (info.hProcess, (DWORD) waitForExitMs) == WAIT_OBJECT_0 &&
                      ::GetExitCodeProcess (info.hProcess, &code) && code == 0;
        }
        ::CloseHandle (info.hThread);
        ::CloseHandle (info.hProcess);
    }
    ::DestroyEnvironmentBlock (environment);
    ::CloseHandle (token);
    return created;
}

// The State value is passed to the SCM unchanged as its state number. Stop, shutdown and
// session-change controls are always accepted, and nothing is sent while handle is null.
void ScmStatusSink::Report (State state, std::uint32_t checkpoint)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = (DWORD) state;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_SESSIONCHANGE;
    status.dwWin32ExitCode = 0;
    status.dwCheckPoint = checkpoint;
    status.dwWaitHint = 0;
    if (handle != nullptr)
        ::SetServiceStatus (handle, &status);
}

// Opens the service with only WRITE_DAC and replaces its DACL with the one below. It returns false
// when the string cannot be converted, when the manager or the service cannot be opened, or when
// the set fails. After conversion, the descriptor is freed on every path.
bool RestrictUserDefinedControls (const wchar_t* serviceName)
{
    // The default service access list without "user-defined control" (CR) for interactive and
    // service logons: SYSTEM and the administrators keep it.
    const wchar_t* sddl = L"D:(A;;CCLCSWRPWPDTLOCRRC;;;SY)(A;;CCDCLCSWRPWPDTLOCRSDRCWDWO;;;BA)"
                          L"(A;;CCLCSWLORC;;;IU)(A;;CCLCSWLORC;;;SU)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW (sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    bool ok = false;
    if (SC_HANDLE manager = ::OpenSCManagerW (nullptr, nullptr, SC_MANAGER_CONNECT))
    {
        if (SC_HANDLE service = ::OpenServiceW (manager, serviceName, WRITE_DAC))
        {
            ok = ::SetServiceObjectSecurity (service, DACL_SECURITY_INFORMATION, descriptor);
            ::CloseServiceHandle (service);
        }
        ::CloseServiceHandle (manager);
    }
    ::LocalFree (descriptor);
    return ok;
}
} // namespace zov::service
