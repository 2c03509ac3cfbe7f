// The client side of our user-mode service: registration file, socket, program folder.
#include "ServiceControl.h"

#include "AtomicFile.h"
#include "Folders.h"
#include "PosixUtil.h"
#include "Spawn.h"
#include "WaitRule.h"

#include <cstdio>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Passed to posix_spawnp, so the child gets this process's environment unchanged.
extern char** environ;

namespace zov::platform
{
namespace
{
using namespace servicewire;

// Only names of 1 to 64 ASCII letters, digits, '-' and '_' pass, so a name can never put '/' or
// ".." into the registration or socket path built from it.
bool ValidServiceName (const std::string& name)
{
    if (name.empty() || name.size() > 64)
        return false;
    for (unsigned char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

// Strips spaces, tabs and carriage returns at both ends; an all-blank string gives empty. Example:
// " 3\r" gives "3".
std::string Trim (const std::string& s)
{
    auto b = s.find_first_not_of (" \t\r");
    if (b == std::string::npos)
        return {};
    return s.substr (b, s.find_last_not_of (" \t\r") - b + 1);
}

// Runs a program (looked up in PATH) with its output discarded and waits for it, at most
// timeoutMs; true when it exited with 0.
bool RunQuietly (const std::vector<std::string>& args, int timeoutMs)
{
    ExpectMayWait (__func__);
    // argv points into the strings of args, which outlive the spawn; the closing nullptr ends the
    // list as exec requires.
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    // The child reads /dev/null as its standard input and writes its standard output and standard
    // error there, so systemctl's messages never reach our own streams.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0]; a nonzero rc means no child exists, so there is
    // nothing to wait for.
    const int rc = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
        return false;
    const auto deadline = posix::NowMs() + timeoutMs;
    int status = 0;
    for (;;)
    {
        // Polling with WNOHANG every 10 ms lets the deadline be checked between polls; with a
        // timeout of 10000 ms that is up to about 1000 polls.
        const pid_t done = ::waitpid (pid, &status, WNOHANG);
        // A child killed by a signal or exiting with a nonzero status counts as failure.
        if (done == pid)
            return WIFEXITED (status) && WEXITSTATUS (status) == 0;
        // An interrupted wait is retried; any other wait error gives up.
        if (done < 0 && errno != EINTR)
            return false;
        // A child still running at the deadline is killed and then reaped, so it does not linger
        // as a zombie.
        if (posix::NowMs() >= deadline)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            return false;
        }
        ::usleep (10000);
    }
}

// A unit name as install-user-service writes it: letters, digits, '-', '_', '.', ending ".service".
bool ValidUnitName (const std::string& unit)
{
    // Example: "wv.service" passes; ".service" alone fails the length test; "-x.service" fails the
    // last test, since systemctl would read a leading '-' as an option.
    const std::string suffix = ".service";
    if (unit.size() <= suffix.size() || unit.size() > 128 ||
        unit.compare (unit.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (unsigned char c : unit)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.'))
            return false;
    return unit[0] != '-';
}

// Every systemctl run is allowed at most 10 s.
constexpr int kSystemctlTimeoutMs = 10000;

// The autostart entry's lines with the enabled state set: both keys desktops read for it.
std::string WithAutostartEnabled (const std::string& entry, bool enabled)
{
    // Walks the entry line by line, tracking whether it is inside [Desktop Entry]. Existing
    // X-GNOME-Autostart-enabled and Hidden keys there are dropped, and the new keys are inserted
    // once, before the next section header or at the end. Example: "[Desktop
    // Entry]\nHidden=true\n[X]" with enabled gives "[Desktop
    // Entry]\nX-GNOME-Autostart-enabled=true\n[X]\n".
    std::istringstream in (entry);
    std::string out;
    bool inMain = false, written = false;
    // Hidden is written only when disabling, so enabling also removes a Hidden key left over from
    // an earlier disable.
    auto addKeys = [&]
    {
        out += std::string ("X-GNOME-Autostart-enabled=") + (enabled ? "true" : "false") + "\n";
        if (!enabled)
            out += "Hidden=true\n";
        written = true;
    };
    for (std::string line; std::getline (in, line);)
    {
        // Without '=', find gives npos and the key is the whole trimmed line; headers are sorted
        // out by the next test first.
        const auto key = Trim (line.substr (0, line.find ('=')));
        if (!line.empty() && line[0] == '[')
        {
            // written keeps a second [Desktop Entry] section from getting the keys again, although
            // its old keys are still dropped.
            if (inMain && !written)
                addKeys();
            inMain = Trim (line) == "[Desktop Entry]";
        }
        else if (inMain && line.find ('=') != std::string::npos &&
                 (key == "X-GNOME-Autostart-enabled" || key == "Hidden"))
            continue;
        // Every kept line gets "\n", so an entry without a final newline gains one.
        out += line + "\n";
    }
    // Covers an entry whose main section is last; an entry with no [Desktop Entry] section gets no
    // keys at all.
    if (inMain && !written)
        addKeys();
    return out;
}

// Keeps no state beyond the locations: each call reads the registration file again and opens a new
// connection, so changes on disk take effect at the next call.
class SocketServiceControl final : public ServiceControl
{
public:
    explicit SocketServiceControl (ServiceLocations w)
        : where (std::move (w))
    {
    }

    bool IsInstalled (const std::string& name) override { return ReadRegistration (name).has_value(); }

    // Not installed reads as Unknown, while installed but unreachable reads as Stopped.
    State QueryState (const std::string& name) override
    {
        if (!IsInstalled (name))
            return State::Unknown;
        Reply reply;
        if (!Exchange (name, Op::QueryStatus, 0, reply))
            return State::Stopped; // nobody listens: the service is not running
        return static_cast<State> (reply.state);
    }

    // Steps in order: refuse a disabled service, refuse one already running, hand over the
    // display, try the user unit, and otherwise spawn the program. Example:
    // "StartType=3\nUnit=wv.service" runs "systemctl --user start --no-block wv.service"; if that
    // fails, it spawns "<programFolder>/WvService".
    bool Start (const std::string& name) override
    {
        auto reg = ReadRegistration (name);
        // A missing or unknown StartType counts as Demand, so only an explicit "4" blocks a start.
        if (!reg || StartTypeOf (*reg) == ServiceStartType::Disabled)
            return false;
        Reply reply;
        // A failed exchange means nobody is listening, which counts as stopped, and the start goes
        // ahead.
        if (Exchange (name, Op::QueryStatus, 0, reply) && reply.state != (std::uint32_t) State::Stopped)
            return false; // already running (or on its way)
        // A user unit is started by the user's service manager (which then also stops it with
        // the session); without a reachable manager the program is started directly.
        const auto unit = ValueOf (*reg, "Unit");
        // Done before the unit starts, so a service launched by the manager finds the caller's
        // display variables in its environment.
        HandDisplayToManager (*reg);
        // --no-block makes systemctl return once the job is queued, so true means the request was
        // accepted, not that the service is up.
        if (ValidUnitName (unit) &&
            RunQuietly ({"systemctl", "--user", "start", "--no-block", unit}, kSystemctlTimeoutMs))
            return true;
        // An empty or missing Program falls back to "WvService".
        std::string program = ValueOf (*reg, "Program");
        if (program.empty())
            program = "WvService";
        if (program.find ('/') != std::string::npos || program == "." || program == "..")
            return false; // only programs of our own program folder are started
        SpawnOptions options;
        options.workingFolder = where.programFolder;
        // The result is whether the spawn started, not whether the service came up.
        return SpawnDetached ({JoinPath (where.programFolder, program)}, options).started;
    }

    // Rewrites the registration, keeping every other line: the first StartType line is replaced,
    // later ones are dropped, and one is appended when none exists. Example:
    // "Unit=a.service\nStartType=3\nStartType=2" set to Disabled gives
    // "Unit=a.service\nStartType=4\n".
    bool SetStartType (const std::string& name, ServiceStartType type) override
    {
        auto reg = ReadRegistration (name);
        if (!reg)
            return false;
        std::istringstream in (*reg);
        std::string line;
        std::string out;
        bool written = false;
        while (std::getline (in, line))
        {
            // A bare "StartType" line without '=' fails the second test and is kept as it stands.
            if (Trim (line.substr (0, line.find ('='))) == "StartType" && line.find ('=') != std::string::npos)
            {
                if (written)
                    continue;
                line = "StartType=" + std::to_string ((std::uint32_t) type);
                written = true;
            }
            out += line + "\n";
        }
        if (!written)
            out += "StartType=" + std::to_string ((std::uint32_t) type) + "\n";
        // The file is replaced through ReplaceFileAtomically with mode 0600, so readers see either
        // the old text or the new text.
        if (!WriteAtomically (RegistrationPath (name), out))
            return false;
        // Automatic and disabled also decide whether the user unit starts with the session.
        const auto unit = ValueOf (*reg, "Unit");
        // The result of systemctl enable or disable is ignored; the return value comes from the
        // autostart step.
        if (ValidUnitName (unit) && (type == ServiceStartType::Automatic || type == ServiceStartType::Disabled))
            RunQuietly ({"systemctl", "--user", type == ServiceStartType::Automatic ? "enable" : "disable", unit},
                        kSystemctlTimeoutMs);
        // So does the autostart entry, where the user has no service manager.
        if (type == ServiceStartType::Automatic || type == ServiceStartType::Disabled)
            return SetAutostartEnabled (type == ServiceStartType::Automatic);
        // Demand changes neither the unit nor the autostart entry.
        return true;
    }

    bool SendControl (const std::string& name, std::uint32_t code) override
    {
        // Out-of-range codes are refused before any file is read, as on Windows.
        if (code < 128 || code > 255)
            return false;
        auto reg = ReadRegistration (name);
        if (!reg)
            return false;
        // The background program is to start on our desktop: a service started by the user's
        // manager before the desktop told the manager of it learns it there.
        if (code == kLaunchBackground)
            HandDisplayToManager (*reg);
        Reply reply;
        // True only when the exchange succeeded and the service answered Result::Ok.
        return Exchange (name, Op::Control, code, reply) && reply.result == (std::uint32_t) Result::Ok;
    }

private:
    // Fixed at construction; every path built by this class derives from it.
    ServiceLocations where;

    // Acts only when the registration names a valid unit and DisplayVariables yields any entries;
    // those entries become arguments of "systemctl --user set-environment". A failure here is
    // ignored.
    void HandDisplayToManager (const std::string& registration) const
    {
        if (!ValidUnitName (ValueOf (registration, "Unit")))
            return;
        auto variables = DisplayVariables();
        if (variables.empty())
            return;
        std::vector<std::string> args{"systemctl", "--user", "set-environment"};
        args.insert (args.end(), variables.begin(), variables.end());
        RunQuietly (args, kSystemctlTimeoutMs);
    }

    // False only when an entry is there and cannot be rewritten.
    bool SetAutostartEnabled (bool enabled) const
    {
        // No autostart folder, or anything but a regular file at the entry's path (lstat does not
        // follow links), means there is nothing to change, and that counts as success.
        if (where.autostartFolder.empty())
            return true;
        const auto path = JoinPath (where.autostartFolder, "wvpkservice.desktop");
        struct stat st
        {
        };
        if (::lstat (path.c_str(), &st) != 0 || !S_ISREG (st.st_mode))
            return true;
        // posix::ReadWholeFile is called with a limit of 64 * 1024; a failed read gives false.
        const auto entry = posix::ReadWholeFile (path, 64 * 1024);
        if (!entry)
            return false;
        const auto updated = WithAutostartEnabled (*entry, enabled);
        // Unchanged text is not written back, so an entry already in the wanted state keeps its
        // file untouched.
        return updated == *entry || WriteAtomically (path, updated);
    }

    std::string RegistrationPath (const std::string& name) const
    {
        return JoinPath (where.registrationFolder, name + ".service");
    }

    // Gives nullopt for an invalid name, an empty registration folder, or anything but a regular
    // file at the path; a link there is not followed.
    std::optional<std::string> ReadRegistration (const std::string& name) const
    {
        if (!ValidServiceName (name) || where.registrationFolder.empty())
            return std::nullopt;
        struct stat st
        {
        };
        const auto path = RegistrationPath (name);
        if (::lstat (path.c_str(), &st) != 0 || !S_ISREG (st.st_mode))
            return std::nullopt;
        return posix::ReadWholeFile (path, 64 * 1024);
    }

    // Returns the trimmed value of the first line whose trimmed key matches. Example: " Program =
    // WvService \r" gives "WvService". A missing key gives empty, which callers treat as the
    // default or as invalid.
    static std::string ValueOf (const std::string& text, const std::string& key)
    {
        std::istringstream in (text);
        std::string line;
        while (std::getline (in, line))
        {
            auto eq = line.find ('=');
            if (eq != std::string::npos && Trim (line.substr (0, eq)) == key)
                return Trim (line.substr (eq + 1));
        }
        return {};
    }

    // Example: "StartType=2" gives Automatic and "4" gives Disabled; "3", any other text or a
    // missing key gives Demand.
    static ServiceStartType StartTypeOf (const std::string& text)
    {
        auto v = ValueOf (text, "StartType");
        if (v == "4")
            return ServiceStartType::Disabled;
        if (v == "2")
            return ServiceStartType::Automatic;
        return ServiceStartType::Demand;
    }

    // The error text is discarded; callers only learn success or failure.
    static bool WriteAtomically (const std::string& path, const std::string& text)
    {
        std::string error;
        return ReplaceFileAtomically (path, text.data(), text.size(), error, 0600);
    }

    // One request and one reply per connection. Returns true only when the connect, the peer
    // check, the full send and the full receive all succeed and the reply carries kMagic; on
    // failure, reply may be partly filled.
    bool Exchange (const std::string& name, Op op, std::uint32_t code, Reply& reply) const
    {
        sockaddr_un addr{};
        const auto path = JoinPath (where.runtimeFolder, SocketFileName (name));
        // An empty runtime folder, or a path that posix::MakeAddress refuses, fails without
        // touching any socket.
        if (where.runtimeFolder.empty() || !posix::MakeAddress (path, addr))
            return false;
        int s = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        posix::SetTimeouts (s, 5000);
        bool ok = ::connect (s, reinterpret_cast<sockaddr*> (&addr), sizeof addr) == 0;
        if (ok)
        {
            // Only our own user's (or root's) service is believed.
            bool credOk = false;
            const auto uid = posix::PeerUid (s, credOk);
            // Without readable peer credentials, or with a peer that is neither this user nor
            // root, nothing is sent.
            ok = credOk && (uid == (std::uint32_t)::geteuid() || uid == 0);
        }
        Request request;
        request.op = (std::uint32_t) op;
        request.code = code;
        // The && chain skips sending after a failed connect or peer check, and skips receiving
        // after a failed send; the socket is closed on every path.
        ok = ok && posix::SendAll (s, &request, sizeof request) && posix::ReceiveAll (s, &reply, sizeof reply);
        ::close (s);
        return ok && reply.magic == kMagic;
    }
};
} // namespace

std::unique_ptr<ServiceControl> MakeSocketServiceControl (ServiceLocations where)
{
    return std::make_unique<SocketServiceControl> (std::move (where));
}

// Both the runtime folder and the own config folder are needed. For a config folder C,
// registrations live in C/Sarvik/Services and the autostart entry in C/autostart; the program
// folder is taken as given.
std::optional<ServiceLocations> DefaultServiceLocations()
{
    auto runtime = RuntimeFolder();
    auto config = OwnConfigFolder();
    if (!runtime || !config)
        return std::nullopt;
    return ServiceLocations{*runtime, JoinPath (JoinPath (*config, "Sarvik"), "Services"), ProgramFolder(),
                            JoinPath (*config, "autostart")};
}

namespace
{
// Locations are found on every call, as the user's folders may appear later.
class DeferredServiceControl final : public ServiceControl
{
public:
    // Each forwarding method returns its fallback (false or Unknown) when the user's folders
    // cannot be found.
    bool IsInstalled (const std::string& n) override
    {
        return With ([&] (ServiceControl& c) { return c.IsInstalled (n); }, false);
    }
    State QueryState (const std::string& n) override
    {
        return With ([&] (ServiceControl& c) { return c.QueryState (n); }, State::Unknown);
    }
    bool Start (const std::string& n) override
    {
        return With ([&] (ServiceControl& c) { return c.Start (n); }, false);
    }
    bool SetStartType (const std::string& n, ServiceStartType t) override
    {
        return With ([&] (ServiceControl& c) { return c.SetStartType (n, t); }, false);
    }
    bool SendControl (const std::string& n, std::uint32_t code) override
    {
        return With ([&] (ServiceControl& c) { return c.SendControl (n, code); }, false);
    }

private:
    template <typename F, typename R>
    static R With (F f, R fallback)
    {
        // Looked up again on every call; the SocketServiceControl is built on the stack and
        // discarded afterwards.
        auto where = DefaultServiceLocations();
        if (!where)
            return fallback;
        SocketServiceControl control (*where);
        return f (control);
    }
};
} // namespace

// The system's control on Linux is the deferred one, so folders that appear after startup are
// still found.
std::unique_ptr<ServiceControl> MakeSystemServiceControl()
{
    return std::make_unique<DeferredServiceControl>();
}
} // namespace zov::platform
