/*
 * Windows process snapshot: SnapshotTable lists each process in a toolhelp snapshot with its
 * executable file name converted to UTF-8, and MakeSystemProcessTable returns it as the system
 * table.
 */
#include "ProcessTable.h"

#include "WinUtil.h"

#include <windows.h>

#include <tlhelp32.h>

namespace zov::platform
{
namespace
{
class SnapshotTable final : public ProcessTable
{
public:
    std::vector<ProcessEntry> List() const override
    {
        std::vector<ProcessEntry> entries;
        HANDLE snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);
        if (snapshot == INVALID_HANDLE_VALUE)
            return entries;
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        // dwSize must be set before Process32FirstW, and the same entry is refilled on each call.
        // A failed snapshot gives an empty list.
        for (BOOL more = ::Process32FirstW (snapshot, &entry); more; more = ::Process32NextW (snapshot, &entry))
            entries.push_back ({(ProcessId) entry.th32ProcessID, win::Narrow (entry.szExeFile)});
        ::CloseHandle (snapshot);
        return entries;
    }
};
} // namespace

std::unique_ptr<ProcessTable> MakeSystemProcessTable()
{
    return std::make_unique<SnapshotTable>();
}
} // namespace zov::platform
