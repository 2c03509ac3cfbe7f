#include "ProgramFile.h"

#include <filesystem>

namespace zov::tray
{
bool IsRunnableProgramFile (const std::string& path)
{
    if (path.empty())
        return false;
    std::error_code error;
    const auto status = std::filesystem::status (std::filesystem::u8path (path), error);
    if (error || !std::filesystem::is_regular_file (status))
        return false;
#ifdef _WIN32
    return true; // Windows runs any regular program file the user may read
#else
    using std::filesystem::perms;
    return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
#endif
}
} // namespace zov::tray
