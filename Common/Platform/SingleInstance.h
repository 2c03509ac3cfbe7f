#pragma once

#include <functional>
#include <memory>
#include <string>

// One running instance per user and program, and the hand-over of a second start's command line
// to it. Linux: an flock in the private runtime folder decides who is first; the first listens
// on a Unix socket there, accepts only peers of its own uid (SO_PEERCRED) and hands each
// received command line, byte for byte, to the handler on its listener thread.
// Windows: a "Local\" named mutex and a named pipe of the session.
namespace zov::platform
{
class SingleInstance
{
public:
    using Handler = std::function<void (const std::string& commandLine)>;

    // `id` names the program (letters, digits, '-', '_', '.'), e.g. "WvGamingUI".
    explicit SingleInstance (std::string id);
    ~SingleInstance(); // stops listening and releases the instance
    SingleInstance (const SingleInstance&) = delete;
    SingleInstance& operator= (const SingleInstance&) = delete;

    // True when this process is now the first instance. The handler then receives forwarded
    // command lines on a thread named "SingleInstance" (post to the message thread from it).
    bool TryAcquire (Handler handler);
    bool IsFirst() const;

    // Sends a command line to the first instance; true exactly when its handler took the line
    // (the first instance answers after handing it over), so false means it was not handed
    // over. The whole exchange keeps to timeoutMs, waiting for a first instance that is still
    // setting up its listener. The first instance serves several peers at once, each with one
    // deadline for its whole command line, so a slow or idle peer delays no other.
    bool Forward (const std::string& commandLine, int timeoutMs = 2000);

    // Largest command line accepted (longer ones are refused whole, never cut).
    static constexpr std::size_t kMaxCommandLine = 1u << 20;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Forward, tried again while the first instance does not take the line (busy, or stopped for a
// while) until about totalMs have passed; true once it was handed over.
bool ForwardPersistently (SingleInstance& instance, const std::string& commandLine, int totalMs = 10000,
                          int tryMs = 2000);
} // namespace zov::platform
