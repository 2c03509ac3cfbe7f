// sarvik-test-user-manager <cgroup name> <program> [arguments...]
//
// Gives a user service manager (systemd --user) what a login would give it, for a test, as
// root: a cgroup of its own to manage (made below every cgroup hierarchy that tracks systemd's
// units and then entered), and, in a private mount namespace, the sign that the machine runs
// systemd (/run/systemd/system, on a private tmpfs; no logind is seen there), then runs the
// program. The caller removes the cgroup once the manager has ended.
// Exit 125 (with the reason on standard error) when that cannot be made here, 127 when the
// program cannot start.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
int Fail (const std::string& what)
{
    std::fprintf (stderr, "sarvik-test-user-manager: %s: %s\n", what.c_str(), std::strerror (errno));
    return 125;
}

bool Exists (const std::string& path)
{
    struct stat st
    {
    };
    return ::stat (path.c_str(), &st) == 0;
}

bool Enter (const std::string& group)
{
    if (::mkdir (group.c_str(), 0755) != 0 && errno != EEXIST)
        return false;
    FILE* procs = std::fopen ((group + "/cgroup.procs").c_str(), "w");
    if (procs == nullptr)
        return false;
    const bool ok = std::fprintf (procs, "%d\n", (int)::getpid()) > 0;
    return std::fclose (procs) == 0 && ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <cgroup name> <program> [arguments...]\n", argv[0]);
        return 125;
    }
    if (::geteuid() != 0)
    {
        errno = EPERM;
        return Fail ("only root can delegate a cgroup");
    }
    const std::string name = argv[1];
    // Pure cgroup2, or the hybrid layout (systemd's named hierarchy plus cgroup2 beside it).
    int entered = 0;
    if (Exists ("/sys/fs/cgroup/cgroup.controllers"))
    {
        if (!Enter ("/sys/fs/cgroup/" + name))
            return Fail ("cannot enter /sys/fs/cgroup/" + name);
        ++entered;
    }
    for (const char* base : {"/sys/fs/cgroup/systemd", "/sys/fs/cgroup/unified"})
    {
        if (!Exists (std::string (base) + "/cgroup.procs"))
            continue;
        if (!Enter (std::string (base) + "/" + name))
            return Fail (std::string ("cannot enter ") + base + "/" + name);
        ++entered;
    }
    if (entered == 0)
    {
        errno = ENOENT;
        return Fail ("no cgroup hierarchy under /sys/fs/cgroup");
    }
    if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail ("private mount namespace");
    ::mkdir ("/run/systemd", 0755);
    if (::mount ("tmpfs", "/run/systemd", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0 ||
        ::mkdir ("/run/systemd/system", 0755) != 0)
        return Fail ("/run/systemd/system");
    ::execv (argv[2], argv + 2);
    std::fprintf (stderr, "sarvik-test-user-manager: %s: %s\n", argv[2], std::strerror (errno));
    return 127;
}
