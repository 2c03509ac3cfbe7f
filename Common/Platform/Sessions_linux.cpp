/*
 * Answers which login session a process belongs to and which user owns a session, and whether a
 * session shows a desktop. It uses systemd-logind when it is built in and running; otherwise the
 * effective uid is the only session. MakeSystemSessions picks the backend each time it is called,
 * by asking LogindRuns. Logind session names such as "12" or "c3" are packed into 32-bit ids, with
 * the top bit marking the "c" prefix, and turned back into names for each logind query.
 * IsSessionDesktopReady and SessionChangeMonitor follow the same split: with logind they use its
 * session state and a login monitor descriptor; without it they use the display environment
 * variables and have no descriptor (-1).
 */
#include "Sessions.h"

#include "PosixUtil.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#if QZ_HAVE_SD_LOGIN
#include <systemd/sd-daemon.h>
#include <systemd/sd-login.h>
#endif

namespace zov::platform
{
namespace
{
// Empty when the passwd database has no entry for the uid; otherwise name, uid and home come from
// that entry.
std::optional<UserAccount> AccountOf (std::uint32_t uid)
{
    auto pw = posix::LookupUser (uid);
    if (!pw)
        return std::nullopt;
    return UserAccount{pw->name, pw->uid, pw->home};
}

// Without logind every user is one session, numbered by uid; the caller's is at the console.
class OwnUserSessions final : public Sessions
{
public:
    // Without logind, the caller's effective uid stands as the number of the only session.
    SessionId ActiveConsoleSession() const override { return (SessionId)::geteuid(); }

    SessionId SessionOfProcess (ProcessId pid) const override
    {
        struct stat st
        {
        };
        // The owner of /proc/<pid> is the process's uid, and that uid is the session number; when
        // stat fails, for instance because the process is gone, the result is kNoSession.
        if (::stat (("/proc/" + std::to_string (pid)).c_str(), &st) != 0)
            return kNoSession;
        return (SessionId) st.st_uid;
    }

    std::optional<UserAccount> UserOfSession (SessionId session) const override
    {
        if (session == kNoSession)
            return std::nullopt;
        // Session numbers are uids here, so the account is looked up by the number itself.
        return AccountOf (session);
    }

    // Only one id is ever listed, the caller's own.
    std::vector<SessionId> List() const override { return {ActiveConsoleSession()}; }
};

#if QZ_HAVE_SD_LOGIN
// logind names sessions "12" or "c3" (greeter-like); both map onto 32-bit ids and back.
SessionId IdFromName (const char* name)
{
    // A null or empty name has no id.
    if (name == nullptr || *name == '\0')
        return kNoSession;
    std::string s (name);
    // Example: "c3" sets prefixed and leaves s = "3"; "12" stays as it is.
    bool prefixed = s[0] == 'c';
    if (prefixed)
        s = s.substr (1);
    // Nine digits at most keeps the value under 10^9, below 2^31, so it never reaches the top bit
    // used for the prefix; signs, spaces and a bare "c" are refused.
    if (s.empty() || s.size() > 9 || s.find_first_not_of ("0123456789") != std::string::npos)
        return kNoSession;
    auto n = (SessionId) std::strtoul (s.c_str(), nullptr, 10);
    // Example: "c3" gives 0x80000003 and "12" gives 12.
    return prefixed ? (n | 0x80000000u) : n;
}

std::string NameFromId (SessionId id)
{
    // This is the reverse of IdFromName: 0x80000003 gives "c3" and 12 gives "12".
    if (id & 0x80000000u)
        return "c" + std::to_string (id & 0x7FFFFFFFu);
    return std::to_string (id);
}

class LogindSessions final : public Sessions
{
public:
    SessionId ActiveConsoleSession() const override
    {
        char* session = nullptr;
        // seat0 is the seat asked for; libsystemd allocates the name string, so it is released
        // with free after parsing.
        if (sd_seat_get_active ("seat0", &session, nullptr) < 0 || session == nullptr)
            return kNoSession;
        auto id = IdFromName (session);
        std::free (session);
        return id;
    }

    SessionId SessionOfProcess (ProcessId pid) const override
    {
        char* session = nullptr;
        if (sd_pid_get_session ((pid_t) pid, &session) < 0 || session == nullptr)
        {
            // Programs started by the user's service manager run outside any session scope:
            // they belong to the session their user shows on the display.
            uid_t uid = 0;
            session = nullptr;
            // The fallback goes from the process's owner uid to the session that logind shows on
            // that user's display; if either step fails, the process has no session.
            if (sd_pid_get_owner_uid ((pid_t) pid, &uid) < 0 || sd_uid_get_display (uid, &session) < 0 ||
                session == nullptr)
                return kNoSession;
        }
        auto id = IdFromName (session);
        std::free (session);
        return id;
    }

