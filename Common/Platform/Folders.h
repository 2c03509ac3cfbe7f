#pragma once

#include "Types.h"

#include <optional>
#include <string>
#include <vector>

// Folders of the system. Paths are UTF-8 text without a trailing separator.
namespace zov::platform
{
// The roaming configuration folder of the user of the active console session:
// Linux: $XDG_CONFIG_HOME (absolute, else ~/.config) when that user is the caller, else the
// user's passwd home + "/.config"; Windows: <system drive>\Users\<user>\AppData\Roaming.
// Empty when there is no console session or its user cannot be found: callers must then fail
// and never build a path from nothing.
std::optional<std::string> SessionUserConfigFolder();

// The calling user's own roaming configuration folder (same rules, for the calling user).
std::optional<std::string> OwnConfigFolder();

// The calling user's own state folder (logs that outlive a run): Linux $XDG_STATE_HOME
// (absolute, else ~/.local/state); none on Windows, whose service logs in its temporary folder.
std::optional<std::string> OwnStateFolder();

// The configuration folder of a given account: Linux home + "/.config"; Windows the profile
// folder + "\AppData\Roaming".
std::string ConfigFolderOfUser (const UserAccount& user);

// The calling user's private runtime folder for lock files and sockets, created when missing:
// Linux "$XDG_RUNTIME_DIR/sarvik" (else "/run/user/<uid>/sarvik", else "/tmp/sarvik-<uid>",
// else, when another user has taken that name, "$XDG_CACHE_HOME/sarvik-runtime" with
// "~/.cache" as its default), mode 0700, owned by the caller, never a symlink. Empty when no
// safe folder can be had. ("/tmp" is $QZ_SHARED_TEMP_FOLDER when set, for tests.)
std::optional<std::string> RuntimeFolder();
// The same; when it is empty, problem is one line naming the folder that could not be used and
// its owner ("cannot use the runtime folder /tmp/sarvik-1000 (owned by uid 65534), nor ...").
std::optional<std::string> RuntimeFolder (std::string& problem);

// The folder of the running program file (where every program and its data files lie).
std::string ProgramFolder();
// Tests point the program folder elsewhere; an empty path restores the real one.
void SetProgramFolderForTesting (const std::string& folder);

// Local accounts of people (Linux: passwd entries with UID_MIN <= uid < 65534; Windows:
// normal accounts from the account database with their profile folders).
std::vector<UserAccount> ListLocalUsers();
// The same, from a passwd-format text (tests, and the Linux backend itself).
std::vector<UserAccount> ParsePasswd (const std::string& passwdText, std::uint32_t uidMin);

enum class DirectoryAccess
{
    Protected, // the per-user data folder: Linux 0700, owned by the owner of the parent folder
    Private    // temporary folders of privileged work: Linux 0700, owned by the caller
};

// Creates the last folder of `path` (its parent must exist) under the access of `access`.
// False when the folder (or anything, a symlink included) already exists, when the parent is
// missing, or when the created folder fails the owner/type check. Nothing is followed.
bool CreateSecuredDirectory (const std::string& path, DirectoryAccess access);

// True when `path` is a real folder (not a symlink) owned by the caller that no other user can
// read or write (Linux); on Windows true when it is a folder and not a reparse point.
bool IsPrivateDirectory (const std::string& path);

// The path separator of the platform.
char PathSeparator();
std::string JoinPath (const std::string& folder, const std::string& name);
} // namespace zov::platform
