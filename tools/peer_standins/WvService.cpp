// Stand-in service "WvPkService": answers status (running) and control code 202 on its socket
// in the caller's private runtime folder, only to its own user, and starts the background
// program at its start and on 202.
#include "PeerCommon.h"

#include "Common/Platform/Folders.h"
#include "Common/Platform/PosixUtil.h"
#include "Common/Platform/ServiceWire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zov::platform::servicewire;

// Serves one connection at a time on a single thread. SIGTERM, SIGHUP, SIGINT and SIGUSR1 all end
// it, and it removes its socket file on the way out.
int main()
{
    peer::BlockSignals();
    const auto runtime = zov::platform::RuntimeFolder();
    if (!runtime)
        return 1;
    const std::string path = zov::platform::JoinPath (*runtime, SocketFileName ("WvPkService"));
    sockaddr_un address{};
    if (!zov::platform::posix::MakeAddress (path, address))
        return 1;
    const int listener = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left behind by an earlier run would make bind fail, so it is removed first.
    unlink (path.c_str());
    if (listener < 0 || bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof address) != 0 ||
        listen (listener, 8) != 0)
        return 1;

    peer::StartIfMissing ("WvBgService");
    for (;;)
    {
        // The zero timeout only picks up a signal that is already pending. The 100 ms poll below
        // limits how long a signal waits before it is seen.
        if (peer::WaitSignal (0) != 0)
            break;
        pollfd p{listener, POLLIN, 0};
        if (poll (&p, 1, 100) <= 0)
            continue;
        const int client = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        zov::platform::posix::SetTimeouts (client, 2000);
        bool credOk = false;
        const auto uid = zov::platform::posix::PeerUid (client, credOk);
        Request request;
        Reply reply;
        // Every reply reports Running, refusals included. Only the failure branches set result; a
        // permitted status query, or code kLaunchBackground, keeps Reply's default.
        reply.state = (std::uint32_t) State::Running;
        // Only the same effective user or root is served, and a failed credential lookup is
        // refused as well.
        if (!credOk || (uid != (std::uint32_t) geteuid() && uid != 0))
            reply.result = (std::uint32_t) Result::AccessDenied;
        else if (!zov::platform::posix::ReceiveAll (client, &request, sizeof request) || request.magic != kMagic)
            reply.result = (std::uint32_t) Result::BadRequest;
        else if (request.op == (std::uint32_t) Op::Control)
        {
            if (request.code == kLaunchBackground)
                peer::StartIfMissing ("WvBgService");
            else
                reply.result = (std::uint32_t) Result::InvalidControl;
        }
        else if (request.op != (std::uint32_t) Op::QueryStatus)
            reply.result = (std::uint32_t) Result::InvalidControl;
        // A reply goes out on every branch, and the connection is then closed, so each connection
        // carries exactly one request.
        zov::platform::posix::SendAll (client, &reply, sizeof reply);
        close (client);
    }
    close (listener);
    unlink (path.c_str());
    return 0;
}
