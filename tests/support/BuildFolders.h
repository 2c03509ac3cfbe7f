#pragma once

// The folders a suite reads its data from, for runs by ctest (which names them in QZ_SOURCE_DIR,
// QZ_PROGRAM_DIR and QZ_BINARY_DIR) and for a suite started by hand: suites live in
// <build>/tests, the programs with their data in <build>/bin, and <build>/CMakeCache.txt names
// the source folder.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace qztest
{
namespace buildfolders
{
inline std::string Env (const char* name)
{
    const char* v = std::getenv (name);
    return v != nullptr ? std::string (v) : std::string();
}

inline bool IsFolder (const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory (path, ec);
}
} // namespace buildfolders

// $QZ_BINARY_DIR, else the folder above the running suite's own; empty when neither is there.
inline std::string BuildFolder()
{
    if (const auto named = buildfolders::Env ("QZ_BINARY_DIR"); !named.empty())
        return named;
    std::error_code ec;
    const auto self = std::filesystem::read_symlink ("/proc/self/exe", ec);
    if (ec)
        return {};
    const auto build = self.parent_path().parent_path();
    return std::filesystem::exists (build / "CMakeCache.txt", ec) ? build.string() : std::string();
}

// $QZ_PROGRAM_DIR, else <build>/bin.
inline std::string ProgramFolder()
{
    if (const auto named = buildfolders::Env ("QZ_PROGRAM_DIR"); !named.empty())
        return named;
    const auto build = BuildFolder();
    return buildfolders::IsFolder (build + "/bin") ? build + "/bin" : std::string();
}

// $QZ_SOURCE_DIR, else the source folder the build was configured from.
inline std::string SourceFolder()
{
    if (const auto named = buildfolders::Env ("QZ_SOURCE_DIR"); !named.empty())
        return named;
    const auto build = BuildFolder();
    if (build.empty())
        return {};
    std::ifstream cache (build + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline (cache, line);)
        if (line.rfind (key, 0) == 0)
            return line.substr (key.size());
    return {};
}

// A folder under the build folder for pictures a person reviews (made when missing); the
// system's temporary folder when the suite runs outside a build.
inline std::string OutputFolder (const std::string& name)
{
    auto base = BuildFolder();
    if (base.empty())
        base = std::filesystem::temp_directory_path().string();
    const auto folder = base + "/" + name;
    std::error_code ec;
    std::filesystem::create_directories (folder, ec);
    return folder;
}

// What to tell when a file a suite needs is not found at `looked`.
inline std::string MissingMessage (const std::string& what, const std::string& looked)
{
    return what + " not found (looked at \"" + looked +
           "\"): run the suite from its build folder's tests/ after building qz_program_data, or name the "
           "folders in QZ_SOURCE_DIR, QZ_PROGRAM_DIR and QZ_BINARY_DIR";
}
} // namespace qztest
