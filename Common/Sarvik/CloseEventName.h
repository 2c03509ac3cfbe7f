#pragma once

#include "Common/Platform/Sessions.h"

#include <string>
#include <unistd.h>

// The per-session close event: the tray creates it (auto reset); the tray and the background
// program of the session wait on it; the service sets it for every session.
namespace zov::sarvik
{
inline std::string makeCloseEventName (platform::SessionId session)
{
    return "Global\\07DD94F6-0C24-4C65-A8F3-1BDD666CD5E2" + std::to_string (session);
}

// The close event of the calling process's own session (0 when it is unknown).
inline std::string makeCloseEventName()
{
    auto session = platform::GetSessions().SessionOfProcess ((platform::ProcessId)::getpid());
    return makeCloseEventName (session == platform::kNoSession ? 0 : session);
}
} // namespace zov::sarvik
