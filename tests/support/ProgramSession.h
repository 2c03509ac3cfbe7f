#pragma once

#include "ChildProcess.h"
#include "TempDir.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qztest
{
// How a session keeps its programs apart from the machine's.
enum class SessionIsolation
{
    // A PID namespace with its own /proc (the programs see only each other, never the user's
    // own programs, and nothing outside sees them in /proc under their own ids) and a mount
    // namespace whose /etc/passwd is the session's account database.
    Full,
    // The mount namespace alone: programs that stand in for a user's own, which every session
    // must leave alone (the machine's processes, the session's account database).
    AccountsOnly,
};

// The network a session's programs find.
enum class SessionNetwork
{
    // The machine's: whatever it has (a test that needs no network beyond loopback).
    Machine,
    // A network namespace of its own with loopback alone: a machine that is not connected.
    None,
    // A network namespace of its own with loopback and one more link, up with an address: a
    // connected machine, on any machine. The test reaches it through ListenInSession.
    Link,
};

// One user's world for end-to-end tests of the real programs: private HOME and XDG folders, a
// copy of the program folder (every process running from it belongs to this session and is
// ended with it), the session's own namespaces and account database, the service registration,
// the virtual mouse and the programs themselves. Every program of the session runs inside its
// namespaces; a session whose namespaces cannot be made is not ready and says why
// (QZ_REQUIRE_SESSION skips the test then), so no test falls back to the machine's.
class ProgramSession
{
public:
    // Copies the program folder named by $QZ_PROGRAM_DIR (set by ctest), else the build's bin/.
    explicit ProgramSession (SessionIsolation isolation = SessionIsolation::Full,
                             SessionNetwork network = SessionNetwork::Machine);
    ~ProgramSession();
    ProgramSession (const ProgramSession&) = delete;
    ProgramSession& operator= (const ProgramSession&) = delete;

    bool IsReady() const { return ready; }
    // What is missing when it is not ready.
    const std::string& NotReadyReason() const { return notReadyReason; }
    // Not ready because this machine or user cannot have the session's namespaces (skip, not
    // fail).
    bool NamespacesUnavailable() const { return namespacesUnavailable; }

    const std::string& Root() const { return temp.path(); }
    std::string Home() const { return Root() + "/home"; }
    std::string ConfigHome() const { return Root() + "/config"; }
    std::string RuntimeDir() const { return Root() + "/runtime"; }
    std::string ProgramFolder() const { return Root() + "/program"; }
    std::string MouseFolder() const { return Root() + "/mouse"; }
    // The per-user data folder the programs keep their settings and logs in.
    std::string DataFolder() const { return ConfigHome() + "/Sarvik/Gaming Mouse/Q"; }
    std::string RegistrationFile() const { return ConfigHome() + "/Sarvik/Services/WvPkService.service"; }

    // The session's account database, its programs' /etc/passwd: the caller's own account
    // (home: Home()) and "nobody". Nothing else is there for a clean-up of every account to meet.
    std::string AccountsFile() const { return Root() + "/passwd"; }
    bool HasPrivateAccounts() const { return namespacePid > 0; }
    // Adds an account ("name:x:uid:gid::home:/bin/sh") to the session's database.
    bool AddAccount (const std::string& name, uid_t uid, gid_t gid, const std::string& home);

    // The process that runs the program a child of the session started: the child itself, or,
    // for a caller that is not root, the helper's child (the helper forwards signals to it and
    // ends as it ends, but a stop signal stops only the helper).
    pid_t ProgramPid (ChildProcess& child) const;
    // A process id as the session's programs see it (in its PID namespace); pid itself for a
    // process outside it.
    pid_t InnerPid (pid_t pid) const;

    // The session's programs (and all they start) run without the power to pass by a file's
    // permissions that root has (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH): a file they may not read
    // stays unread for them when the tests run as root, as it does for an ordinary user's
    // programs, which never have it. For programs started after the call.
    void WithoutFileOverride() { fileOverride = false; }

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
    // (its own format, e.g. "lighting ..."); true once its sockets are served. extra: more of
    // its options (e.g. "--hold-command", "62:6000").
    bool StartVirtualMouse (const std::string& stateText = {}, const std::string& interfaces = "cable",
                            const std::vector<std::string>& extra = {});
    // The virtual mouse's log of the reports it received, a line each: "<interface> <program>
    // <direction> <code>", the last two in hex (every virtual mouse of the session appends to it).
    std::string CommandLog() const { return Root() + "/virtual-mouse-commands.log"; }
    void StopVirtualMouse();

    // Starts a program of the program folder by its file name in this session's environment,
    // its standard error appended to <Root>/<name>.stderr. Null when it could not be started.
    ChildProcess* StartProgram (const std::string& name, const std::vector<std::string>& arguments = {},
                                const std::vector<std::string>& extraEnvironment = {});
    // Runs a program of the program folder to its end (bounded); its exit code and output.
    RunResult RunProgram (const std::string& name, const std::vector<std::string>& arguments = {},
                          int timeoutMs = 30000);
    // Starts any command (argv[0] a path) inside the session's namespaces, with the options
    // given (the session's environment is not added).
    bool StartInSession (ChildProcess& child, const std::vector<std::string>& argv, ChildOptions options = {}) const;
    // Any command inside the session's namespaces, in its environment, to its end (bounded):
    // e.g. a mount only the session's programs are to see.
    RunResult RunInSession (const std::vector<std::string>& argv, int timeoutMs = 30000);
    // A TCP socket listening on 127.0.0.1 of the session's own network (a free port), for a
    // server of the test its programs reach; -1 when it could not be made (a test failure, said).
    int ListenInSession() const;
    std::string ErrorOutput (const std::string& name) const;

    // Process ids of every process running from the program folder with that file name
    // (empty name: all of them).
    std::vector<pid_t> ProcessesNamed (const std::string& name) const;
    bool WaitForProcess (const std::string& name, bool running, int timeoutMs) const;

    // A program's log where it keeps it: the service's in the state folder, the tray's in the
    // data folder's "M", the others' in the data folder.
    std::string Log (const std::string& baseName) const;
    // How long a test waits for a log line by default: generous, for a cold 2-core machine.
    static constexpr int kLogWaitMs = 30000;
    // Waits (bounded) until the program's log holds the text; a test reads a line it expects only
    // through this, never by one look at the file (it may not be written yet).
    bool WaitForLog (const std::string& baseName, const std::string& text, int timeoutMs = kLogWaitMs) const;

    std::optional<WindowInfo> WaitForWindow (pid_t pid, int timeoutMs) const;
    // How long a test waits for a program's first window by default: generous, for a cold
    // 2-core machine.
    static constexpr int kWindowWaitMs = 30000;
    // How long a test waits for a program to start or end by default: generous, for a cold
    // 2-core machine.
    static constexpr int kStartWaitMs = 30000;
    // The programs' interface scale on the session's screen (1920 x 1080 at 96 DPI).
    static constexpr double kScreenScale = 0.95;
    // A program started in the session and the first window it showed.
    struct ShownProgram
    {
        ChildProcess* program = nullptr;  // null when it could not be started
        std::optional<WindowInfo> window; // none when it showed none in time
        pid_t windowPid = 0;              // the process that showed it
    };
    // Starts a program as StartProgram does and waits (bounded) for its first window; with
    // `windowOf`, for the first window of the program of that name it starts (a launcher's).
    ShownProgram StartToWindow (const std::string& name, const std::vector<std::string>& arguments = {},
                                const std::vector<std::string>& extraEnvironment = {}, int timeoutMs = kWindowWaitMs,
                                const std::string& windowOf = {});
    // Saves the window's picture as a person sees it, once it has painted (bounded).
    bool Screenshot (const WindowInfo& window, const std::string& pngPath) const;
    // The program's box titled `title` (a top-level window of its own) as the user meets it: shown
    // in front of `window`, and seen in the window's screenshot (saved to pngPath) where it covers
    // it. Its window, or nothing when it did not show (the test failed then, saying why).
    std::optional<WindowInfo> ExpectBoxOver (const WindowInfo& window, pid_t pid, const std::string& title,
                                             const std::string& pngPath, int timeoutMs) const;

    // Ends every process of the session: the programs it started, then whatever still runs
    // from the program folder (SIGTERM, then SIGKILL).
    void StopAll();

private:
    bool MakeNamespaces (SessionIsolation isolation);
    std::string NamespaceHelper() const;
    // False (the test failed, saying why) when the program would clean every local account's
    // data folders and the session has no account database of its own.
    bool MayRun (const std::string& name, const std::vector<std::string>& arguments) const;

    TempDir temp;
    bool ready = false;
    bool namespacesUnavailable = false;
    std::string notReadyReason;
    ChildProcess namespaceHolder;
    pid_t namespacePid = -1;
    int pidNamespaceFd = -1;
    bool ownPidNamespace = false;
    bool userNamespace = false;
    SessionNetwork network = SessionNetwork::Machine;
    bool fileOverride = true;
    std::string displayName;
    std::string sessionBus;
    std::unique_ptr<ChildProcess> virtualMouse;
    std::vector<std::unique_ptr<ChildProcess>> programs;
};

// The kit's checks before a test uses a session: skipped, saying why, where the machine cannot
// give it namespaces of its own; failed when anything else is missing.
#define QZ_REQUIRE_SESSION(session)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if ((session).NamespacesUnavailable())                                                                         \
            GTEST_SKIP() << (session).NotReadyReason();                                                                \
        ASSERT_TRUE ((session).IsReady()) << (session).NotReadyReason();                                               \
    } while (false)

// Where the test's screenshots go: $QZ_BINARY_DIR/screenshots/<name> (made when missing).
std::string ScreenshotPath (const std::string& name);
} // namespace qztest
