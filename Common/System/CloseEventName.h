#pragma once

#include <Common/Platform/Sessions.h>
#include <Common/Platform/Types.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

// The per-session close event: the service sets it to make the tray and the background program
// of that session quit. Every program builds its name here, so all of them meet on one event.
namespace zov::sarvik
{
inline constexpr const char* kCloseEventPrefix = "Global\\07DD94F6-0C24-4C65-A8F3-1BDD666CD5E2";

// The fixed part followed directly by the session id's decimal text.
inline std::string makeCloseEventName (const std::string& sessionText)
{
    return kCloseEventPrefix + sessionText;
}

inline std::string makeCloseEventName (platform::SessionId session)
{
    return makeCloseEventName (std::to_string (session));
}

// The session of the calling process as the close event names it: 0 when it is unknown.
inline platform::SessionId OwnCloseEventSession()
{
#ifdef _WIN32
    const auto pid = (platform::ProcessId)::GetCurrentProcessId();
#else
    const auto pid = (platform::ProcessId)::getpid();
#endif
    const auto session = platform::GetSessions().SessionOfProcess (pid);
    return session == platform::kNoSession ? 0 : session;
}

// The close event of the caller's own session.
inline std::string makeOwnCloseEventName()
{
    return makeCloseEventName (OwnCloseEventSession());
}
} // namespace zov::sarvik
