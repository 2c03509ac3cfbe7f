// sarvik-test-hold-lock MS: a program of the session that holds the per-user settings lock for MS
// milliseconds (as the background program does while it rebuilds the data folder), then lets it
// go. Says "held" on its standard error once it holds it and "released" once it let it go.
#include <Common/Platform/UserLock.h>
#include <Common/Settings/MouseJson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main (int argc, char** argv)
{
    const int ms = argc == 2 ? std::atoi (argv[1]) : 0;
    if (ms <= 0)
    {
        std::fprintf (stderr, "usage: sarvik-test-hold-lock MS\n");
        return 2;
    }
    zov::platform::UserLock lock (zov::sarvik::kMouseJsonLockName);
    if (!lock.Enter())
    {
        std::fprintf (stderr, "the settings lock cannot be had\n");
        return 1;
    }
    std::fprintf (stderr, "held\n");
    // How long it is held is the point.
    std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    lock.Exit();
    std::fprintf (stderr, "released\n");
    return 0;
}
