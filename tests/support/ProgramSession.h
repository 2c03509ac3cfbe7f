#pragma once

#include "ChildProcess.h"
#include "TempDir.h"
#include "XServer.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qztest
{
// One user's world for end-to-end tests of the real programs: private HOME and XDG folders, a
// copy of the program folder (every process running from it belongs to this session and is
// ended with it), the service registration, the virtual mouse and the programs themselves.
class ProgramSession
{
public:
    // Copies the program folder named by $QZ_PROGRAM_DIR (set by ctest), else the build's bin/.
    ProgramSession();
    ~ProgramSession();
    ProgramSession (const ProgramSession&) = delete;
    ProgramSession& operator= (const ProgramSession&) = delete;

    bool IsReady() const { return ready; }
    // What is missing when it is not ready.
    const std::string& NotReadyReason() const { return notReadyReason; }

    const std::string& Root() const { return temp.path(); }
    std::string Home() const { return Root() + "/home"; }
    std::string ConfigHome() const { return Root() + "/config"; }
    std::string RuntimeDir() const { return Root() + "/runtime"; }
    std::string ProgramFolder() const { return Root() + "/program"; }
    std::string MouseFolder() const { return Root() + "/mouse"; }
    // The per-user data folder the programs keep their settings and logs in.
    std::string DataFolder() const { return ConfigHome() + "/Sarvik/Gaming Mouse/Q"; }
    std::string RegistrationFile() const { return ConfigHome() + "/Sarvik/Services/WvPkService.service"; }

    // The display the programs are shown on (default: $DISPLAY).
    void SetDisplay (const std::string& display) { displayName = display; }
    const std::string& Display() const { return displayName; }
    // The session bus the programs reach (default: none, so no desktop's bus is touched).
    void SetSessionBus (const std::string& address) { sessionBus = address; }

    // HOME, XDG folders, DISPLAY and the virtual mouse's folder, as "NAME=value".
    std::vector<std::string> Environment() const;

    // Writes the service registration ("StartType=<startType>").
    bool RegisterService (int startType = 2);
    std::string Registration() const;

    // Writes a settings file into the data folder (made private first).
    bool WriteDataFile (const std::string& name, const std::string& text);
    std::string ReadDataFile (const std::string& name) const;
    // Marks the first run as done, so no agreement is asked for.
    bool SkipAgreement();
    // A user of an installed system: the first run done and the data folder prepared before
    // (the background program's one-time rebuild of it would otherwise race the programs' open
    // log files), the service not set to start on its own.
    bool PrepareInstalledUser();

    // The session a user has after log-in, before opening the settings program: the first run
    // done, the data folder prepared, the service registered as automatic and running with the
    // background program and the tray it starts. True once both run (bounded). The start-up
    // chain from a stopped service is the shell suite's.
    bool StartLoggedInUser();

    // Starts sarvik-virtual-mouse from the program folder with a state file holding stateText
    // (its own format, e.g. "lighting ..."); true once its sockets are served.
    bool StartVirtualMouse (const std::string& stateText = {}, const std::string& interfaces = "cable");
    void StopVirtualMouse();

    // Starts a program of the program folder by its file name in this session's environment,
    // its standard error appended to <Root>/<name>.stderr. Null when it could not be started.
    ChildProcess* StartProgram (const std::string& name, const std::vector<std::string>& arguments = {},
                                const std::vector<std::string>& extraEnvironment = {});
    // Runs a program of the program folder to its end (bounded); its exit code and output.
    RunResult RunProgram (const std::string& name, const std::vector<std::string>& arguments = {},
                          int timeoutMs = 30000);
    std::string ErrorOutput (const std::string& name) const;

    // Process ids of every process running from the program folder with that file name
    // (empty name: all of them).
    std::vector<pid_t> ProcessesNamed (const std::string& name) const;
    bool WaitForProcess (const std::string& name, bool running, int timeoutMs) const;

    // The program's log in the data folder, and a bounded wait for a text in it.
    std::string Log (const std::string& baseName) const;
    bool WaitForLog (const std::string& baseName, const std::string& text, int timeoutMs) const;

    std::optional<WindowInfo> WaitForWindow (pid_t pid, int timeoutMs) const;
    bool Screenshot (const WindowInfo& window, const std::string& pngPath) const;

    // Ends every process of the session: the programs it started, then whatever still runs
    // from the program folder (SIGTERM, then SIGKILL).
    void StopAll();

private:
    TempDir temp;
    bool ready = false;
    std::string notReadyReason;
    std::string displayName;
    std::string sessionBus;
    std::unique_ptr<ChildProcess> virtualMouse;
    std::vector<std::unique_ptr<ChildProcess>> programs;
};

// Where the test's screenshots go: $QZ_BINARY_DIR/screenshots/<name> (made when missing).
std::string ScreenshotPath (const std::string& name);
} // namespace qztest
