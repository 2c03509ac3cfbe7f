#pragma once

#include "ServiceWire.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// Control of a system service by name. Windows: the service control manager. Linux: our service
// program runs in user mode; "installed" means its registration file
// "<own config folder>/Sarvik/Services/<name>.service" exists (lines "StartType=2|3|4",
// optional "Program=<file name in the program folder>", default "WvService"); status and control
// codes go over its socket (ServiceWire.h); start runs the program from the program folder.
// Automatic and disabled also enable or disable its user unit and its autostart entry; a start
// and code 202 first hand the caller's display to the user's service manager.
namespace zov::platform
{
enum class ServiceStartType : std::uint32_t
{
    Automatic = 2,
    Demand = 3,
    Disabled = 4
};

class ServiceControl
{
public:
    virtual ~ServiceControl() = default;

    virtual bool IsInstalled (const std::string& name) = 0;
    // Current state; Unknown when the service cannot be opened (also when not installed).
    virtual servicewire::State QueryState (const std::string& name) = 0;
    // Asks the service to start; true when the request was accepted.
    virtual bool Start (const std::string& name) = 0;
    virtual bool SetStartType (const std::string& name, ServiceStartType type) = 0;
    // Sends a user-defined control code (128..255); true when the service accepted it.
    virtual bool SendControl (const std::string& name, std::uint32_t code) = 0;
};

ServiceControl& GetServiceControl();
void SetServiceControlForTesting (std::shared_ptr<ServiceControl> control);
std::unique_ptr<ServiceControl> MakeSystemServiceControl();

#ifndef _WIN32
// Where the Linux client looks; tests point these at their own folders and test server.
struct ServiceLocations
{
    std::string runtimeFolder;      // holds "<name>.sock"
    std::string registrationFolder; // holds "<name>.service"
    std::string programFolder;      // holds the service program
    std::string autostartFolder;    // holds its autostart entry "wvpkservice.desktop" (empty: none)
};
std::unique_ptr<ServiceControl> MakeSocketServiceControl (ServiceLocations where);
// The default locations of the calling user (empty when the user's folders cannot be had).
std::optional<ServiceLocations> DefaultServiceLocations();
#endif
} // namespace zov::platform
