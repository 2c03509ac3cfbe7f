#pragma once

#include <functional>

// A request from outside to end the program: SIGTERM, SIGHUP and SIGINT on Linux, the console's close,
// log-off and shut-down events on Windows. The program turns it into its own orderly quit.
namespace zov::platform
{
class TerminationSignals
{
public:
    // Linux: blocks SIGTERM, SIGHUP and SIGINT for the calling thread and every thread it starts later
    // and opens a signalfd for them, so make it first thing in main, before any thread runs.
    TerminationSignals();
    ~TerminationSignals(); // unblocks them again
    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;

    // Linux: readable while a request is pending (hand it to the program's event loop); -1 on
    // Windows or when it could not be made.
    int Descriptor() const { return fd; }

    // Reads every pending request; true when there was at least one.
    bool Drain();

    // Windows: called on the system's control thread for each request; Linux: not used (the
    // descriptor carries them).
    void SetHandler (std::function<void()> handler);

private:
    int fd = -1;
};
} // namespace zov::platform
