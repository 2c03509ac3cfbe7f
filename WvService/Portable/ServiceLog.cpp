/*
 * Writes each log line to standard error and, once initServiceLog has opened it, also appends it
 * to a log file. One mutex guards the file pointer. initServiceLog rotates and reopens the file,
 * and shutdownServiceLog closes it. WriteServiceLog builds the line without the lock, then writes
 * both streams while holding it. Thread names are thread-local, and uptime counts from static
 * initialisation.
 */
#include "ServiceLog.h"

#include <Common/Platform/RegularFile.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

namespace zov::service
{
namespace
{
// Guards logFile and keeps lines from different threads from interleaving on either stream.
std::mutex logMutex;
std::FILE* logFile = nullptr;
// Thread-local, so a thread that never calls SetServiceThreadName logs as "main thread".
thread_local std::string threadName = "main thread";
const auto loadTime = std::chrono::steady_clock::now();

// Returns a pointer into path just past the last slash or backslash, so "a/b\\c.cpp" gives
// "c.cpp". A path without separators comes back whole.
const char* BaseName (const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

const char* LevelName (LogLevel level)
{
    switch (level)
    {
        case LogLevel::Warning:
            return "WARNING";
        case LogLevel::Error:
            return "ERROR";
        default:
            return "INFO";
    }
}

bool LargerThan (const std::string& path, long long bytes)
{
    struct stat st
    {
    };
    return ::stat (path.c_str(), &st) == 0 && (long long) st.st_size > bytes;
}
} // namespace

bool initServiceLog (const std::string& path, const std::string& baseName)
{
    std::lock_guard<std::mutex> lock (logMutex);
    // 52428800 bytes is 50 MiB. A missing file fails stat, so it is never rotated.
    if (LargerThan (path, 52428800LL))
    {
        const auto slash = path.find_last_of ("/\\");
        // folder keeps its trailing separator: "logs/svc.log" with baseName "svc" gives
        // "logs/svc_OLD.log".
        const auto folder = slash == std::string::npos ? std::string() : path.substr (0, slash + 1);
        const auto old = folder + baseName + "_OLD.log";
        // The old copy is removed first so the rename does not meet an existing target. Neither
        // result is checked; if the rename fails, appending continues on the large file.
        std::remove (old.c_str());
        std::rename (path.c_str(), old.c_str());
    }
    // A repeated init closes the previous stream rather than leaking it.
    if (logFile != nullptr)
        std::fclose (logFile);
    std::string error;
    logFile = platform::OpenRegularStream (path, platform::FileAccess::Append, error, 0666);
    if (logFile == nullptr)
        std::fprintf (stderr, "Cannot open the service log: %s\n", error.c_str());
    return logFile != nullptr;
}

void shutdownServiceLog()
{
    std::lock_guard<std::mutex> lock (logMutex);
    if (logFile != nullptr)
        std::fclose (logFile);
    logFile = nullptr;
}

void SetServiceThreadName (const std::string& name)
{
    threadName = name;
}

void WriteServiceLog (LogLevel level, const char* file, int line, const std::string& text)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto seconds = system_clock::to_time_t (now);
    std::tm local{};
#ifdef _WIN32
    localtime_s (&local, &seconds);
#else
    localtime_r (&seconds, &local);
#endif
    // The millisecond part of the same instant as seconds: 12345678 ms since the epoch gives 678.
    const auto millis = (int) (duration_cast<milliseconds> (now.time_since_epoch()).count() % 1000);
    const double uptime = duration<double> (steady_clock::now() - loadTime).count();
    char head[256];
    // The thread name is padded or cut to 16 characters, the file name is right-aligned in 23, and
    // the line number is left-aligned in 5. snprintf truncates anything past 256 bytes.
    std::snprintf (head, sizeof head, "%04d-%02d-%02d %02d:%02d:%02d.%03d (%8.3fs) [%-16.16s] %23s:%-5d %7s| ",
                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                   millis, uptime, threadName.c_str(), BaseName (file), line, LevelName (level));
    std::string entry = head + text;
    // Every entry ends in exactly one added newline unless text already ends with one.
    if (entry.empty() || entry.back() != '\n')
        entry += '\n';
    // Only the writes are locked; the formatting above runs without it.
    std::lock_guard<std::mutex> lock (logMutex);
    std::fwrite (entry.data(), 1, entry.size(), stderr);
    // Flushing after each line keeps already-written lines out of the buffers.
    std::fflush (stderr);
    if (logFile != nullptr)
    {
        std::fwrite (entry.data(), 1, entry.size(), logFile);
        std::fflush (logFile);
    }
}
} // namespace zov::service
