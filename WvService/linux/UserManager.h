#pragma once

#include <Common/Platform/Types.h>

#include <memory>
#include <string>
#include <vector>

// The user's service manager (systemd --user), when it started the service: it keeps the
// session's environment (a desktop or the settings program hands its display to it), and it
// gives every program the service starts a scope unit of its own, as a desktop's launcher
// does, so stopping or restarting the service ends the service alone.
namespace zov::service
{
class UserManager
{
public:
    virtual ~UserManager() = default;
    // The manager's environment, "NAME=value" each; empty when it cannot be read.
    virtual std::vector<std::string> Environment() = 0;
    // Moves the process into a new scope unit "app-wvpkservice-<program>-<pid>.scope" in
    // app.slice; true once the process is in it. error says why not.
    virtual bool PlaceInScope (platform::ProcessId pid, const std::string& program, std::string& error) = 0;
};

// The manager that runs this process as one of its units ($MANAGERPID set), reached on its
// private socket in the runtime folder (else the session bus); null when there is none.
std::unique_ptr<UserManager> ConnectUserManager();

// The scope's unit name for a program ("WvBgService") and process: only characters a unit
// name may hold.
std::string ScopeUnitName (const std::string& program, platform::ProcessId pid);
} // namespace zov::service