    std::optional<UserAccount> UserOfSession (SessionId session) const override
    {
        if (session == kNoSession)
            return std::nullopt;
        uid_t uid = 0;
        // Logind keys sessions by name, so the packed id is turned back into its string first.
        if (sd_session_get_uid (NameFromId (session).c_str(), &uid) < 0)
            return std::nullopt;
        return AccountOf ((std::uint32_t) uid);
    }

    std::vector<SessionId> List() const override
    {
        std::vector<SessionId> ids;
        char** names = nullptr;
        // n is the number of names, or negative on failure, in which case the loop does not run.
        // Each name and the array are freed, and names that do not parse are left out of the list.
        int n = sd_get_sessions (&names);
        for (int i = 0; i < n; ++i)
        {
            auto id = IdFromName (names[i]);
            if (id != kNoSession)
                ids.push_back (id);
            std::free (names[i]);
        }
        std::free (names);
        return ids;
    }
};

bool LogindRuns()
{
    // Both must hold: systemd booted the system, and the logind seats folder exists.
    return sd_booted() > 0 && ::access ("/run/systemd/seats", F_OK) == 0;
}
#endif
} // namespace

bool IsSessionDesktopReady (SessionId session)
{
    if (session == kNoSession)
        return false;
#if QZ_HAVE_SD_LOGIN
    if (LogindRuns())
    {
        const auto name = NameFromId (session);
        char* type = nullptr;
        char* state = nullptr;
        // A session is ready only when its type is x11 or wayland and its state is "active". If
        // either query fails, the chain stops early and ready stays false.
        bool ready = sd_session_get_type (name.c_str(), &type) >= 0 &&
                     sd_session_get_state (name.c_str(), &state) >= 0 && type != nullptr && state != nullptr &&
                     (std::string (type) == "x11" || std::string (type) == "wayland") &&
                     std::string (state) == "active";
        // free accepts null, so these calls are fine when a query left a string unset.
        std::free (type);
        std::free (state);
        return ready;
    }
#endif
    // Without logind, only the caller's own uid session can be ready, and only when DISPLAY or
    // WAYLAND_DISPLAY is set and not empty.
    const char* display = std::getenv ("DISPLAY");
    const char* wayland = std::getenv ("WAYLAND_DISPLAY");
    return session == (SessionId)::geteuid() && ((display && *display) || (wayland && *wayland));
}

SessionChangeMonitor::SessionChangeMonitor()
{
#if QZ_HAVE_SD_LOGIN
    sd_login_monitor* m = nullptr;
    // monitor stays null when logind is absent or the monitor cannot be made, so Fd then gives -1
    // and Flush does nothing.
    if (LogindRuns() && sd_login_monitor_new ("session", &m) >= 0)
        monitor = m;
#endif
}

SessionChangeMonitor::~SessionChangeMonitor()
{
#if QZ_HAVE_SD_LOGIN
    if (monitor != nullptr)
        sd_login_monitor_unref (static_cast<sd_login_monitor*> (monitor));
#endif
}

int SessionChangeMonitor::Fd() const
{
#if QZ_HAVE_SD_LOGIN
    // The caller polls this descriptor. Once it signals, Flush must run to reset it before the
    // next wait.
    if (monitor != nullptr)
        return sd_login_monitor_get_fd (static_cast<sd_login_monitor*> (monitor));
#endif
    return -1;
}

void SessionChangeMonitor::Flush()
{
#if QZ_HAVE_SD_LOGIN
    if (monitor != nullptr)
        sd_login_monitor_flush (static_cast<sd_login_monitor*> (monitor));
#endif
}

bool SessionsUseLogind()
{
#if QZ_HAVE_SD_LOGIN
    return LogindRuns();
#else
    return false;
#endif
}

std::unique_ptr<Sessions> MakeLogindSessions()
{
#if QZ_HAVE_SD_LOGIN
    // Unlike MakeSystemSessions, this does not check that logind is running before returning the
    // logind backend.
    return std::make_unique<LogindSessions>();
#else
    return nullptr;
#endif
}

std::unique_ptr<Sessions> MakeSystemSessions()
{
#if QZ_HAVE_SD_LOGIN
    if (LogindRuns())
        return std::make_unique<LogindSessions>();
#endif
    return std::make_unique<OwnUserSessions>();
}
} // namespace zov::platform
