#include "InstallSettings.h"

#include <cctype>
#include <sstream>

namespace zov::platform
{
namespace
{
std::string Trim (const std::string& s)
{
    auto b = s.find_first_not_of (" \t\r\n");
    if (b == std::string::npos)
        return {};
    auto e = s.find_last_not_of (" \t\r\n");
    return s.substr (b, e - b + 1);
}

std::string Lower (std::string s)
{
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}
} // namespace

std::string InstallerLanguageValueFrom (const std::string& installIniText, const std::string& localeName)
{
    std::istringstream in (installIniText);
    std::string line;
    while (std::getline (in, line))
    {
        auto eq = line.find ('=');
        if (eq == std::string::npos || Trim (line.substr (0, eq)) != "Language")
            continue;
        auto value = Trim (line.substr (eq + 1));
        if (!value.empty())
            return value;
    }

    const auto locale = Lower (localeName);
    if (locale.rfind ("ru", 0) == 0)
        return "1049";
    if (locale.rfind ("zh", 0) == 0 && locale.find ("tw") == std::string::npos &&
        locale.find ("hk") == std::string::npos && locale.find ("mo") == std::string::npos)
        return "2052";
    return "1033";
}
} // namespace zov::platform
