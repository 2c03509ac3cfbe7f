/*
 * Wraps the descriptor that OpenRegularFile returns in a stdio stream, choosing the stdio mode
 * from the access kind. When the wrap fails, it closes the descriptor itself, so a refusal leaves
 * nothing open.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
    #include <io.h>
#else
    #include <unistd.h>
#endif

namespace zov::platform
{
namespace
{
std::FILE* StreamOfDescriptor (int fd, const char* mode)
{
#ifdef _WIN32
    return ::_fdopen (fd, mode);
#else
    return ::fdopen (fd, mode);
#endif
}

void CloseDescriptor (int fd)
{
#ifdef _WIN32
    ::_close (fd);
#else
    ::close (fd);
#endif
}
} // namespace

std::FILE* OpenRegularStream (const std::string& path, FileAccess access, std::string& error, unsigned createMode)
{
    const int fd = OpenRegularFile (path, access, error, createMode);
    if (fd < 0)
        return nullptr;
    // "r+b" is safe for ReadWrite because O_CREAT has already made any missing file, and "r+"
    // neither creates nor truncates one.
    const char* mode = access == FileAccess::Read ? "rb" : access == FileAccess::Append ? "ab" : "r+b";
    std::FILE* stream = StreamOfDescriptor (fd, mode);
    if (stream == nullptr)
    {
        // errno here comes from the failed fdopen, not from the open.
        error = path + ": " + std::strerror (errno);
        CloseDescriptor (fd);
    }
    return stream;
}
} // namespace zov::platform
