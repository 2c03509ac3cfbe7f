#include "IsolatedFolders.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qztest
{
namespace
{
pid_t ownerPid = 0;

void RemoveFolders();
} // namespace

const std::string& IsolateUserFolders()
{
    // Never destroyed, so the clean-up at exit can still name it.
    static const std::string& root = *new std::string (
        []
        {
            std::string pattern = (std::filesystem::temp_directory_path() / "qztest-home-XXXXXX").string();
            if (::mkdtemp (pattern.data()) == nullptr)
            {
                std::perror ("qztest: cannot make the suite's private folders");
                std::exit (1);
            }
            // X clients find the display's cookie in the real home unless told where it is.
            if (const char* home = std::getenv ("HOME");
                home != nullptr && home[0] == '/' && std::getenv ("XAUTHORITY") == nullptr)
                ::setenv ("XAUTHORITY", (std::string (home) + "/.Xauthority").c_str(), 1);
            const struct
            {
                const char* variable;
                const char* folder;
            } folders[] = {{"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"},
                           {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},   {"XDG_RUNTIME_DIR", "runtime"}};
            for (const auto& f : folders)
            {
                const std::string path = pattern + "/" + f.folder;
                if (::mkdir (path.c_str(), 0700) != 0)
                {
                    std::perror ("qztest: cannot make the suite's private folders");
                    std::exit (1);
                }
                ::setenv (f.variable, path.c_str(), 1);
            }
            ownerPid = ::getpid();
            std::atexit (RemoveFolders);
            return pattern;
        }());
    return root;
}

namespace
{
void RemoveFolders()
{
    // A forked child that exits normally must not take the folders from its parent.
    if (::getpid() != ownerPid)
        return;
    std::error_code ec;
    std::filesystem::remove_all (IsolateUserFolders(), ec);
}
} // namespace
} // namespace qztest
