#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qzfuzz
{
const std::string& Folder()
{
    // Never destroyed, so the clean-up at exit can still name it.
    static const std::string& folder = *new std::string (
        []
        {
            // In memory where there is such a folder: saves sync their files, which is slow on a disk.
            std::string pattern =
                (::access ("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string ("/qz-fuzz-XXXXXX");
            if (::mkdtemp (pattern.data()) == nullptr)
                Fail ("cannot make a temporary folder");
            // The per-user locks live in the runtime folder: give the run its own.
            ::setenv ("XDG_RUNTIME_DIR", pattern.c_str(), 1);
            return pattern;
        }());
    static const int cleanUp = std::atexit ([] { std::filesystem::remove_all (folder); });
    (void) cleanUp;
    return folder;
}

std::string WriteInput (const std::string& name, const uint8_t* data, size_t size)
{
    const auto path = Folder() + "/" + name;
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
    if (!out)
        Fail ("cannot write the input file");
    return path;
}

void Fail (const char* what)
{
    std::fprintf (stderr, "fuzz oracle failed: %s\n", what);
    std::abort();
}
} // namespace qzfuzz
