#pragma once

#include <Common/Platform/NamedMutex.h>
#include <Common/Platform/SingleInstance.h>
#include <Common/Platform/Types.h>

#include <memory>
#include <string>

namespace zov::tray
{
// One tray per session. The session's tray mutex decides alone (trays of other sessions do not
// count); the first tray listens for the command lines of later starts under a fixed id, so a
// "--close" reaches it whatever language its title is in.
class TrayInstance
{
public:
    enum class Outcome
    {
        First,     // this process is the session's tray
        HandedOver // another tray runs here; the command line went to it (when it could)
    };

    // onForwarded runs on the listener thread with each later start's command line.
    Outcome Claim (platform::SessionId session, const std::string& commandLine,
                   platform::SingleInstance::Handler onForwarded);
    void Release();

private:
    platform::NamedMutex mutex;
    std::unique_ptr<platform::SingleInstance> instance;
};
} // namespace zov::tray
