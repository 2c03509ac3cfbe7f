/*
 * Finds the caller's and the console user's folders on Linux from XDG variables, HOME and the
 * passwd database, and creates folders whose type, owner and mode are checked through an open
 * descriptor. RuntimeFolder tries XDG_RUNTIME_DIR, then /run/user/<uid>, then a per-uid name in
 * the shared temporary folder, then the cache folder, and collects why each step failed.
 * ProgramFolder reads /proc/self/exe unless a test override is set; a mutex guards that override.
 * ListLocalUsers rebuilds getpwent entries as passwd text and hands it to ParsePasswd with UID_MIN
 * from /etc/login.defs.
 */
#include "Folders.h"

#include "PosixUtil.h"
#include "Sessions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::platform
{
namespace
{
// Guards programFolderOverride, because tests may set it while other threads call ProgramFolder.
std::mutex programFolderMutex;
// An empty value means there is no override and the real program folder is used.
std::string programFolderOverride;

std::string StripTrailingSlashes (std::string s)
{
    // Keeps a lone "/" so the root never becomes empty; "/home/ana//" becomes "/home/ana".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

bool IsOwnedDirectory (const std::string& path, uid_t uid)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a symlink to a folder fails S_ISDIR instead of being
    // accepted.
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == uid;
}

// Makes (or accepts) a folder that only its owner, the caller, can use.
std::optional<std::string> EnsurePrivateFolder (const std::string& path)
{
    // EEXIST is accepted because the folder may remain from an earlier run; whatever is there is
    // checked below.
    if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // O_NOFOLLOW makes a symlink at the path fail to open, and the checks below apply to the
    // folder actually opened, not to a name that could be swapped afterwards.
    int fd = ::open (path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    // A folder owned by another uid is refused and left untouched.
    bool ok = ::fstat (fd, &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::geteuid();
    // A folder of ours with group or other bits, e.g. 0755, is narrowed to 0700 through the
    // descriptor.
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod (fd, 0700) == 0;
    ::close (fd);
    if (!ok)
        return std::nullopt;
    return path;
}
} // namespace

namespace
{
// An XDG base folder of the caller: the variable when it holds an absolute path, else the
// default below HOME (else below the passwd entry's home).
std::optional<std::string> OwnBaseFolder (const char* variable, const char* belowHome)
{
    // A relative or empty value falls through to the HOME default, e.g. XDG_CONFIG_HOME unset and
    // HOME=/home/ana/ gives "/home/ana/.config".
    if (const char* xdg = std::getenv (variable); xdg != nullptr && xdg[0] == '/')
        return StripTrailingSlashes (xdg);
    if (const char* home = std::getenv ("HOME"); home != nullptr && home[0] == '/')
        return StripTrailingSlashes (home) + belowHome;
    // The passwd entry is used only when HOME is unset or relative.
    if (auto pw = posix::LookupUser ((std::uint32_t)::geteuid()); pw && !pw->home.empty() && pw->home[0] == '/')
        return StripTrailingSlashes (pw->home) + belowHome;
    return std::nullopt;
}
} // namespace

std::optional<std::string> OwnConfigFolder()
{
    return OwnBaseFolder ("XDG_CONFIG_HOME", "/.config");
}

std::optional<std::string> OwnStateFolder()
{
    return OwnBaseFolder ("XDG_STATE_HOME", "/.local/state");
}

std::optional<std::string> SessionUserConfigFolder()
{
    auto& sessions = GetSessions();
    const auto session = sessions.ActiveConsoleSession();
    if (session == kNoSession)
        return std::nullopt;
    const auto user = sessions.UserOfSession (session);
    if (!user)
        return std::nullopt;
    // For the caller, the caller's own environment such as XDG_CONFIG_HOME applies; for any other
    // user only the account's home is used.
    if (user->uid == (std::uint32_t)::geteuid())
        return OwnConfigFolder();
    // An empty home would otherwise give "/.config" below the root, so it is refused here.
    if (user->home.empty() || user->home[0] != '/')
        return std::nullopt;
    return ConfigFolderOfUser (*user);
}

std::string ConfigFolderOfUser (const UserAccount& user)
{
    // "/home/bo/" gives "/home/bo/.config".
    return StripTrailingSlashes (user.home) + "/.config";
}

namespace
{
// Why a folder that should have been our private one is not: "<path> (owned by uid N)".
std::string WhyNotOurs (const std::string& path)
{
    struct stat st
    {
    };
    // The lstat error text, e.g. when the name does not exist at all.
    if (::lstat (path.c_str(), &st) != 0)
        return path + " (" + std::strerror (errno) + ")";
    if (S_ISLNK (st.st_mode))
        return path + " (a link, owned by uid " + std::to_string (st.st_uid) + ")";
    if (!S_ISDIR (st.st_mode))
        return path + " (not a folder, owned by uid " + std::to_string (st.st_uid) + ")";
    if (st.st_uid != ::geteuid())
        return path + " (owned by uid " + std::to_string (st.st_uid) + ")";
    // A folder that is ours, so the mode check or the chmod failed; the EACCES text reports that.
    return path + " (" + std::strerror (EACCES) + ")";
}

// The folder shared by every user for temporary files; tests name one of their own.
std::string SharedTemporaryFolder()
{
    // Only an absolute value is used; anything else means "/tmp".
    if (const char* folder = std::getenv ("QZ_SHARED_TEMP_FOLDER"); folder != nullptr && folder[0] == '/')
        return StripTrailingSlashes (folder);
    return "/tmp";
}
} // namespace

std::optional<std::string> RuntimeFolder (std::string& problem)
{
    // Cleared first so a success leaves no stale text.
    problem.clear();
    const uid_t uid = ::geteuid();
    if (const char* xdg = std::getenv ("XDG_RUNTIME_DIR"); xdg != nullptr && xdg[0] == '/')
    {
        const auto base = StripTrailingSlashes (xdg);
        // The base must be a real folder owned by the caller before anything is created inside it.
        if (IsOwnedDirectory (base, uid))
            if (auto folder = EnsurePrivateFolder (base + "/sarvik"))
                return folder;
    }
    // The usual per-user runtime path, tried when the variable is unset or not usable.
    const std::string runUser = "/run/user/" + std::to_string (uid);
    if (IsOwnedDirectory (runUser, uid))
        if (auto folder = EnsurePrivateFolder (runUser + "/sarvik"))
            return folder;
    // Anyone may make this name first; when someone else did, the user's own cache folder holds
    // it instead (nothing is ever written into, or followed to, the other user's entry).
    const auto shared = SharedTemporaryFolder() + "/sarvik-" + std::to_string (uid);
    // EnsurePrivateFolder accepts the name only when it is a folder owned by the caller, so an
    // entry made first by another user is never used.
    if (auto folder = EnsurePrivateFolder (shared))
        return folder;
    // Set before the fallback and cleared only on success, so each failure leaves the whole chain
    // of reasons.
    problem = "cannot use the runtime folder " + WhyNotOurs (shared);
    const auto cache = OwnBaseFolder ("XDG_CACHE_HOME", "/.cache");
    if (!cache)
        return std::nullopt;
    // Only the cache folder itself is created, so its parent must already exist.
    if (::mkdir (cache->c_str(), 0700) != 0 && errno != EEXIST)
    {
        problem += ", nor " + WhyNotOurs (*cache);
        return std::nullopt;
    }
    const auto fallback = *cache + "/sarvik-runtime";
    // Checked after mkdir, so a cache path that is a symlink or belongs to another user stops the
    // fallback.
    if (!IsOwnedDirectory (*cache, uid))
    {
        problem += ", nor below " + WhyNotOurs (*cache);
        return std::nullopt;
    }
    if (auto folder = EnsurePrivateFolder (fallback))
    {
        problem.clear();
        return folder;
    }
    problem += ", nor " + WhyNotOurs (fallback);
    return std::nullopt;
}

std::optional<std::string> RuntimeFolder()
{
    std::string problem;
    return RuntimeFolder (problem);
}

std::string ProgramFolder()
{
    {
        std::lock_guard<std::mutex> lock (programFolderMutex);
        if (!programFolderOverride.empty())
            return programFolderOverride;
    }
    char buf[PATH_MAX + 1];
    // readlink adds no terminator, so the string is built from n bytes; on failure "." stands for
    // the current folder.
    ssize_t n = ::readlink ("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return ".";
    std::string exe (buf, (std::size_t) n);
    auto slash = exe.rfind ('/');
    // "/usr/lib/sarvik/agent" gives "/usr/lib/sarvik"; a program at "/agent" gives "/".
    return slash == 0 ? "/" : exe.substr (0, slash);
}

void SetProgramFolderForTesting (const std::string& folder)
{
    std::lock_guard<std::mutex> lock (programFolderMutex);
    // An empty folder stays empty after stripping and so restores the real lookup.
    programFolderOverride = StripTrailingSlashes (folder);
}

std::vector<UserAccount> ListLocalUsers()
{
    // 1000 is kept when login.defs is missing or has no UID_MIN line; when several lines match,
    // the last one wins.
    std::uint32_t uidMin = 1000;
    if (auto defs = posix::ReadWholeFile ("/etc/login.defs"))
    {
        std::istringstream in (*defs);
        std::string key;
        std::string value;
        std::string line;
        while (std::getline (in, line))
        {
            std::istringstream words (line);
            // Only the first two words count, so "UID_MIN   1000" matches and a "#UID_MIN" line
            // does not.
            if ((words >> key >> value) && key == "UID_MIN")
                uidMin = (std::uint32_t) std::strtoul (value.c_str(), nullptr, 10);
        }
    }

    // getpwent also sees accounts from other name services; it is not thread-safe.
    static std::mutex pwentMutex;
    // Held from setpwent to endpwent because the enumeration position is shared by the whole
    // process.
    std::lock_guard<std::mutex> lock (pwentMutex);
    std::string text;
    ::setpwent();
    while (passwd* pw = ::getpwent())
    {
        // Each entry becomes "name:x:uid:gid::home:" with empty comment and shell fields; a null
        // name or home becomes an empty field.
        text += std::string (pw->pw_name ? pw->pw_name : "") + ":x:" + std::to_string (pw->pw_uid) + ":" +
                std::to_string (pw->pw_gid) + "::" + (pw->pw_dir ? pw->pw_dir : "") + ":\n";
    }
    ::endpwent();
    return ParsePasswd (text, uidMin);
}

bool CreateSecuredDirectory (const std::string& rawPath, DirectoryAccess access)
{
    // "/var/lib/x/" gives parent "/var/lib" and last "x"; "/x" gives parent "/"; relative paths
    // are refused.
    const auto path = StripTrailingSlashes (rawPath);
    const auto slash = path.rfind ('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos)
        return false;
    const std::string parent = slash == 0 ? "/" : path.substr (0, slash);
    const std::string last = path.substr (slash + 1);
    if (last.empty() || last == "." || last == "..")
        return false;

    // The parent is opened once and the child is made and opened relative to it, so renaming the
    // parent path in between cannot redirect the work.
    int parentFd = ::open (parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    bool ok = false;
    // mkdirat fails on anything already present, a symlink included, so only a freshly made folder
    // goes on.
    if (::mkdirat (parentFd, last.c_str(), 0700) == 0)
    {
        int fd = ::openat (parentFd, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
        {
            struct stat st
            {
            };
            struct stat parentSt
            {
            };
            // fchmod sets exactly 0700 whatever the umask left.
            ok = ::fstat (fd, &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::geteuid() && ::fchmod (fd, 0700) == 0;
            // Root making a user's data folder hands it to the owner of the folder it lies in.
            if (ok && access == DirectoryAccess::Protected && ::geteuid() == 0 && ::fstat (parentFd, &parentSt) == 0 &&
                parentSt.st_uid != 0)
                ok = ::fchown (fd, parentSt.st_uid, parentSt.st_gid) == 0;
            ::close (fd);
        }
    }
    ::close (parentFd);
    return ok;
}

bool IsPrivateDirectory (const std::string& path)
{
    struct stat st
    {
    };
    // Unlike EnsurePrivateFolder nothing is changed: a folder of ours with mode 0750 reports
    // false.
    return ::lstat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}
} // namespace zov::platform
