// A stand-in for the outside firmware updater, loaded by name from a folder. It plays the
// script in the "image" file, one step a line:
//   stage <s> <v>  progress report
//   return <n>     what the update returns at the end (1 unless given)
//   error <n>      the error code it reports after a failure
//   sleep <ms>     the flash takes time
//   reread         opens the image again, as an updater reading it in blocks does; gone: error 77
//   version <n>    the virtual mouse (QZ_VIRTUAL_MOUSE_DIR) takes firmware n and restarts, as
//                  after the reset stage; when it cannot: error 78
// A failing step ends the update at once with 0.

#include "QzMouV1.h"

#if !defined(_WIN32)
#include "FlashCommand.h"
#include "VirtualHello.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#if defined(_WIN32)
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__ ((visibility ("default")))
#endif

namespace
{
int lastError = 0;
constexpr int kImageGone = 77;
constexpr int kMouseRefused = 78;

FILE* OpenImage (const QzChar16* path)
{
#if defined(_WIN32)
    return _wfopen (reinterpret_cast<const wchar_t*> (path), L"r");
#else
    std::string narrow;
    for (size_t i = 0; path[i] != 0; ++i)
        narrow.push_back (static_cast<char> (path[i])); // test paths are ASCII
    return std::fopen (narrow.c_str(), "r");
#endif
}

bool ReadImage (const QzChar16* path, std::string& text)
{
    FILE* f = OpenImage (path);
    if (f == nullptr)
        return false;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread (buffer, 1, sizeof (buffer), f)) > 0)
        text.append (buffer, n);
    std::fclose (f);
    return true;
}

// Sends the flash command to the virtual mouse's cable interface and waits for the restart that
// follows it (the connection ends); false when the mouse is not there or refuses.
bool FlashVirtualMouse (unsigned number)
{
#if defined(_WIN32)
    (void) number;
    return false;
#else
    const char* folder = std::getenv (tqHid::kVirtualMouseDirVar);
    if (folder == nullptr || folder[0] == 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = std::string (folder) + "/cable" + tqHid::kVirtualSocketSuffix;
    if (path.size() >= sizeof (addr.sun_path))
        return false;
    std::memcpy (addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool restarted = false;
    if (connect (fd, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) == 0)
    {
        uint8_t report[65] = {};
        report[1] = qzvm::kFlashDirection;
        report[2] = qzvm::kFlashCode;
        for (int k = 0; k < 4; ++k)
            report[qzvm::kFlashNumberOffset + size_t (k)] = uint8_t (number >> (24 - 8 * k));
        if (send (fd, report, sizeof (report), MSG_NOSIGNAL) == ssize_t (sizeof (report)))
        {
            // The hello, perhaps the answer, then the end of the connection as the mouse restarts.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            for (;;)
            {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
                pollfd p{fd, POLLIN, 0};
                if (left.count() <= 0 || poll (&p, 1, int (left.count())) <= 0)
                    break;
                uint8_t reply[256];
                const ssize_t n = recv (fd, reply, sizeof (reply), 0);
                if (n <= 0)
                {
                    restarted = true;
                    break;
                }
                const bool refused =
                    n >= 4 && reply[1] == qzvm::kFlashDirection && reply[2] == qzvm::kFlashCode && reply[3] == 3;
                if (refused)
                    break;
            }
        }
    }
    close (fd);
    return restarted;
#endif
}
} // namespace

FAKE_EXPORT int FWU_Update (const QzChar16* imagePath, void (*progress) (int stage, int value))
{
    std::string script;
    if (!ReadImage (imagePath, script))
    {
        lastError = 404;
        return 0;
    }
    int result = 1;
    std::istringstream lines (script);
    std::string line;
    while (std::getline (lines, line))
    {
        std::istringstream words (line);
        std::string word;
        long a = 0, b = 0;
        words >> word >> a >> b;
        if (word == "stage")
            progress (int (a), int (b));
        else if (word == "return")
            result = int (a);
        else if (word == "error")
            lastError = int (a);
        else if (word == "sleep")
            std::this_thread::sleep_for (std::chrono::milliseconds (a));
        else if (word == "reread")
        {
            std::string again;
            if (!ReadImage (imagePath, again))
            {
                lastError = kImageGone;
                return 0;
            }
        }
        else if (word == "version")
        {
            if (a < 0 || !FlashVirtualMouse (unsigned (a)))
            {
                lastError = kMouseRefused;
                return 0;
            }
        }
    }
    return result;
}

#if !defined(FAKE_NO_ERROR_ENTRY)
FAKE_EXPORT int FWU_Get_FW_ErrorCode()
{
    return lastError;
}
#endif

FAKE_EXPORT int FWU_GetDllVersion (QzChar16* out)
{
    const char* v = "9.8.7";
    int i = 0;
    for (; v[i] != 0; ++i)
        out[i] = static_cast<QzChar16> (v[i]);
    out[i] = 0;
    return 7;
}
