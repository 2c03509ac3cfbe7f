// Detached start: fork, new session, fork again so the program is not our child to reap, and
// execve with an argument vector. Between fork and execve only async-signal-safe calls run;
// everything else (PATH lookup, the user's groups and environment) is prepared before.
#include "Spawn.h"

#include "PosixUtil.h"
#include "Sessions.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The caller's own environment, copied into the program's environment and read by
// DisplayVariables.
extern char** environ;

namespace zov::platform
{
namespace
{
bool IsExecutableFile (const std::string& path)
{
    struct stat st
    {
    };
    // access checks the real ids, so this is about whether the caller itself could run the file;
    // directories and other non-regular files are refused.
    return ::stat (path.c_str(), &st) == 0 && S_ISREG (st.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

// Example: "foo" with PATH "/opt/bin::rel:/usr/bin" tries /opt/bin/foo and then /usr/bin/foo,
// skipping the empty and relative entries. When nothing matches, the result is an empty string.
// Any name containing '/' is returned unchanged.
std::string ResolveProgram (const std::string& program)
{
    if (program.find ('/') != std::string::npos)
        return program;
    const char* envPath = std::getenv ("PATH");
    std::string path = envPath && *envPath ? envPath : "/usr/local/bin:/usr/bin:/bin";
    std::string::size_type start = 0;
    for (;;)
    {
        auto colon = path.find (':', start);
        auto dir = path.substr (start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty() && dir[0] == '/')
        {
            auto candidate = dir + "/" + program;
            if (IsExecutableFile (candidate))
                return candidate;
        }
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

// This is the identity the grandchild takes on before exec. It is active only when running as root
// for a session user who is not root.
struct Drop
{
    bool active = false;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
};

// When dropping, the caller's identity variables, including every SUDO_ one, are removed; HOME,
// USER and LOGNAME are then set for the target user. XDG_RUNTIME_DIR is added only when
// /run/user/<uid> exists and belongs to that user. The other XDG variables and MAIL are removed
// and not replaced.
std::vector<std::string> EnvironmentFor (const Drop& drop, const posix::PasswdEntry* user)
{
    std::vector<std::string> env;
    static const char* replaced[] = {
        "HOME=",           "USER=", "LOGNAME=", "XDG_RUNTIME_DIR=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=",
        "XDG_CACHE_HOME=", "MAIL=", "SUDO_"};
    for (char** e = environ; e && *e; ++e)
    {
        std::string var (*e);
        bool skip = false;
        if (drop.active)
            for (auto* prefix : replaced)
                skip = skip || var.rfind (prefix, 0) == 0;
        if (!skip)
            env.push_back (var);
    }
    if (drop.active && user != nullptr)
    {
        env.push_back ("HOME=" + user->home);
        env.push_back ("USER=" + user->name);
        env.push_back ("LOGNAME=" + user->name);
        const auto runtime = "/run/user/" + std::to_string (user->uid);
        struct stat st
        {
        };
        if (::stat (runtime.c_str(), &st) == 0 && st.st_uid == user->uid)
            env.push_back ("XDG_RUNTIME_DIR=" + runtime);
    }
    return env;
}

void Report (int fd, int kind, long value)
{
    // Two longs fit within PIPE_BUF, so each message arrives in one piece even when the go-between
    // and the grandchild both write. write is async-signal-safe, so this may run after fork.
    long msg[2] = {kind, value};
    (void) !::write (fd, msg, sizeof msg);
}

// Example: "PATH=/x" removes every "PATH=" entry and appends "PATH=/x". Settings without '=' or
// starting with '=' are skipped, and "NAME=" sets an empty value.
void SetVariables (std::vector<std::string>& env, const std::vector<std::string>& settings)
{
    for (const auto& setting : settings)
    {
        const auto eq = setting.find ('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const auto prefix = setting.substr (0, eq + 1);
        env.erase (
            std::remove_if (env.begin(), env.end(), [&] (const std::string& v) { return v.rfind (prefix, 0) == 0; }),
            env.end());
        env.push_back (setting);
    }
}

// Message kinds on the report pipe.
constexpr long kReportPid = 1, kReportError = 2, kReportExit = 3;

// gateFd >= 0: the program waits there (one byte or the end) before it runs its file.
[[noreturn]] void RunGrandchild (int reportFd, int gateFd, const Drop& drop, const char* cwd, const char* program,
                                 char* const* argv, char* const* envp)
{
    // The mask and ignored dispositions would otherwise survive execve, so the program starts with
    // every signal deliverable and at its default action.
    sigset_t none;
    ::sigemptyset (&none);
    ::sigprocmask (SIG_SETMASK, &none, nullptr);
    struct sigaction dfl
    {
    };
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction (sig, &dfl, nullptr);

    // Groups and gid are changed before the uid, because once setresuid drops root the process can
    // no longer change them.
    if (drop.active &&
        (::setgroups (drop.groups.size(), drop.groups.data()) != 0 || ::setresgid (drop.gid, drop.gid, drop.gid) != 0 ||
         ::setresuid (drop.uid, drop.uid, drop.uid) != 0))
    {
        Report (reportFd, kReportError, errno);
        ::_exit (127);
    }
    if (cwd != nullptr && ::chdir (cwd) != 0)
    {
        Report (reportFd, kReportError, errno);
        ::_exit (127);
    }
    // The program outlives us: holding our terminal or pipes would keep a caller's pipe open
    // (and its reader waiting) until the program ends. It reads and writes /dev/null; its
    // logs are files.
    const int devNull = ::open ("/dev/null", O_RDWR);
    if (devNull >= 0)
    {
        for (int fd = 0; fd <= 2; ++fd)
            if (devNull != fd)
                ::dup2 (devNull, fd);
        if (devNull > 2)
            ::close (devNull);
    }
    // Nothing of ours reaches the program; the report pipe closes on exec.
#ifdef SYS_close_range
    if (::syscall (SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
    {
        // Marking descriptors close-on-exec, instead of closing them, keeps the gate and report
        // pipes usable up to execve. Without close_range, every descriptor below the soft limit
        // (at most 65536) is marked one by one.
        rlimit rl{};
        int maxFd = ::getrlimit (RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur < 65536 ? (int) rl.rlim_cur : 65536;
        for (int fd = 3; fd < maxFd; ++fd)
            ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }
    if (gateFd >= 0)
    {
        char go = 0;
        // The wait ends on the parent's byte or on end of file, which comes once the parent closes
        // its end; the parent runs beforeExec before either.
        while (::read (gateFd, &go, 1) < 0 && errno == EINTR)
        {
        }
    }
    ::execve (program, argv, envp);
    // This is reached only when execve fails. The parent then records the errno, so started ends
    // up false.
    Report (reportFd, kReportError, errno);
    ::_exit (127);
}
} // namespace

std::vector<std::string> DisplayVariables (const std::vector<std::string>& environment)
{
    std::vector<std::string> found;
    bool display = false;
    // Example: {"XAUTHORITY=/a", "DISPLAY=:0"} gives {"DISPLAY=:0", "XAUTHORITY=/a"};
    // {"XAUTHORITY=/a"} alone gives nothing. Entries with an empty value such as "DISPLAY=" are
    // skipped, and only the first match of each name is taken.
    for (const std::string name : {"DISPLAY=", "XAUTHORITY=", "WAYLAND_DISPLAY="})
    {
        for (const auto& entry : environment)
        {
            if (entry.size() == name.size() || entry.rfind (name, 0) != 0)
                continue;
            found.push_back (entry);
            display = display || name != "XAUTHORITY=";
            break;
        }
    }
    if (!display)
        found.clear();
    return found;
}

std::vector<std::string> DisplayVariables()
{
    std::vector<std::string> environment;
    for (char** e = environ; e && *e; ++e)
        environment.emplace_back (*e);
    return DisplayVariables (environment);
}

SpawnResult SpawnDetached (const std::vector<std::string>& args, const SpawnOptions& options)
{
    SpawnResult result;
    if (args.empty() || args[0].empty())
    {
        result.error = EINVAL;
        return result;
    }
    const auto program = ResolveProgram (args[0]);
    if (program.empty() || !IsExecutableFile (program))
    {
        // ENOENT when PATH has no such program, EACCES when the path is not an executable regular
        // file.
        result.error = program.empty() ? ENOENT : EACCES;
        return result;
    }

    Drop drop;
    std::optional<posix::PasswdEntry> user;
    // Only root can switch users, so for any other caller the program runs as the caller.
    if (options.asSessionUser && ::geteuid() == 0)
    {
        auto& sessions = GetSessions();
        const auto session =
            options.targetSession != kNoSession ? options.targetSession : sessions.ActiveConsoleSession();
        auto account = sessions.UserOfSession (session);
        if (!account)
        {
            result.error = ESRCH; // nobody at the console to run it for
            return result;
        }
        // When the session user is root, nothing is dropped and the program stays root.
        if (account->uid != 0)
        {
            user = posix::LookupUser (account->uid);
            if (!user)
            {
                result.error = ESRCH;
                return result;
            }
            drop.active = true;
            drop.uid = (uid_t) user->uid;
            drop.gid = (gid_t) user->gid;
            int count = 64;
            drop.groups.resize ((std::size_t) count);
            // getgrouplist fails when the buffer is too small and puts the needed size in count.
            // Example: a user in 80 groups fails the first call with count 80, and after the
            // resize the next call succeeds.
            while (::getgrouplist (user->name.c_str(), drop.gid, drop.groups.data(), &count) < 0 &&
                   count > (int) drop.groups.size())
                drop.groups.resize ((std::size_t) count);
            drop.groups.resize ((std::size_t) std::max (count, 0));
        }
    }

    // Every string and pointer array is built before fork, because only async-signal-safe calls
    // may run in the child.
    std::vector<std::string> env = EnvironmentFor (drop, user ? &*user : nullptr);
    SetVariables (env, options.setEnvironment);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back (const_cast<char*> (e.c_str()));
    envp.push_back (nullptr);
    const char* cwd = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();

    int report[2];
    // With close-on-exec, the grandchild's copy closes when execve succeeds. The parent's read
    // then reaches end of file once the go-between has exited as well.
    if (::pipe2 (report, O_CLOEXEC) != 0)
    {
        result.error = errno;
        return result;
    }
    int gate[2] = {-1, -1};
    // The gate exists only with beforeExec, so without it the grandchild runs its file at once.
    if (options.beforeExec && ::pipe2 (gate, O_CLOEXEC) != 0)
    {
        result.error = errno;
        ::close (report[0]);
        ::close (report[1]);
        return result;
    }
    const bool waitForExit = options.waitForExitMs >= 0;
    pid_t child = ::fork();
    if (child < 0)
    {
        result.error = errno;
        for (int fd : {report[0], report[1], gate[0], gate[1]})
            if (fd >= 0)
                ::close (fd);
        return result;
    }
    if (child == 0)
    {
        ::close (report[0]);
        if (gate[1] >= 0)
            ::close (gate[1]);
        ::setsid();
        // The second fork leaves a grandchild that is not a session leader and whose parent exits,
        // so it is not the caller's child to reap.
        pid_t grandchild = ::fork();
        if (grandchild < 0)
        {
            Report (report[1], kReportError, errno);
            ::_exit (1);
        }
        if (grandchild == 0)
            RunGrandchild (report[1], gate[0], drop, cwd, program.c_str(), argv.data(), envp.data());
        Report (report[1], kReportPid, grandchild);
        if (waitForExit)
        {
            int status = 0;
            while (::waitpid (grandchild, &status, 0) < 0 && errno == EINTR)
            {
            }
            // A program killed by a signal reports -1.
            Report (report[1], kReportExit, WIFEXITED (status) ? WEXITSTATUS (status) : -1);
        }
        ::_exit (0);
    }

    ::close (report[1]);
    if (gate[0] >= 0)
        ::close (gate[0]);
    // This writes the go byte and closes the gate once; later calls do nothing. It runs after
    // beforeExec, and again after the loop so the grandchild never waits for ever when the loop
    // ends early.
    auto openGate = [&gate]
    {
        if (gate[1] < 0)
            return;
        const char go = 1;
        (void) !::write (gate[1], &go, 1);
        ::close (gate[1]);
        gate[1] = -1;
    };
    // The deadline matters only when waiting for the exit; it counts from before the pid arrives.
    const auto deadline = posix::NowMs() + (waitForExit ? options.waitForExitMs : 0);
    long msg[2];
    for (;;)
    {
        if (waitForExit && result.pid != 0)
        {
            pollfd pfd{report[0], POLLIN, 0};
            const auto left = deadline - posix::NowMs();
            // Example: with waitForExitMs 500 and the program still running after 500 ms, timedOut
            // is set and exitCode stays -1, while the program itself keeps running.
            if (left <= 0 || ::poll (&pfd, 1, (int) left) == 0)
            {
                result.timedOut = true;
                ::kill (child, SIGKILL); // the waiting go-between, not the program
                break;
            }
        }
        ssize_t n = ::read (report[0], msg, sizeof msg);
        if (n < 0 && errno == EINTR)
            continue;
        // A short read or end of file ends the loop; end of file comes once every write end is
        // closed.
        if (n != (ssize_t) sizeof msg)
            break;
        if (msg[0] == kReportPid)
        {
            result.pid = (ProcessId) msg[1];
            if (options.beforeExec)
                options.beforeExec (result.pid);
            openGate();
        }
        else if (msg[0] == kReportExit)
            result.exitCode = (int) msg[1];
        else
            result.error = (int) msg[1];
    }
    openGate();
    ::close (report[0]);
    int status = 0;
    // This reaps the go-between, which exits right after its reports or was killed above.
    while (::waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // An exec failure reported after the pid leaves pid set but started false.
    result.started = result.pid != 0 && result.error == 0;
    return result;
}
} // namespace zov::platform
