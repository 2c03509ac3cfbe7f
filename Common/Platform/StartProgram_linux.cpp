#include "StartProgram.h"

#include "Spawn.h"

namespace zov::platform
{
bool StartProgram (const std::string& path, const std::vector<std::string>& arguments, bool hidden)
{
    // Only a path names the program: a bare name would be looked up in PATH.
    if (path.empty() || path[0] != '/')
        return false;
    std::vector<std::string> argv{path};
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    SpawnOptions options;
    options.hideWindow = hidden;
    const auto slash = path.rfind ('/');
    options.workingFolder = slash == 0 ? "/" : path.substr (0, slash);
    return SpawnDetached (argv, options).started;
}
} // namespace zov::platform
