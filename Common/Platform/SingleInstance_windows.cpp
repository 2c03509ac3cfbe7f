/*
 * Keeps one instance per program within a Windows session. A named mutex in the session's Local
 * namespace decides which process is first. The first instance runs a listener thread that serves
 * a per-session named pipe to one client at a time: it reads a 32-bit length and then the bytes,
 * answers with the byte 1, and passes the line to the handler. Forward speaks the same framing
 * from the client side. The destructor sets stopping and keeps connecting to the pipe until the
 * listener reports finished, then joins the thread and releases the mutex.
 */
#include "SingleInstance.h"

#include "WinUtil.h"

#include <windows.h>

#include <atomic>
#include <thread>

namespace zov::platform
{
namespace
{
std::wstring PipeName (const std::string& id)
{
    DWORD session = 0;
    ::ProcessIdToSessionId (::GetCurrentProcessId(), &session);
    // Because the session id is part of the name, each logon session gets its own pipe. Example:
    // id "App" in session 2 gives a name ending in "-App-2".
    return L"\\\\.\\pipe\\sarvik-" + win::Widen (id) + L"-" + std::to_wstring (session);
}

bool WriteAll (HANDLE h, const void* data, DWORD size)
{
    auto* p = static_cast<const char*> (data);
    while (size > 0)
    {
        DWORD written = 0;
        // WriteFile on a pipe may take less than asked, so the loop continues from where it
        // stopped. A write of zero bytes counts as failure, so the loop cannot spin.
        if (!::WriteFile (h, p, size, &written, nullptr) || written == 0)
            return false;
        p += written;
        size -= written;
    }
    return true;
}

bool ReadAll (HANDLE h, void* data, DWORD size)
{
    auto* p = static_cast<char*> (data);
    while (size > 0)
    {
        DWORD read = 0;
        // A read of zero bytes means the other side closed the pipe, and the whole read fails.
        if (!::ReadFile (h, p, size, &read, nullptr) || read == 0)
            return false;
        p += read;
        size -= read;
    }
    return true;
}
} // namespace

struct SingleInstance::Impl
{
    std::string id;
    HANDLE mutex = nullptr;
    std::wstring pipeName;
    std::thread listener;
    // The destructor sets stopping; the listener checks it before making each pipe and before
    // serving a connection.
    std::atomic<bool> stopping{false};
    // This is set once the loop has ended by any path, so the destructor knows when to stop
    // connecting.
    std::atomic<bool> finished{false};
    Handler handler;

    void Listen()
    {
        ListenLoop();
        finished = true;
    }

    void ListenLoop()
    {
        while (!stopping)
        {
            // The pipe's default access lets only its creator, administrators and the system write.
            HANDLE pipe =
                ::CreateNamedPipeW (pipeName.c_str(), PIPE_ACCESS_DUPLEX,
                                    PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                                    4096, 4096, 0, nullptr);
            // When the pipe cannot be made, the listener ends. After that, Forward sees "not
            // found" and keeps retrying until its deadline.
            if (pipe == INVALID_HANDLE_VALUE)
                return;
            // ERROR_PIPE_CONNECTED means a client arrived between create and connect, and it
            // counts as connected. With one instance allowed, other clients get ERROR_PIPE_BUSY in
            // the meantime.
            BOOL connected = ::ConnectNamedPipe (pipe, nullptr) ? TRUE : (::GetLastError() == ERROR_PIPE_CONNECTED);
            // The destructor's wake-up connection arrives while stopping is set, so it is dropped
            // without being served.
            if (connected && !stopping)
                Serve (pipe);
            ::DisconnectNamedPipe (pipe);
            ::CloseHandle (pipe);
        }
    }

