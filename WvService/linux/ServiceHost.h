#pragma once

#include <Portable/GamingMouseService.h>

#include <memory>
#include <string>
#include <vector>

// The Linux host of the service object: one poll over the stop signals, the control socket and
// the logon monitor. The service main's sequence runs on a thread of its own, so a stop or a
// query is answered while it waits for the desktop.
namespace zov::service
{
// New sessions of the users this service serves (logind); none without logind.
class LogonMonitor
{
public:
    virtual ~LogonMonitor() = default;
    // A descriptor that becomes readable when sessions change; -1 when there is none.
    virtual int Fd() = 0;
    // After a wake-up: sessions that appeared since the last call, ours only.
    virtual std::vector<SessionId> TakeNewLogons() = 0;
};
std::unique_ptr<LogonMonitor> MakeLogindLogonMonitor (const platform::Sessions& sessions);

struct HostOptions
{
    std::string socketPath; // the control socket (its folder must exist)
    int stopSignalFd = -1;  // a signalfd for SIGTERM/SIGINT, or -1
    int wakeFd = -1;        // readable = stop (tests), or -1
    LogonMonitor* logons = nullptr;
    int peerTimeoutMs = 2000; // a connection that sends nothing is closed after this
};

// Runs until the service has stopped; 0, or 1 when the socket cannot be set up.
int RunServiceHost (GamingMouseService& service, platform::Sessions& sessions, const HostOptions& options);

// Holds "<folder>/<name>.lock" for the process's lifetime; false when another copy holds it.
// refusal (when given) says why when the lock file itself cannot be had (it is no regular file
// of ours); it stays empty when another copy holds the lock.
bool TakeSingleCopyLock (const std::string& lockPath, int& fd, std::string* refusal = nullptr);
} // namespace zov::service
