#pragma once

#include <Portable/SessionLaunch.h>

#include <windows.h>

// The Windows counterparts of the service's seams.
namespace zov::service
{
// Creates the process with a copy of the service's token moved into the session, the
// environment made for that token, no window and the program folder as working folder.
// waitForExitMs >= 0: true only when the program ended with 0 within that time.
bool createProcessInSession (const std::string& commandLine, const std::string& workingFolder, SessionId session,
                             int waitForExitMs = -1);

class WindowsDesktop final : public SessionDesktop
{
public:
    bool IsReady (SessionId session) override { return platform::IsSessionDesktopReady (session); }
    bool CreateProcessIn (const std::string&, const std::string&, const std::string& commandLine,
                          const std::string& workingFolder, SessionId session, int waitForExitMs) override
    {
        return createProcessInSession (commandLine, workingFolder, session, waitForExitMs);
    }
};

class ScmStatusSink final : public StatusSink
{
public:
    void SetHandle (SERVICE_STATUS_HANDLE h) { handle = h; }
    void Report (State state, std::uint32_t checkpoint) override;

private:
    SERVICE_STATUS_HANDLE handle = nullptr;
};

class EventSignaller final : public CloseSignaller
{
public:
    std::unique_ptr<platform::NamedEvent> Open (const std::string& name) override
    {
        return platform::NamedEvent::Open (name);
    }
};

// Limits who may send the service its own control codes to SYSTEM and the administrators
// (the default lets every interactive user send them).
bool RestrictUserDefinedControls (const wchar_t* serviceName);
} // namespace zov::service
