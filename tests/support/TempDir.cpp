#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qztest
{
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qztest-XXXXXX").string();
#ifdef _WIN32
    // mingw has no mkdtemp; a random suffix is enough for tests.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto candidate = std::filesystem::temp_directory_path() / ("qztest-" + std::to_string (std::rand()));
        if (std::filesystem::create_directory (candidate))
        {
            dir = candidate.string();
            return;
        }
    }
    throw std::runtime_error ("cannot create a temporary folder");
#else
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");
    dir = pattern;
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::permissions (dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all (dir, ec);
}

bool WriteTextFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool> (out);
}

std::string ReadTextFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace qztest
