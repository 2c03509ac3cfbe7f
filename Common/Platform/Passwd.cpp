/*
 * Parses passwd-format text into user accounts, and joins paths with the platform separator.
 */
#include "Folders.h"

#include <sstream>

namespace zov::platform
{
std::vector<UserAccount> ParsePasswd (const std::string& passwdText, std::uint32_t uidMin)
{
    std::vector<UserAccount> users;
    std::istringstream in (passwdText);
    std::string line;
    // Each line is split at every colon, keeping empty fields. Lines with fewer than seven fields,
    // an empty name, or a name starting with '#' or '+' are skipped.
    while (std::getline (in, line))
    {
        std::vector<std::string> fields;
        std::string::size_type start = 0;
        for (;;)
        {
            auto colon = line.find (':', start);
            fields.push_back (line.substr (start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
        if (fields.size() < 7 || fields[0].empty() || fields[0][0] == '#' || fields[0][0] == '+')
            continue;
        char* end = nullptr;
        unsigned long uid = std::strtoul (fields[2].c_str(), &end, 10);
        // The uid must be all digits and in [uidMin, 65534). For example, with uidMin 1000, uid
        // 1000 passes while 999 and 65534 do not.
        if (fields[2].empty() || *end != '\0' || uid < uidMin || uid >= 65534ul)
            continue;
        // Only entries with an absolute home folder are kept.
        if (fields[5].empty() || fields[5][0] != '/')
            continue;
        users.push_back ({fields[0], (std::uint32_t) uid, fields[5]});
    }
    return users;
}

char PathSeparator()
{
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

std::string JoinPath (const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    // A trailing '/' counts as a separator on both platforms, so no second one is added.
    if (folder.back() == PathSeparator() || folder.back() == '/')
        return folder + name;
    return folder + PathSeparator() + name;
}
} // namespace zov::platform
