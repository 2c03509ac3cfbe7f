#pragma once

#include <string>

// The installer's language value (a Windows language id as decimal text, e.g. "1049").
// Windows: the registry value written by the installer. Linux: "Language=<value>" in the
// program folder's "install.ini"; without it, derived from the locale (LC_ALL, LC_MESSAGES,
// LANG: ru -> "1049", zh -> "2052"). Anything missing gives "1033".
namespace zov::platform
{
std::string InstallerLanguageValue();

// The rule itself: the install settings text (may be empty) first, then the locale name
// (e.g. "ru_RU.UTF-8").
std::string InstallerLanguageValueFrom (const std::string& installIniText, const std::string& localeName);

// Name of the install settings file in the program folder.
constexpr const char* kInstallSettingsFile = "install.ini";
} // namespace zov::platform
