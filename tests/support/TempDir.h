#pragma once

#include <string>

namespace qztest
{
// A fresh private folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir (const TempDir&) = delete;
    TempDir& operator= (const TempDir&) = delete;

    const std::string& path() const { return dir; }
    std::string file (const std::string& name) const { return dir + "/" + name; }

private:
    std::string dir;
};

// Writes text to a file, replacing it. Returns false when it cannot.
bool WriteTextFile (const std::string& path, const std::string& text);
// The whole file, or an empty string when it cannot be read or is no regular file (a FIFO in its
// place is never opened: that would wait for a writer).
std::string ReadTextFile (const std::string& path);
} // namespace qztest
