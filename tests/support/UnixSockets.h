#pragma once

// Unix-domain sockets for the Linux suites: a socket entry at a path (a file that is no regular
// file) and a client connection to a listening one.

#include <string>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qztest
{
// The address of a socket at the path (cut to the length an address holds).
inline sockaddr_un UnixAddress (const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Leaves a socket entry at the path: a stream socket bound there, then closed. False when it could
// not be bound (the path exists, or its folder does not).
inline bool MakeSocketEntry (const std::string& path)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const auto address = UnixAddress (path);
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof address) == 0;
    ::close (fd);
    return bound;
}

// A stream connection to the socket at the path, close-on-exec plus the given socket flags (such
// as SOCK_NONBLOCK); -1 when it cannot be made.
inline int ConnectToSocket (const std::string& path, int flags = 0)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    const auto address = UnixAddress (path);
    if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof address) != 0)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace qztest
