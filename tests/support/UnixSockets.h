#pragma once

// Unix-domain sockets for the Linux suites: a socket entry at a path (a file that is no regular
// file), a client connection to a listening one, and a descriptor handed over one.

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

// The single byte and its control block that carry one descriptor over a connection.
struct DescriptorMessage
{
    char byte = 'd';
    iovec data{&byte, 1};
    alignas (cmsghdr) char control[CMSG_SPACE (sizeof (int))] = {};
    msghdr message{};

    DescriptorMessage()
    {
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
    }
};

// Hands a copy of `fd` over the connection; false when it could not.
inline bool SendDescriptor (int connection, int fd)
{
    DescriptorMessage m;
    auto* rights = CMSG_FIRSTHDR (&m.message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN (sizeof (int));
    std::memcpy (CMSG_DATA (rights), &fd, sizeof (int));
    return ::sendmsg (connection, &m.message, MSG_NOSIGNAL) == 1;
}

// The descriptor handed over the connection (close-on-exec); -1 when none came.
inline int ReceiveDescriptor (int connection)
{
    DescriptorMessage m;
    int fd = -1;
    if (::recvmsg (connection, &m.message, MSG_CMSG_CLOEXEC) == 1)
        if (const auto* rights = CMSG_FIRSTHDR (&m.message); rights != nullptr && rights->cmsg_type == SCM_RIGHTS)
            std::memcpy (&fd, CMSG_DATA (rights), sizeof (int));
    return fd;
}
} // namespace qztest
