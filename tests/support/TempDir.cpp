/*
 * Creates a uniquely named private folder under the system's temporary folder and deletes it, with
 * its contents, when the object is destroyed; two helpers write a file whole and read a regular
 * file whole.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace qztest
{
TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qztest-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern string becomes the new folder's path.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder");
    dir = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Owner permissions are added first, so a folder a test made unreadable still gets removed;
    // errors go into ec, so the destructor never throws.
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
    // Only a regular file: a FIFO a test put in a file's place would block the read for ever.
    struct stat st
    {
    };
    if (::stat (path.c_str(), &st) != 0 || !S_ISREG (st.st_mode))
        return {};
    std::ifstream in (path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
} // namespace qztest
