#pragma once

#include <Common/Platform/Types.h>

#include <string>

// Names the tray meets other programs by.
namespace zov::tray
{
// Held while a tray runs in the session.
inline constexpr const char* kTrayInstanceMutexName = "Local\\85975A48-0127-4064-96DA-CDA15EB0128C";
// Set when the tray quits, pulsed before an update hand-over: the settings program closes on it.
inline constexpr const char* kTrayExitEventName = "Local\\A63ABAD7-2A01-4AF9-917E-5B7ACC3832F9";

// The fixed id of the tray's command-line hand-over in one session; never the translated title.
std::string TrayInstanceId (platform::SessionId session);

// "--close" anywhere in the command line, letter case ignored.
bool IsCloseCommand (const std::string& commandLine);
} // namespace zov::tray
