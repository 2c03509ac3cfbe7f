#include "ProgramSession.h"

#include "BuildFolders.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qztest
{
namespace
{
std::string EnvOr (const char* name, const std::string& fallback)
{
    const char* v = std::getenv (name);
    return v != nullptr && v[0] != 0 ? std::string (v) : fallback;
}

// The program file a process runs, "" when it cannot be read (gone, or a zombie).
std::string ExecutableOf (pid_t pid)
{
    std::error_code ec;
    const auto target = fs::read_symlink ("/proc/" + std::to_string (pid) + "/exe", ec);
    return ec ? std::string() : target.string();
}

bool IsZombieOrGone (pid_t pid)
{
    const std::string stat = ReadTextFile ("/proc/" + std::to_string (pid) + "/stat");
    const auto close = stat.rfind (')');
    return stat.empty() || close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}
} // namespace

std::string ScreenshotPath (const std::string& name)
{
    return OutputFolder ("screenshots") + "/" + name;
}

ProgramSession::ProgramSession()
{
    displayName = EnvOr ("DISPLAY", "");
    const std::string source = ::qztest::ProgramFolder();
    std::error_code ec;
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
    fs::copy (source, ProgramFolder(), fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    ready = !ec;
    if (ec)
        notReadyReason = "copying " + source + " failed: " + ec.message();
}

ProgramSession::~ProgramSession()
{
    StopAll();
}

std::vector<std::string> ProgramSession::Environment() const
{
    return {"HOME=" + Home(),
            "XDG_CONFIG_HOME=" + ConfigHome(),
            "XDG_RUNTIME_DIR=" + RuntimeDir(),
            "XDG_DATA_HOME=" + Root() + "/data",
            "XDG_CACHE_HOME=" + Root() + "/cache",
            "XDG_STATE_HOME=" + Root() + "/state",
            "QZ_VIRTUAL_MOUSE_DIR=" + MouseFolder(),
            "DISPLAY=" + displayName,
            "DBUS_SESSION_BUS_ADDRESS=" + (sessionBus.empty() ? "unix:path=" + RuntimeDir() + "/bus" : sessionBus)};
}

bool ProgramSession::RegisterService (int startType)
{
    std::error_code ec;
    fs::create_directories (fs::path (RegistrationFile()).parent_path(), ec);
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
    return SkipAgreement() &&
           WriteDataFile ("app.json", "{\"AutoStartApSwitch\": false, \"AppDataMigrated\": true}\n");
}

bool ProgramSession::StartLoggedInUser()
{
    if (!PrepareInstalledUser() || !RegisterService (2) || StartProgram ("WvService") == nullptr)
        return false;
    // The programs count every process of this user as the session's: while another test's
    // background program or tray runs, the service starts none of ours, so the test does.
    for (const char* peer : {"WvBgService", "WvGamingTray"})
    {
        if (!WaitForProcess (peer, true, 5000) && StartProgram (peer) == nullptr)
            return false;
        if (!WaitForProcess (peer, true, 30000))
            return false;
    }
    return true;
}

bool ProgramSession::StartVirtualMouse (const std::string& stateText, const std::string& interfaces)
{
    StopVirtualMouse();
    const std::string state = Root() + "/virtual-mouse.txt";
    if (!stateText.empty())
        WriteTextFile (state, stateText);
    virtualMouse = std::make_unique<ChildProcess>();
    ChildOptions options;
    options.environment = Environment();
    options.captureOutput = true;
    options.errorFile = Root() + "/sarvik-virtual-mouse.stderr";
    if (!virtualMouse->Start ({ProgramFolder() + "/sarvik-virtual-mouse", "--dir", MouseFolder(), "--interfaces",
                               interfaces, "--state", state, "--latency", "0.2"},
                              options))
        return false;
    // It prints once its sockets are there.
    const auto line = virtualMouse->ReadLine (10000);
    return line && line->find ("serving") != std::string::npos;
}

void ProgramSession::StopVirtualMouse()
{
    if (virtualMouse)
        virtualMouse->Stop();
    virtualMouse.reset();
}

ChildProcess* ProgramSession::StartProgram (const std::string& name, const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& extraEnvironment)
{
    auto child = std::make_unique<ChildProcess>();
    ChildOptions options;
    options.environment = Environment();
    options.environment.insert (options.environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    options.errorFile = Root() + "/" + name + ".stderr";
    options.workingFolder = Home();
    std::vector<std::string> argv{ProgramFolder() + "/" + name};
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    if (!child->Start (argv, options))
        return nullptr;
    programs.push_back (std::move (child));
    return programs.back().get();
}

RunResult ProgramSession::RunProgram (const std::string& name, const std::vector<std::string>& arguments, int timeoutMs)
{
    std::vector<std::string> argv{ProgramFolder() + "/" + name};
    argv.insert (argv.end(), arguments.begin(), arguments.end());
    return RunToEnd (argv, Environment(), timeoutMs);
}

std::string ProgramSession::ErrorOutput (const std::string& name) const
{
    return ReadTextFile (Root() + "/" + name + ".stderr");
}

std::vector<pid_t> ProgramSession::ProcessesNamed (const std::string& name) const
{
    std::vector<pid_t> found;
    const std::string prefix = ProgramFolder() + "/";
    DIR* proc = ::opendir ("/proc");
    if (proc == nullptr)
        return found;
    while (auto* entry = ::readdir (proc))
    {
        char* end = nullptr;
        const long pid = std::strtol (entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0 || pid == ::getpid())
            continue;
        const auto exe = ExecutableOf (static_cast<pid_t> (pid));
        if (exe.rfind (prefix, 0) == 0 && (name.empty() || exe == prefix + name))
            found.push_back (static_cast<pid_t> (pid));
    }
    ::closedir (proc);
    return found;
}

bool ProgramSession::WaitForProcess (const std::string& name, bool running, int timeoutMs) const
{
    return WaitUntil ([&] { return ProcessesNamed (name).empty() != running; }, timeoutMs, 20);
}

std::string ProgramSession::Log (const std::string& baseName) const
{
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

bool ProgramSession::Screenshot (const WindowInfo& window, const std::string& pngPath) const
{
    return SaveWindowPng (displayName, window.id, pngPath);
}

void ProgramSession::StopAll()
{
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
    StopVirtualMouse();
}
} // namespace qztest
