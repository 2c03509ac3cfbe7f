// sarvik-test-accounts <passwd file> <program> [arguments...]
//
// Runs the program with the given file in place of the account database (/etc/passwd), seen by
// it and by what it starts only: a private mount namespace (root only). A service that, run as
// root, cleans every local account then meets the test's accounts, never the machine's.
// Exit 125 when the namespace or the mount cannot be made, 127 when the program cannot start.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <passwd file> <program> [arguments...]\n", argv[0]);
        return 125;
    }
    if (::unshare (CLONE_NEWNS) != 0 || ::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount (argv[1], "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
    {
        std::fprintf (stderr, "sarvik-test-accounts: %s\n", std::strerror (errno));
        return 125;
    }
    ::execv (argv[2], argv + 2);
    std::fprintf (stderr, "sarvik-test-accounts: %s: %s\n", argv[2], std::strerror (errno));
    return 127;
}
