/*
 * Builds an isolated session for running the program's binaries under test. It makes a private
 * folder tree holding a copy of the program folder and an accounts file, then starts the namespace
 * helper with "hold" to keep namespaces alive. Every later program goes through the helper's
 * "enter", with an environment pointing into the tree. namespacePid is set only when the
 * namespaces exist, and StartInSession refuses without it. Session programs are found by scanning
 * /proc for executables inside the copied folder. StopAll signals them, and the destructor then
 * scans the logs for thread-rule breaks before ending the holder.
 */
#include "ProgramSession.h"

#include "BuildFolders.h"
#include "IsolatedFolders.h"
#include "PointerLook.h"
#include "UnixSockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qztest
{
namespace
{
std::string EnvOr (const char* name, const std::string& fallback)
{
    const char* v = std::getenv (name);
    // A variable that is set but empty counts as unset, and the fallback is used.
    return v != nullptr && v[0] != 0 ? std::string (v) : fallback;
}

// The program file a process runs, "" when it cannot be read (gone, or a zombie).
std::string ExecutableOf (pid_t pid)
{
    std::error_code ec;
    const auto target = fs::read_symlink ("/proc/" + std::to_string (pid) + "/exe", ec);
    // On error the result is "", which never matches a program path, so a process that vanished
    // mid-scan is skipped.
    return ec ? std::string() : target.string();
}

// The parent's id from /proc/<pid>/stat ("pid (name) state ppid ..."; the name may hold spaces
// and parentheses, so the fields are read after its last parenthesis); 0 when it is gone.
pid_t ParentOf (pid_t pid)
{
    const auto stat = ReadTextFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    if (close == std::string::npos)
        return 0;
    char state = 0;
    int parent = 0;
    // After the last ')' come the state and then the parent: "42 (a b) S 7 ..." gives state 'S'
    // and parent 7.
    return std::sscanf (stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 ? parent : 0;
}

bool IsZombieOrGone (pid_t pid)
{
    const std::string stat = ReadTextFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    // The state letter sits two characters after ')'. 'Z' is a zombie; an empty text means the
    // process is gone.
    return stat.empty() || close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}
} // namespace

std::string ScreenshotPath (const std::string& name)
{
    return OutputFolder ("screenshots") + "/" + name;
}

ProgramSession::ProgramSession (SessionIsolation isolation, SessionNetwork sessionNetwork)
    : network (sessionNetwork)
{
    displayName = EnvOr ("DISPLAY", "");
    // DISPLAY set to kNoDisplay is treated as no display; the programs then get an empty DISPLAY.
    if (displayName == kNoDisplay)
        displayName.clear();
    const std::string source = ::qztest::ProgramFolder();
    std::error_code ec;
    // These folders are made before any step that can fail. Each is set to mode 0700 whether it is
    // new or not, so only the caller's account can enter it.
    for (const auto& folder :
         {Home(), ConfigHome(), RuntimeDir(), MouseFolder(), Root() + "/data", Root() + "/cache", Root() + "/state"})
    {
        fs::create_directories (folder, ec);
        ::chmod (folder.c_str(), 0700);
    }
    if (source.empty())
    {
        notReadyReason = MissingMessage ("The program folder", "$QZ_PROGRAM_DIR or <build>/bin");
        return;
    }
    // copy_symlinks copies links as links, not their targets. On failure notReadyReason is set and
    // ready is never assigned.
    fs::copy (source, ProgramFolder(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec)
    {
        notReadyReason = "copying " + source + " failed: " + ec.message();
        return;
    }
    ready = MakeNamespaces (isolation);
}

ProgramSession::~ProgramSession()
{
    // Programs are stopped first, so their logs are complete before the scan.
    StopAll();
    // A program that broke the thread rule logged it (and, in the suites, aborted): the test fails.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator (DataFolder(), ec))
    {
        if (entry.path().extension() != ".log")
            continue;
        const auto text = ReadTextFile (entry.path().string());
        // Every occurrence is reported as its own failure, quoting the rest of that line, or the
        // rest of the text when no newline follows.
        for (auto at = text.find ("Thread rule broken"); at != std::string::npos;
             at = text.find ("Thread rule broken", at + 1))
            ADD_FAILURE() << entry.path().filename().string() << ": " << text.substr (at, text.find ('\n', at) - at);
    }
    // The namespace's first process ends, and every process of the namespace with it.
    namespaceHolder.CloseInput();
    namespaceHolder.Stop();
    // The namespace handle opened in MakeNamespaces.
    if (pidNamespaceFd >= 0)
        ::close (pidNamespaceFd);
}

bool ProgramSession::MakeNamespaces (SessionIsolation isolation)
{
    // The caller's own account, at home in the session, is all the programs may find.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    std::string name = "user";
    if (const passwd* pw = ::getpwuid (uid); pw != nullptr && pw->pw_name != nullptr)
        name = pw->pw_name;
    // Empties the accounts file; each AddAccount then appends one line to it.
    if (!WriteTextFile (AccountsFile(), ""))
    {
        notReadyReason = "cannot write " + AccountsFile();
        return false;
    }
    ::chmod (AccountsFile().c_str(), 0644);
    AddAccount (name, uid, gid, Home());
    // Skipped when the caller already is 65534, so the file never holds that id twice.
    if (uid != 65534)
        AddAccount ("nobody", 65534, 65534, "/nonexistent");

    // The helper runs from the build's program folder, not the session's copy: StopAll ends
    // everything that runs from the copy, never the namespace's first process.
    const std::string helper = NamespaceHelper();
    ownPidNamespace = isolation == SessionIsolation::Full;
    // Root makes the namespaces itself; another user needs a user namespace of its own, which
    // maps only its own ids (so peers' credentials and the files' owners read the same).
    userNamespace = uid != 0;
    // For example a non-root caller with Full isolation and a Link network runs: helper hold --pid
    // --user --net link <accounts file>.
    std::vector<std::string> argv{helper, "hold"};
    if (ownPidNamespace)
        argv.push_back ("--pid");
    if (userNamespace)
        argv.push_back ("--user");
    if (network != SessionNetwork::Machine)
        argv.insert (argv.end(), {"--net", network == SessionNetwork::Link ? "link" : "none"});
    argv.push_back (AccountsFile());
    ChildOptions options;
    options.captureOutput = true;
    options.holdInput = true;
    options.errorFile = Root() + "/namespace.stderr";
    // The helper's first output line is the id of the namespace's first process, awaited up to
    // 10000 ms. No line, or text that is not a positive number, gives 0.
    const auto line = namespaceHolder.Start (argv, options) ? namespaceHolder.ReadLine (10000) : std::nullopt;
    const pid_t pid = line ? static_cast<pid_t> (std::strtol (line->c_str(), nullptr, 10)) : 0;
    if (pid <= 0)
    {
        namespaceHolder.Stop();
        std::string why = ReadTextFile (Root() + "/namespace.stderr");
        while (!why.empty() && why.back() == '\n')
            why.pop_back();
        notReadyReason = "the session's namespaces cannot be made here (" +
                         (why.empty() ? helper + " did not start" : why) +
                         "); the test does not run its programs beside the machine's";
        // Set only when the helper wrote a reason, that is, it ran but could not make the
        // namespaces; an empty error file means it did not start.
        namespacesUnavailable = !why.empty();
        return false;
    }
    // Holding /proc/<pid>/ns/pid open gives StartInSession a handle to the namespace. O_CLOEXEC
    // keeps the handle out of the children started later.
    pidNamespaceFd = ::open (("/proc/" + std::to_string (pid) + "/ns/pid").c_str(), O_RDONLY | O_CLOEXEC);
    if (pidNamespaceFd < 0)
    {
        notReadyReason = "the session's namespace went away";
        return false;
    }
    namespacePid = pid;
    return true;
}

bool ProgramSession::AddAccount (const std::string& name, uid_t uid, gid_t gid, const std::string& home)
{
    // Written in place: the namespace's /etc/passwd is this very file.
    return WriteTextFile (AccountsFile(), ReadTextFile (AccountsFile()) + name + ":x:" + std::to_string (uid) + ":" +
                                              std::to_string (gid) + "::" + home + ":/bin/sh\n");
}

pid_t ProgramSession::ProgramPid (ChildProcess& child) const
{
    const pid_t pid = child.Pid();
    // A process that is not the helper, or no process at all, is its own program.
    if (pid <= 0 || fs::path (ExecutableOf (pid)).filename() != "sarvik-test-namespace")
        return pid;
    // The helper has one child, once it has made it.
    pid_t program = 0;
    // The helper's "children" file lists its child ids. The wait polls up to 5000 ms; with no
    // child seen, the helper's own id is returned.
    WaitUntil (
        [&]
        {
            std::istringstream children (
                ReadTextFile ("/proc/" + std::to_string (pid) + "/task/" + std::to_string (pid) + "/children"));
            return static_cast<bool> (children >> program);
        },
        5000);
    return program > 0 ? program : pid;
}

pid_t ProgramSession::InnerPid (pid_t pid) const
{
    // The last number of "NSpid:" is the id in the innermost namespace.
    std::istringstream status (ReadTextFile ("/proc/" + std::to_string (pid) + "/status"));
    for (std::string line; std::getline (status, line);)
    {
        if (line.rfind ("NSpid:", 0) != 0)
            continue;
        std::istringstream ids (line.substr (6));
        pid_t inner = pid;
        // For "NSpid:\t4312\t2" the last number, 2, is kept. Without an NSpid line, for example
        // when the process is gone, the id is returned unchanged.
        for (pid_t id = 0; ids >> id;)
            inner = id;
        return inner;
    }
    return pid;
}

bool ProgramSession::StartInSession (ChildProcess& child, const std::vector<std::string>& argv,
                                     ChildOptions options) const
{
    if (namespacePid <= 0)
        return false;
    // Makes, for example: helper enter <pid> --user --net --fork <program> <arguments>.
    std::vector<std::string> wrapped{NamespaceHelper(), "enter", std::to_string (namespacePid)};
    if (userNamespace)
        wrapped.push_back ("--user");
    if (network != SessionNetwork::Machine)
        wrapped.push_back ("--net");
    if (!fileOverride)
        wrapped.push_back ("--no-file-override");
    // Root spawns straight into the PID namespace; another user cannot enter it from outside its
    // user namespace, so the helper enters it and runs the program as its child.
    if (ownPidNamespace && userNamespace)
        wrapped.push_back ("--fork");
    else if (ownPidNamespace)
        options.pidNamespaceFd = pidNamespaceFd;
    wrapped.insert (wrapped.end(), argv.begin(), argv.end());
    return child.Start (wrapped, options);
}

std::string ProgramSession::NamespaceHelper() const
{
    return ::qztest::ProgramFolder() + "/sarvik-test-namespace";
}

int ProgramSession::ListenInSession() const
{
    if (namespacePid <= 0 || network == SessionNetwork::Machine)
    {
        ADD_FAILURE() << "the session has no network of its own to listen in";
        return -1;
    }
    // The helper makes the socket in the session's network and hands it over a unix socket.
    const auto path = Root() + "/listen-" + std::to_string (::getpid()) + ".sock";
    ::unlink (path.c_str());
    const int channel = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const auto address = UnixAddress (path);
    if (channel < 0 || ::bind (channel, (const sockaddr*) &address, sizeof address) != 0 || ::listen (channel, 1) != 0)
    {
        ADD_FAILURE() << "cannot make " << path << ": " << std::strerror (errno);
        if (channel >= 0)
            ::close (channel);
        return -1;
    }
    std::vector<std::string> argv{NamespaceHelper(), "listen", std::to_string (namespacePid)};
    if (userNamespace)
        argv.push_back ("--user");
    argv.push_back (path);
    const auto run = RunToEnd (argv, {}, 10000);
    int listener = -1;
    // The helper connected and sent before it ended: the connection waits to be taken.
    const int peer = run.exitCode == 0 ? ::accept4 (channel, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
    if (peer >= 0)
    {
        listener = ReceiveDescriptor (peer);
        ::close (peer);
    }
    ::close (channel);
    ::unlink (path.c_str());
    if (listener < 0)
        ADD_FAILURE() << "no socket in the session's network: " << run.output;
    // The caller owns the returned descriptor. On any failure it gets -1, and a test failure has
    // been recorded.
    return listener;
}

bool ProgramSession::MayRun (const std::string& name, const std::vector<std::string>& arguments) const
{
    // Root's uninstall clean-up and the service's code 200 as root go through every local
    // account's data folder.
    const bool uninstall =
        name == "WvGamingUI" && std::find (arguments.begin(), arguments.end(), "--uninstall") != arguments.end();
    const bool rootService = name == "WvService" && ::geteuid() == 0;
    // Other runs are always allowed; these two are refused unless the session has accounts of its
    // own.
    if ((uninstall || rootService) && !HasPrivateAccounts())
    {
        ADD_FAILURE() << "refused to run " << name
                      << ": it cleans every local account's data folders, and this session has no account "
                         "database of its own (it would meet the machine's accounts)";
        return false;
    }
    return true;
}

std::vector<std::string> ProgramSession::Environment() const
{
    // The thread rule as the caller keeps it (the suites: abort; a measuring tool: log). Pointers
    // come from the cursor font, one picture each (PointerLook.h).
    const char* threadRule = std::getenv ("QZ_THREAD_RULE");
    // Every per-user folder variable points into the session's tree. The bus address is sessionBus
    // when set, else a "bus" socket in RuntimeDir.
    return {"HOME=" + Home(),
            "XDG_CONFIG_HOME=" + ConfigHome(),
            "XDG_RUNTIME_DIR=" + RuntimeDir(),
            "XDG_DATA_HOME=" + Root() + "/data",
            "XDG_CACHE_HOME=" + Root() + "/cache",
            "XDG_STATE_HOME=" + Root() + "/state",
            "QZ_VIRTUAL_MOUSE_DIR=" + MouseFolder(),
            "DISPLAY=" + displayName,
            std::string ("XCURSOR_PATH=") + kNoPointerThemePath,
            std::string ("QZ_THREAD_RULE=") + (threadRule != nullptr ? threadRule : "abort"),
            "DBUS_SESSION_BUS_ADDRESS=" + (sessionBus.empty() ? "unix:path=" + RuntimeDir() + "/bus" : sessionBus)};
}

bool ProgramSession::RegisterService (int startType)
{
    std::error_code ec;
    fs::create_directories (fs::path (RegistrationFile()).parent_path(), ec);
    // Overwritten on each call: RegisterService (2) leaves exactly "StartType=2\n".
    return WriteTextFile (RegistrationFile(), "StartType=" + std::to_string (startType) + "\n");
}

std::string ProgramSession::Registration() const
{
    return ReadTextFile (RegistrationFile());
}

bool ProgramSession::WriteDataFile (const std::string& name, const std::string& text)
{
    std::error_code ec;
    fs::create_directories (DataFolder(), ec);
    // Walks up from the data folder, setting 0700, and stops once the path is no longer than
    // ConfigHome's. With the data folder under ConfigHome, the folders in between become private
    // and ConfigHome is left as it is.
    for (auto p = fs::path (DataFolder()); p.string().size() > ConfigHome().size(); p = p.parent_path())
        ::chmod (p.c_str(), 0700);
    return WriteTextFile (DataFolder() + "/" + name, text);
}

std::string ProgramSession::ReadDataFile (const std::string& name) const
{
    return ReadTextFile (DataFolder() + "/" + name);
}

bool ProgramSession::SkipAgreement()
{
    return WriteDataFile ("ui_firsttime", "{\"UI\": \"1700000000000\"}\n");
}

bool ProgramSession::PrepareInstalledUser()
{
    // The second file is written only if the first succeeded.
    return SkipAgreement() && WriteDataFile ("app.json", "{\"AutoStartApSwitch\": false, \"AppDataMigrated\": true}\n");
}

bool ProgramSession::StartLoggedInUser()
{
    // The order matters: data files and a registration with StartType 2 come before the service
    // starts.
    if (!PrepareInstalledUser() || !RegisterService (2) || StartProgram ("WvService") == nullptr)
        return false;
    // In its own PID namespace the session's service starts both. Programs outside one count
    // every process of the user as the session's: while another background program or tray
    // runs on the machine, that service starts none of these, so the kit does.
    for (const char* peer : {"WvBgService", "WvGamingTray"})
    {
        // Without an own PID namespace, the service gets 5000 ms to start the peer, and the kit
        // starts it only if it has not. Either way each peer must be running within 30000 ms. On
        // false, programs already started are left for StopAll.
        if (!ownPidNamespace && !WaitForProcess (peer, true, 5000) && StartProgram (peer) == nullptr)
            return false;
        if (!WaitForProcess (peer, true, 30000))
            return false;
    }
    return true;
}

bool ProgramSession::StartVirtualMouse (const std::string& stateText, const std::string& interfaces,
                                        const std::vector<std::string>& extra)
{
    // An earlier virtual mouse is always stopped first, so at most one runs.
    StopVirtualMouse();
    const std::string state = Root() + "/virtual-mouse.txt";
    // An empty stateText leaves whatever state file is already there.
    if (!stateText.empty())
        WriteTextFile (state, stateText);
    virtualMouse = std::make_unique<ChildProcess>();
    ChildOptions options;
    options.environment = Environment();
    options.captureOutput = true;
    options.errorFile = Root() + "/sarvik-virtual-mouse.stderr";
    std::vector<std::string> argv{ProgramFolder() + "/sarvik-virtual-mouse",
                                  "--dir",
                                  MouseFolder(),
                                  "--interfaces",
                                  interfaces,
                                  "--state",
                                  state,
                                  "--latency",
                                  "0.2",
                                  "--command-log",
                                  CommandLog()};
    argv.insert (argv.end(), extra.begin(), extra.end());
    if (!StartInSession (*virtualMouse, argv, options))
        return false;
    // It prints once its sockets are there.
    const auto line = virtualMouse->ReadLine (10000);
    // Success needs its first output line, within 10000 ms, to contain "serving".
    return line && line->find ("serving") != std::string::npos;
}

void ProgramSession::StopVirtualMouse()
{
    if (virtualMouse)
        virtualMouse->Stop();
    // Null after this, so StopAll no longer spares any process id.
    virtualMouse.reset();
}

ChildProcess* ProgramSession::StartProgram (const std::string& name, const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& extraEnvironment)
{
    if (!MayRun (name, arguments))
        return nullptr;
    auto child = std::make_unique<ChildProcess>();
    ChildOptions options;
    options.environment = Environment();
    // The caller's entries come after the session's own.
    options.environment.insert (options.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    options.errorFile = Root() + "/" + name + ".stderr";
    options.workingFolder = Home();
    std::vector<std::string> argv{ProgramFolder() + "/" + name};
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    if (!StartInSession (*child, argv, options))
        return nullptr;
    // The session owns the child; the returned pointer stays valid until StopAll clears the list.
    programs.push_back (std::move (child));
    return programs.back().get();
}

RunResult ProgramSession::RunProgram (const std::string& name, const std::vector<std::string>& arguments, int timeoutMs)
{
    if (!MayRun (name, arguments))
        return {-1, "refused: no account database of the session's own"};
    std::vector<std::string> argv{ProgramFolder() + "/" + name};
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    return RunInSession (argv, timeoutMs);
}

RunResult ProgramSession::RunInSession (const std::vector<std::string>& argv, int timeoutMs)
{
    ChildProcess child;
    ChildOptions options;
    options.environment = Environment();
    options.captureOutput = true;
    if (!StartInSession (child, argv, options))
        return {};
    return CollectRun (child, timeoutMs);
}

std::string ProgramSession::ErrorOutput (const std::string& name) const
{
    return ReadTextFile (Root() + "/" + name + ".stderr");
}

std::vector<pid_t> ProgramSession::ProcessesNamed (const std::string& name) const
{
    std::vector<pid_t> found;
    // The trailing slash keeps a sibling folder whose name merely begins with the same text from
    // matching.
    const std::string prefix = ProgramFolder() + "/";
    DIR* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return found;
    while (auto* entry = ::readdir (proc))
    {
        char* end = nullptr;
        const long pid = std::strtol (entry->d_name, &end, 10);
        // Non-numeric entries in /proc are skipped, and so is this test process.
        if (pid <= 0 || *end != 0 || pid == ::getpid())
            continue;
        const auto exe = ExecutableOf (static_cast<pid_t> (pid));
        // An empty name matches every program run from the session's copy.
        if (exe.rfind (prefix, 0) != 0 || (!name.empty() && exe != prefix + name))
            continue;
        // A program starting another forks first: until its child has replaced itself, the child
        // runs the parent's program, and is not one more of it.
        if (const auto parent = ParentOf (static_cast<pid_t> (pid)); parent > 0 && ExecutableOf (parent) == exe)
            continue;
        found.push_back (static_cast<pid_t> (pid));
    }
    ::closedir (proc);
    return found;
}

bool ProgramSession::WaitForProcess (const std::string& name, bool running, int timeoutMs) const
{
    // Polls every 20 ms. With running true it waits for at least one such process; with false it
    // waits until none is left.
    return WaitUntil ([&] { return ProcessesNamed (name).empty() != running; }, timeoutMs, 20);
}

std::string ProgramSession::Log (const std::string& baseName) const
{
    // The service and the tray log to places of their own; every other program logs in the data
    // folder.
    if (baseName == "WvService")
        return ReadTextFile (Root() + "/state/Sarvik/WvService.log");
    if (baseName == "WvGamingTray")
        return ReadTextFile (ConfigHome() + "/Sarvik/Gaming Mouse/M/WvGamingTray.log");
    return ReadTextFile (DataFolder() + "/" + baseName + ".log");
}

bool ProgramSession::WaitForLog (const std::string& baseName, const std::string& text, int timeoutMs) const
{
    return WaitUntil ([&] { return Log (baseName).find (text) != std::string::npos; }, timeoutMs, 20);
}

std::optional<WindowInfo> ProgramSession::WaitForWindow (pid_t pid, int timeoutMs) const
{
    return qztest::WaitForWindow (displayName, pid, timeoutMs);
}

ProgramSession::ShownProgram ProgramSession::StartToWindow (const std::string& name,
                                                            const std::vector<std::string>& arguments,
                                                            const std::vector<std::string>& extraEnvironment,
                                                            int timeoutMs, const std::string& windowOf)
{
    ShownProgram shown;
    shown.program = StartProgram (name, arguments, extraEnvironment);
    if (shown.program == nullptr)
        return shown;
    if (windowOf.empty())
    {
        shown.windowPid = shown.program->Pid();
        shown.window = WaitForWindow (shown.windowPid, timeoutMs);
        // Without windowOf, the window is awaited from the started process itself.
        return shown;
    }
    // Started by the program started here: whichever of its name shows a window first.
    WaitUntil (
        [&]
        {
            for (const pid_t pid : ProcessesNamed (windowOf))
                if (const auto windows = WindowsOfProcess (displayName, pid); !windows.empty())
                {
                    shown.windowPid = pid;
                    shown.window = windows.front();
                }
            return shown.window.has_value();
        },
        timeoutMs, 50);
    return shown;
}

bool ProgramSession::Screenshot (const WindowInfo& window, const std::string& pngPath) const
{
    // A window just shown may not have painted yet: the picture shows what the user sees.
    WaitForPainted (displayName, window.id, 5000);
    return SaveWindowPng (displayName, window.id, pngPath);
}

std::optional<WindowInfo> ProgramSession::ExpectBoxOver (const WindowInfo& window, pid_t pid, const std::string& title,
                                                         const std::string& pngPath, int timeoutMs) const
{
    std::optional<WindowInfo> box;
    WaitUntil (
        [&]
        {
            for (const auto& w : WindowsOfProcess (displayName, pid))
                if (w.title == title && w.id != window.id)
                    box = w;
            return box.has_value();
        },
        timeoutMs, 50);
    if (!box)
    {
        std::string shown;
        for (const auto& w : WindowsOfProcess (displayName, pid))
            shown += " \"" + w.title + "\"";
        ADD_FAILURE() << "no box titled \"" << title << "\"; the program shows" << shown;
        return box;
    }
    // A box just mapped is not drawn yet: its picture settles first.
    int width = 0, height = 0;
    std::optional<std::vector<std::uint32_t>> last;
    WaitUntil (
        [&]
        {
            auto now = GrabWindowPixels (displayName, box->id, width, height, false);
            // Settled means two grabs 300 ms apart are equal; the first grab only fills last. At
            // the time limit the wait ends either way.
            const bool settled = last.has_value() && now == *last;
            last = std::move (now);
            return settled;
        },
        timeoutMs, 300);
    // Where it settled (a window manager may have moved it since it was first seen).
    box = WindowNow (displayName, pid, box->id).value_or (*box);
    EXPECT_TRUE (Screenshot (window, pngPath));

    // Where the box covers the window, the window's picture is the box's.
    const int left = std::max (window.x, box->x), top = std::max (window.y, box->y);
    const int right = std::min (window.x + window.width, box->x + box->width);
    const int bottom = std::min (window.y + window.height, box->y + box->height);
    EXPECT_TRUE (left < right && top < bottom) << "the box is not in front of the window";
    int windowWidth = 0, windowHeight = 0, boxWidth = 0, boxHeight = 0;
    const auto windowPixels = GrabWindowPixels (displayName, window.id, windowWidth, windowHeight);
    const auto boxPixels = GrabWindowPixels (displayName, box->id, boxWidth, boxHeight, false);
    // With no overlap, or a failed grab, the pixel comparison is skipped; the expectation above
    // has already recorded a missing overlap.
    if (left >= right || top >= bottom || windowPixels.empty() || boxPixels.empty())
        return box;
    int differing = 0, black = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
        {
            // Screen coordinates are turned into offsets in each picture, using that picture's own
            // origin and width.
            const auto seen = windowPixels[(size_t) (y - window.y) * (size_t) windowWidth + (size_t) (x - window.x)];
            differing += seen != boxPixels[(size_t) (y - box->y) * (size_t) boxWidth + (size_t) (x - box->x)];
            // Opaque black pixels are counted; fewer than half of the overlap may be black.
            black += seen == 0xFF000000u;
        }
    const int area = (right - left) * (bottom - top);
    EXPECT_EQ (differing, 0) << "pixels of the window's picture that are not the box's, of " << area << " (the box at "
                             << box->x << "," << box->y << " " << box->width << "x" << box->height << ", the window at "
                             << window.x << "," << window.y << " " << window.width << "x" << window.height << ")";
    EXPECT_LT (black, area / 2) << "the box shows black in the window's picture";
    return box;
}

void ProgramSession::StopAll()
{
    // Started children are stopped in the reverse of the order they were started.
    for (auto it = programs.rbegin(); it != programs.rend(); ++it)
        (*it)->Stop();
    programs.clear();
    // Detached programs (service, background program, tray) are not our children.
    for (int signal : {SIGTERM, SIGKILL})
    {
        for (pid_t pid : ProcessesNamed (""))
            if (virtualMouse == nullptr || pid != virtualMouse->Pid())
                ::kill (pid, signal);
        const bool gone = WaitUntil (
            [&]
            {
                for (pid_t pid : ProcessesNamed (""))
                    if ((virtualMouse == nullptr || pid != virtualMouse->Pid()) && !IsZombieOrGone (pid))
                        return false;
                return true;
            },
            3000, 20);
        if (gone)
            break;
    }
    // The virtual mouse is stopped last, after the programs that may use it.
    StopVirtualMouse();
}
} // namespace qztest
