// sarvik-test-http --root FOLDER [--rules FILE] [--log FILE]
// Serves FOLDER on an ephemeral port of 127.0.0.1 and prints "port N" once listening. The rules
// file (read again for every request) sets per-path behaviour, one "PATH KEY [VALUE]" a line:
//   status N | body TEXT | nolength | longer N | stall N | trickle BYTES_PER_S | failfrom N | redirect URL
//   | silent
// Runs until SIGTERM or SIGINT.
#include "TestHttpServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

int main (int argc, char** argv)
{
    std::string root = ".", rules, log;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--root") == 0)
            root = argv[i + 1];
        else if (std::strcmp (argv[i], "--rules") == 0)
            rules = argv[i + 1];
        else if (std::strcmp (argv[i], "--log") == 0)
            log = argv[i + 1];
        else
        {
            std::fprintf (stderr, "usage: sarvik-test-http --root FOLDER [--rules FILE] [--log FILE]\n");
            return 2;
        }
    }
    sigset_t stop;
    sigemptyset (&stop);
    sigaddset (&stop, SIGTERM);
    sigaddset (&stop, SIGINT);
    pthread_sigmask (SIG_BLOCK, &stop, nullptr); // the server threads inherit the mask

    qztest::TestHttpServer server (root);
    if (!server.IsRunning())
    {
        std::fprintf (stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    if (!rules.empty())
        server.SetRulesFile (rules);
    if (!log.empty())
        server.SetLogFile (log);
    std::printf ("port %d\n", server.Port());
    std::fflush (stdout);
    int signal = 0;
    sigwait (&stop, &signal);
    return 0;
}
