#include "ProcessTable.h"

#include "PosixUtil.h"

#include <dirent.h>
#include <sys/stat.h>

namespace zov::platform
{
namespace
{
// The file name of argv[0]; empty when the process has no arguments (a kernel thread, or a
// process that has exited and released its memory).
std::string ProgramNameOf (const std::string& procDir)
{
    auto cmdline = posix::ReadWholeFile (procDir + "/cmdline", 4096);
    if (!cmdline || cmdline->empty())
        return {};
    std::string arg0 = cmdline->substr (0, cmdline->find ('\0'));
    const auto slash = arg0.rfind ('/');
    return slash == std::string::npos ? arg0 : arg0.substr (slash + 1);
}

// The kernel's name of a process that still runs (cut at 15 characters); empty for a process
// that has exited but is not yet reaped, or is being torn down: a program that is found only as
// a zombie must be startable again.
std::string KernelNameOfRunning (const std::string& procDir)
{
    auto stat = posix::ReadWholeFile (procDir + "/stat", 1024);
    if (!stat)
        return {};
    const auto open = stat->find ('(');
    const auto close = stat->rfind (')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat->size())
        return {};
    const char state = (*stat)[close + 2];
    if (state == 'Z' || state == 'X' || state == 'x')
        return {};
    return stat->substr (open + 1, close - open - 1);
}

// The PID namespace a process runs in, or 0 where it cannot be read (another user's process).
ino_t PidNamespaceOf (const std::string& procDir)
{
    struct stat st
    {
    };
    return ::stat ((procDir + "/ns/pid").c_str(), &st) == 0 ? st.st_ino : 0;
}

class ProcTable final : public ProcessTable
{
public:
    // The processes of this PID namespace: one nested in it (a container, a sandbox) shows in
    // /proc too, but what runs there is not the program its user started here.
    std::vector<ProcessEntry> List() const override
    {
        std::vector<ProcessEntry> entries;
        DIR* dir = ::opendir ("/proc");
        if (dir == nullptr)
            return entries;
        const ino_t ownNamespace = PidNamespaceOf ("/proc/self");
        while (dirent* e = ::readdir (dir))
        {
            const std::string name = e->d_name;
            if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos || name.size() > 10)
                continue;
            if (const ino_t ns = PidNamespaceOf ("/proc/" + name); ns != 0 && ownNamespace != 0 && ns != ownNamespace)
                continue;
            auto pid = (ProcessId) std::stoul (name);
            // The name is the file name of argv[0]; a process with arguments still holds its
            // memory, so it has not exited. Without them the kernel's name and state decide.
            auto procName = ProgramNameOf ("/proc/" + name);
            if (procName.empty())
                procName = KernelNameOfRunning ("/proc/" + name);
            if (!procName.empty()) // exited, or gone meanwhile
                entries.push_back ({pid, procName});
        }
        ::closedir (dir);
        return entries;
    }
};
} // namespace

std::unique_ptr<ProcessTable> MakeSystemProcessTable()
{
    return std::make_unique<ProcTable>();
}
} // namespace zov::platform
