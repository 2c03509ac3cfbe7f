#pragma once
// Small helpers shared by the Windows backends (not part of the layer's interface).

#include <optional>
#include <string>

namespace zov::platform::win
{
std::wstring Widen (const std::string& utf8);
std::string Narrow (const std::wstring& wide);
// The profile folder of a local account (from the profile list of the system), if it has one.
std::optional<std::string> ProfileFolderOfUser (const std::wstring& accountName);
} // namespace zov::platform::win
