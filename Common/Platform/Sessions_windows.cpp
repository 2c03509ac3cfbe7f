/*
 * Answers the same session questions on Windows through the WTS API: the console session, the
 * session of a process, the user of a session with that user's profile folder, and the list of
 * sessions. A session counts as showing a desktop when an explorer.exe process runs in it. There
 * is no login monitor descriptor here, and Flush does nothing, because logon events reach the
 * service through the service control manager.
 */
#include "Sessions.h"

#include "ProcessTable.h"
#include "WinUtil.h"

#include <windows.h>

#include <wtsapi32.h>

namespace zov::platform
{
namespace
{
class WtsSessions final : public Sessions
{
public:
    SessionId ActiveConsoleSession() const override { return (SessionId)::WTSGetActiveConsoleSessionId(); }

    SessionId SessionOfProcess (ProcessId pid) const override
    {
        DWORD session = 0; // a failed query leaves session 0
        ::ProcessIdToSessionId (pid, &session);
        return (SessionId) session;
    }

    std::optional<UserAccount> UserOfSession (SessionId session) const override
    {
        if (session == kNoSession)
            return std::nullopt;
        LPWSTR name = nullptr;
        DWORD bytes = 0;
        // The name buffer is allocated by WTS and released with WTSFreeMemory. A session without a
        // user gives an empty name, and then the result is empty.
        if (!::WTSQuerySessionInformationW (WTS_CURRENT_SERVER_HANDLE, session, WTSUserName, &name, &bytes))
            return std::nullopt;
        std::wstring user = name ? name : L"";
        if (name)
            ::WTSFreeMemory (name);
        if (user.empty())
            return std::nullopt;
        auto home = win::ProfileFolderOfUser (user);
        // Windows has no numeric uid, so 0 is used; the home is empty when no profile folder is
        // found for the user.
        return UserAccount{win::Narrow (user), 0, home.value_or (std::string())};
    }

    std::vector<SessionId> List() const override
    {
        std::vector<SessionId> ids;
        PWTS_SESSION_INFOW info = nullptr;
        DWORD count = 0;
        // Reserved 0 and version 1 are the values the call requires; when it fails the list is
        // empty.
        if (::WTSEnumerateSessionsW (WTS_CURRENT_SERVER_HANDLE, 0, 1, &info, &count))
        {
            for (DWORD i = 0; i < count; ++i)
                ids.push_back ((SessionId) info[i].SessionId);
            ::WTSFreeMemory (info);
        }
        return ids;
    }
};
} // namespace

bool IsSessionDesktopReady (SessionId session)
{
    if (session == kNoSession)
        return false;
    // Every call scans the whole process table; the first explorer.exe found in the session makes
    // it ready.
    for (const auto& entry : GetProcessTable().List())
        if (ProcessNamesMatch (entry.name, "explorer.exe") && GetSessions().SessionOfProcess (entry.pid) == session)
            return true;
    return false;
}

SessionChangeMonitor::SessionChangeMonitor() = default;
SessionChangeMonitor::~SessionChangeMonitor() = default;

int SessionChangeMonitor::Fd() const
{
    return -1; // the service control manager reports logons to the service itself
}

void SessionChangeMonitor::Flush() {}

bool SessionsUseLogind()
{
    return false;
}

std::unique_ptr<Sessions> MakeLogindSessions()
{
    return nullptr;
}

std::unique_ptr<Sessions> MakeSystemSessions()
{
    return std::make_unique<WtsSessions>();
}
} // namespace zov::platform
