#include "InstallSettings.h"

#include "Folders.h"
#include "PosixUtil.h"

#include <cstdlib>

namespace zov::platform
{
std::string InstallerLanguageValue()
{
    const auto ini = posix::ReadWholeFile (JoinPath (ProgramFolder(), kInstallSettingsFile), 64 * 1024);
    std::string locale;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv (var); v != nullptr && *v != '\0')
        {
            locale = v;
            break;
        }
    return InstallerLanguageValueFrom (ini.value_or (std::string()), locale);
}
} // namespace zov::platform
