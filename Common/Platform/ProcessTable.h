#pragma once

#include "Types.h"

#include <memory>
#include <string>
#include <vector>

// The process snapshot. Linux: /proc, the name is the file name of argv[0] (the kernel's short
// name is cut to 15 characters), falling back to that short name; Windows: toolhelp snapshot.
namespace zov::platform
{
struct ProcessEntry
{
    ProcessId pid = 0;
    std::string name; // file name of the program, UTF-8
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;
    virtual std::vector<ProcessEntry> List() const = 0;
};

ProcessTable& GetProcessTable();
// Replaces the table for tests; nullptr restores the system's.
void SetProcessTableForTesting (std::shared_ptr<ProcessTable> table);
std::unique_ptr<ProcessTable> MakeSystemProcessTable();

// The program file name of one of our programs: "WvGamingUI" -> "WvGamingUI.exe" on Windows,
// unchanged elsewhere. A name that already ends in ".exe" is kept.
std::string ExeName (const std::string& baseName);

// Whole-name comparison, letter case ignored. On Linux a trailing ".exe" is ignored on both
// sides, so callers may use the Windows names. Never a substring match.
bool ProcessNamesMatch (const std::string& processName, const std::string& wantedName);
} // namespace zov::platform
