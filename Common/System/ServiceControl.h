#pragma once

// The service "WvPkService": queries and commands the settings program uses.
namespace zov::sarvik
{
constexpr const char* kServiceName = "WvPkService";

bool IsServiceInstalled();
bool IsServiceRunning();
// As IsServiceRunning, but a service not yet running is asked once more after 1 ms.
bool IsServiceRunningAfterWait();
bool StartProgramService();
// Start type automatic (true) or disabled (false).
bool SetServiceAutoStart (bool autoStart);
// Sends control code 202: the service starts the background program in the console session.
bool RequestBgServiceLaunch();
} // namespace zov::sarvik
