#pragma once

#include <string>

// Opening a file with its default application. Linux: "xdg-open <path>" started directly (PATH
// lookup, argument vector, no shell), working folder = the file's folder; `parameters` has no
// meaning there and is ignored. Windows: ShellExecuteExW "open".
namespace zov::platform
{
bool OpenWithDefaultApp (const std::string& path, const std::string& parameters);
} // namespace zov::platform
