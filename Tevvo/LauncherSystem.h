#pragma once

#include "Launcher.h"

#include <string>
#include <vector>

// The launcher's view of the running system; one implementation per OS.
namespace zov::tevvo
{
// The process arguments as UTF-8, the program path first.
std::vector<std::string> GetProcessArguments (int argc, char** argv);
// The process's command line as one text (on systems without one: the arguments joined by blanks).
std::string GetRawCommandLine (const std::vector<std::string>& args);
// The screen's logical pixels per inch, horizontal plus vertical, times 0.5; 0 without a screen.
int GetScreenDpi();
bool IsPrecisionTouchpadEnabled();
// Every service of the launcher, bound to the system.
LauncherServices MakeSystemServices();
} // namespace zov::tevvo
