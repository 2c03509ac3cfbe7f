#pragma once

#include <string>
#include <vector>

namespace mstest
{
// One entry of a test archive; a symlink entry stores its target as the data.
struct ZipEntry
{
    std::string name;
    std::string data;
    bool symlink = false;
};

// The bytes of a zip archive of stored (uncompressed) entries, with Unix modes, so tests can make
// archives the toolkit's writer cannot: "../x", "/x", "C:\x", symlinks.
std::string MakeZip (const std::vector<ZipEntry>& entries);
// The lower-case hex SHA-256 of bytes.
std::string Sha256Hex (const std::string& bytes);
} // namespace mstest
