/*
 * Serves the service control socket from a background thread, so tests can script the service's
 * answers. The constructor binds and listens on the socket, makes a wake pipe and starts Run. Run
 * accepts one connection at a time, reads one fixed-size Request, sends one Reply and closes the
 * connection. The scripted states, the control result and the recorded control codes are shared
 * with the test thread under mutex. The destructor writes to the wake pipe so that Run returns
 * before the thread is joined.
 */
#include "TestServiceServer.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qztest
{
using namespace zov::platform::servicewire;

TestServiceServer::TestServiceServer (const std::string& folder, const std::string& name)
    : path (folder + "/" + SocketFileName (name))
{
    listenFd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Copies at most sizeof sun_path - 1 bytes, so the zero-initialised last byte keeps the path
    // terminated; a longer path is cut short.
    std::strncpy (addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ::unlink (path.c_str());
    // If any step fails, no thread is started, so the destructor skips the join and only closes
    // and unlinks.
    if (::bind (listenFd, reinterpret_cast<sockaddr*> (&addr), sizeof addr) != 0 || ::listen (listenFd, 8) != 0 ||
        ::pipe2 (wake, O_CLOEXEC) != 0)
        return;
    thread = std::thread ([this] { Run(); });
}

TestServiceServer::~TestServiceServer()
{
    // A byte on the wake pipe makes poll in Run report fds[1], which ends the loop, so join does
    // not block.
    if (thread.joinable())
    {
        (void) !::write (wake[1], "x", 1);
        thread.join();
    }
    ::close (listenFd);
    ::unlink (path.c_str());
    for (int fd : wake)
        if (fd >= 0)
            ::close (fd);
}

void TestServiceServer::SetStates (std::vector<State> s)
{
    std::lock_guard<std::mutex> l (mutex);
    states = std::move (s);
    // A new script starts again from its first state.
    nextState = 0;
}

void TestServiceServer::SetControlResult (Result r)
{
    std::lock_guard<std::mutex> l (mutex);
    controlResult = r;
}

std::vector<std::uint32_t> TestServiceServer::ControlCodes()
{
    std::lock_guard<std::mutex> l (mutex);
    return codes;
}

void TestServiceServer::Run()
{
    for (;;)
    {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll (fds, 2, -1) < 0)
            continue;
        if (fds[1].revents != 0)
            return;
        int c = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0)
            continue;
        Request request;
        Reply reply;
        // A short read or a wrong magic gets no reply; the connection is just closed.
        if (::recv (c, &request, sizeof request, MSG_WAITALL) == (ssize_t) sizeof request && request.magic == kMagic)
        {
            std::lock_guard<std::mutex> l (mutex);
            // Clamps the index to the last state, so the last state repeats once the script is
            // used up. For states {A, B}, queries one, two and three answer A, B and B. This
            // relies on states never being empty.
            reply.state = (std::uint32_t) states[std::min (nextState, states.size() - 1)];
            if (request.op == (std::uint32_t) Op::QueryStatus)
            {
                ++queries;
                // Only status queries move the script on. A control request answers the current
                // state and records its code.
                ++nextState;
            }
            else if (request.op == (std::uint32_t) Op::Control)
            {
                codes.push_back (request.code);
                reply.result = (std::uint32_t) controlResult;
            }
            else
                reply.result = (std::uint32_t) Result::InvalidControl;
            (void) !::send (c, &reply, sizeof reply, MSG_NOSIGNAL);
        }
        ::close (c);
    }
}
} // namespace qztest
