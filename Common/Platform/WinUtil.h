#pragma once
// Small helpers shared by the Windows backends (not part of the layer's interface).

#include <optional>
#include <string>

#include <windows.h>

namespace zov::platform::win
{
std::wstring Widen (const std::string& utf8);
std::string Narrow (const std::wstring& wide);
// The profile folder of a local account (from the profile list of the system), if it has one.
std::optional<std::string> ProfileFolderOfUser (const std::wstring& accountName);

// A folder nobody but us may change: a real folder (no reparse point), owned by Local System,
// the administrators or our own account, whose access list lets nobody else write to it or
// into it (no allowing entry with a write, delete or ownership right for another account).
bool IsPrivateFolderHandle (HANDLE folder);
// Opens the folder itself (never through a reparse point) so that it cannot be deleted,
// renamed or replaced while the handle is held, and checks it; INVALID_HANDLE_VALUE when it is
// not private. A file opened by path inside it while the handle is held is inside it.
HANDLE OpenPrivateFolder (const std::string& path);
} // namespace zov::platform::win
