#pragma once

#include <string>

// Taskbar pins. Windows: removes the pin of a link file through the shell's start-menu pin list
// (COM, single-threaded apartment for the call). Elsewhere there are no pins: nothing to do.
namespace zov::platform
{
void UnpinFromTaskbar (const std::string& linkPath);
} // namespace zov::platform
