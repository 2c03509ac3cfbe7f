#include "OpenWithDefaultApp.h"

#include "Spawn.h"

#include <climits>
#include <unistd.h>

namespace zov::platform
{
bool OpenWithDefaultApp (const std::string& rawPath, const std::string& /*parameters*/)
{
    std::string path = rawPath;
    auto first = path.find_first_not_of (" \t");
    // A path the caller already quoted for a command line: the quotes are not part of the name.
    if (first != std::string::npos && (path[first] == '"' || path[first] == '\'') && path.size() - first >= 2 &&
        path.back() == path[first])
        path = path.substr (first + 1, path.size() - first - 2);
    if (path.empty())
        return false;
    if (path[0] != '/')
    {
        // Absolute, so that a name starting with '-' can never read as an option of the opener.
        char cwd[PATH_MAX];
        if (::getcwd (cwd, sizeof cwd) == nullptr)
            return false;
        path = std::string (cwd) + "/" + path;
    }
    const auto slash = path.rfind ('/');
    SpawnOptions options;
    options.workingFolder = slash == 0 ? "/" : path.substr (0, slash);
    return SpawnDetached ({"xdg-open", path}, options).started;
}
} // namespace zov::platform