    void Serve (HANDLE pipe)
    {
        ULONG clientSession = 0;
        DWORD ownSession = 0;
        ::ProcessIdToSessionId (::GetCurrentProcessId(), &ownSession);
        // A client from another session is dropped with no answer, so its Forward gets no ack and
        // returns false.
        if (!::GetNamedPipeClientSessionId (pipe, &clientSession) || clientSession != ownSession)
            return;
        std::uint32_t size = 0;
        if (!ReadAll (pipe, &size, sizeof size) || size > kMaxCommandLine)
            return;
        std::string line (size, '\0');
        if (size > 0 && !ReadAll (pipe, line.data(), size))
            return;
        // The ack goes out before the handler runs, so the sender returns as soon as the line has
        // arrived. The handler runs on this thread and holds up the next client. A failed ack
        // write is ignored.
        const char ack = 1;
        WriteAll (pipe, &ack, 1);
        if (handler)
            handler (line);
    }
};

SingleInstance::SingleInstance (std::string id)
    : impl (std::make_unique<Impl>())
{
    impl->id = std::move (id);
    impl->pipeName = PipeName (impl->id);
}

SingleInstance::~SingleInstance()
{
    if (impl->listener.joinable())
    {
        impl->stopping = true;
        // Wake the listener out of its wait for a client. Between two clients (and before the
        // first) no pipe instance exists, and a listener that makes one after our connect would
        // wait for ever: connect until it has ended.
        while (!impl->finished)
        {
            // Opening and at once closing the pipe completes the listener's ConnectNamedPipe; with
            // stopping set, it skips Serve and leaves the loop.
            HANDLE h = ::CreateFileW (impl->pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle (h);
            else
                ::Sleep (10);
        }
        impl->listener.join();
    }
    // The mutex was created owned, so it is released before the handle is closed.
    if (impl->mutex)
    {
        ::ReleaseMutex (impl->mutex);
        ::CloseHandle (impl->mutex);
    }
}

bool SingleInstance::TryAcquire (Handler handler)
{
    if (IsFirst())
        return true;
    // The mutex is created owned. ERROR_ALREADY_EXISTS means another process in this session holds
    // the name: that handle is closed and this process is not first.
    HANDLE m = ::CreateMutexW (nullptr, TRUE, (L"Local\\sarvik-instance-" + win::Widen (impl->id)).c_str());
    if (m == nullptr)
        return false;
    if (::GetLastError() == ERROR_ALREADY_EXISTS)
    {
        ::CloseHandle (m);
        return false;
    }
    impl->mutex = m;
    impl->handler = std::move (handler);
    impl->listener = std::thread ([this] { impl->Listen(); });
    return true;
}

bool SingleInstance::IsFirst() const
{
    return impl->mutex != nullptr;
}

bool SingleInstance::Forward (const std::string& commandLine, int timeoutMs)
{
    if (commandLine.size() > kMaxCommandLine)
        return false;
    HANDLE h = INVALID_HANDLE_VALUE;
    // A timeout of zero or less falls back to 2000 ms.
    const ULONGLONG limit = timeoutMs > 0 ? (ULONGLONG) timeoutMs : 2000;
    const ULONGLONG deadline = ::GetTickCount64() + limit;
    for (;;)
    {
        // Sharing mode 0 is fine here, because each pipe instance serves one client anyway.
        h = ::CreateFileW (impl->pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            break;
        const DWORD error = ::GetLastError();
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
            break;
        // Busy: another client is served. Not found: the listener is between two clients, or
        // the first instance has not made its pipe yet.
        if (error == ERROR_PIPE_BUSY)
            ::WaitNamedPipeW (impl->pipeName.c_str(), (DWORD) (deadline - now));
        else if (error == ERROR_FILE_NOT_FOUND)
            ::Sleep (10);
        else
            break;
    }
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const auto size = (std::uint32_t) commandLine.size();
    char ack = 0;
    // The framing is the listener's: a 32-bit length, the bytes, then one ack byte. If the ack is
    // missing or different, the line was not handed over.
    bool ok =
        WriteAll (h, &size, sizeof size) && WriteAll (h, commandLine.data(), size) && ReadAll (h, &ack, 1) && ack == 1;
    ::CloseHandle (h);
    return ok;
}
} // namespace zov::platform
