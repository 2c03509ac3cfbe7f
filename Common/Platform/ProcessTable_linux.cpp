#include "ProcessTable.h"

#include "PosixUtil.h"

#include <dirent.h>

namespace zov::platform
{
namespace
{
// The program file name: argv[0]'s last part (the kernel's own name is cut at 15 characters);
// kernel threads have no argv, their kernel name is used.
std::string NameOf (const std::string& procDir)
{
    if (auto cmdline = posix::ReadWholeFile (procDir + "/cmdline", 4096); cmdline && !cmdline->empty())
    {
        std::string arg0 = cmdline->substr (0, cmdline->find ('\0'));
        auto slash = arg0.rfind ('/');
        if (slash != std::string::npos)
            arg0 = arg0.substr (slash + 1);
        if (!arg0.empty())
            return arg0;
    }
    if (auto comm = posix::ReadWholeFile (procDir + "/comm", 64))
    {
        while (!comm->empty() && comm->back() == '\n')
            comm->pop_back();
        return *comm;
    }
    return {};
}

// A process that has exited but is not yet reaped (or is being torn down) no longer runs: a
// program that is found only as a zombie must be startable again.
bool HasExited (const std::string& procDir)
{
    auto stat = posix::ReadWholeFile (procDir + "/stat", 1024);
    if (!stat)
        return true;
    const auto close = stat->rfind (')');
    if (close == std::string::npos || close + 2 >= stat->size())
        return true;
    const char state = (*stat)[close + 2];
    return state == 'Z' || state == 'X' || state == 'x';
}

class ProcTable final : public ProcessTable
{
public:
    std::vector<ProcessEntry> List() const override
    {
        std::vector<ProcessEntry> entries;
        DIR* dir = ::opendir ("/proc");
        if (dir == nullptr)
            return entries;
        while (dirent* e = ::readdir (dir))
        {
            const std::string name = e->d_name;
            if (name.empty() || name.find_first_not_of ("0123456789") != std::string::npos || name.size() > 10)
                continue;
            auto pid = (ProcessId) std::stoul (name);
            if (HasExited ("/proc/" + name))
                continue;
            auto procName = NameOf ("/proc/" + name);
            if (!procName.empty()) // gone meanwhile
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
