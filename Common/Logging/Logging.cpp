/*
 * Sets up one process-wide spdlog logger over a single LogSink, reads the verbosity option from
 * the command line, and attaches a size-rotated log file either at once or later. GetHolder builds
 * the logger on first use and never frees it, so lines logged before setup still go through it.
 * InitLoggingFromArgs first forgets any waiting file and closes the sink, then opens the file or
 * records it as pending while the sink holds lines; OpenDeferredLogFile opens the pending one
 * later. After each change to the sink, UpdateLoggerLevel resets the logger's own filter.
 */
#include "Logging.h"

#include "LogSink.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zov
{
namespace
{
constexpr juce::int64 maximumLogSize = 52428800; // 50 MiB; a file of exactly this size stays

// An empty pendingFile means no deferred file waits; the three pending fields are read and written
// only under pendingMutex.
struct LoggerHolder
{
    std::shared_ptr<detail::LogSink> sink = std::make_shared<detail::LogSink>();
    std::shared_ptr<spdlog::logger> logger = std::make_shared<spdlog::logger> ("qz", sink);
    std::mutex pendingMutex;
    juce::File pendingFile; // set while InitLoggingDeferred's file waits
    juce::String pendingBaseName;
    std::string pendingHeader;
};

// Never destroyed: static destructors and detached threads may still log at exit.
LoggerHolder& GetHolder()
{
    // Built once by the static initializer; flush_on at trace flushes after every message, trace
    // being the lowest level, and the logger becomes spdlog's default so plain spdlog calls reach
    // the same sink.
    static auto* holder = []
    {
        auto* h = new LoggerHolder();
        h->logger->set_level (spdlog::level::info);
        h->logger->flush_on (spdlog::level::trace);
        spdlog::set_default_logger (h->logger);
        return h;
    }();
    return *holder;
}

// Only a file larger than maximumLogSize moves: with baseName "app", a 60 MiB log replaces any
// earlier app_OLD.log in the same folder, so appending then starts a new file.
void RotateLog (const juce::File& logFile, const juce::String& baseName)
{
    if (!logFile.existsAsFile() || logFile.getSize() <= maximumLogSize)
        return;
    const auto oldLog = logFile.getSiblingFile (baseName + "_OLD.log");
    if (oldLog.existsAsFile())
        oldLog.deleteFile();
    logFile.moveFileTo (oldLog);
}

std::string HeaderLines (int argc, char** argv)
{
    std::string arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (i > 0)
            arguments += ' ';
        arguments += argv[i] != nullptr ? argv[i] : "";
    }
    std::string header;
    header += "arguments: " + arguments + "\n";
    header += "Current dir: " + juce::File::getCurrentWorkingDirectory().getFullPathName().toStdString() + "\n";
    header += "File verbosity level: 9\n";
    // Widths match FormatLogLine so titles sit over their fields: "date" pads to 10 like
    // YYYY-MM-DD, "time" to 12 like HH:MM:SS.mmm, and the 9-wide uptime title covers 8 digits plus
    // "s".
    header += fmt::format ("{:<10} {:<12} ({:>9}) [{:<16}] {:>23}:{:<5} {:>7}| \n", "date", "time", "uptime",
                           "thread name", "file", "line", "level");
    header += std::string (100, '-') + "\n";
    return header;
}

// Call after every change to the file, the holding state or the standard-error level; a message
// below the logger's level never reaches the sink.
void UpdateLoggerLevel (LoggerHolder& holder)
{
    // Everything reaches the file; without one, only what standard error shows is formatted.
    holder.logger->set_level (holder.sink->HasFile() || holder.sink->IsHolding() ? spdlog::level::trace
                                                                                 : holder.sink->GetStderrLevel());
}

bool OpenLogFile (LoggerHolder& holder, const juce::File& logFile, const juce::String& baseName,
                  const std::string& header)
{
    RotateLog (logFile, baseName);
    logFile.getParentDirectory().createDirectory();
    std::string error;
    const auto path = logFile.getFullPathName().toStdString();
    const bool opened = holder.sink->OpenFile (path, header, error);
    // Set before the error below is logged: on failure the sink has dropped its file and held
    // lines, so the level falls back to the standard-error level.
    UpdateLoggerLevel (holder);
    if (!opened)
        QZ_LOG_ERROR ("Failed to open log file '{}': {}", path, error);
    return opened;
}

juce::String CurrentApplicationVersion()
{
    // Empty when no JUCE application object exists.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return {};
}
} // namespace

spdlog::logger& GetLogger()
{
    return *GetHolder().logger;
}

namespace detail
{
// Compacts argv in place: kept counts the arguments that stay, argv[0] always stays, and each
// argument starting with -v is removed whether or not its level is valid. A later -v replaces an
// earlier result; "-v 2" gives trace, "-v=-1" warn, "-v -7" off.
std::optional<spdlog::level::level_enum> TakeVerbosityOption (int& argc, char** argv)
{
    std::optional<spdlog::level::level_enum> result;
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (i == 0 || argument == nullptr || std::strncmp (argument, "-v", 2) != 0)
        {
            argv[kept++] = argv[i];
            continue;
        }

        const char* value = argument + 2;
        if (*value == '=')
            ++value;
        else if (*value == '\0')
        {
            // A trailing -v with no value is dropped with a message and leaves result as it was.
            if (i + 1 >= argc || argv[i + 1] == nullptr)
            {
                std::fprintf (stderr, "Missing verbosity level after -v; keeping the default\n");
                continue;
            }
            value = argv[++i];
        }

        if (std::strcmp (value, "OFF") == 0)
            result = spdlog::level::off;
        else if (std::strcmp (value, "FATAL") == 0)
            result = spdlog::level::critical;
        else if (std::strcmp (value, "ERROR") == 0)
            result = spdlog::level::err;
        else if (std::strcmp (value, "WARNING") == 0)
            result = spdlog::level::warn;
        else if (std::strcmp (value, "INFO") == 0)
            result = spdlog::level::info;
        else
        {
            char* end = nullptr;
            errno = 0;
            const long number = std::strtol (value, &end, 10);
            // Rejects an empty value, trailing characters (as in "3x", where end stops at x) and
            // numbers outside long's range, which set errno.
            if (*value == '\0' || end == nullptr || *end != '\0' || errno != 0)
            {
                std::fprintf (stderr,
                              "Invalid verbosity '%s' after -v (expected a number, INFO, WARNING, ERROR, FATAL or "
                              "OFF); keeping the default\n",
                              value);
                continue;
            }
            if (number > 0)
                result = spdlog::level::trace;
            else if (number == 0)
                result = spdlog::level::info;
            else if (number == -1)
                result = spdlog::level::warn;
            else if (number == -2)
                result = spdlog::level::err;
            else if (number == -3)
                result = spdlog::level::critical;
            else
                result = spdlog::level::off;
        }
    }
    argc = kept;
    // Keeps the array null-ended; this relies on argv having argc + 1 entries.
    argv[kept] = nullptr;
    return result;
}

juce::String GetOperatingSystemLabel (juce::SystemStats::OperatingSystemType type)
{
    using OS = juce::SystemStats::OperatingSystemType;
    switch (type)
    {
        case OS::Win2000:
            return "Windows 2000";
        case OS::WinXP:
            return "Windows XP";
        case OS::WinVista:
            return "Windows Vista";
        case OS::Windows7:
            return "Windows 7";
        case OS::Windows8_0:
            return "Windows 8.0";
        case OS::Windows8_1:
            return "Windows 8.1";
        case OS::Windows10:
            return "Windows 10";
        case OS::Linux:
            return juce::SystemStats::getOperatingSystemName();
        default:
            return "Unknown OS";
    }
}

void InitLoggingFromArgs (int& argc, char** argv, const juce::File& logFile, const juce::String& baseName,
                          const juce::String& version, bool deferFile)
{
    auto& holder = GetHolder();
    const bool withFile = logFile != juce::File();

    // The header is built before -v is taken out, so it records the full command line.
    const auto header = HeaderLines (argc, argv);
    const auto level = TakeVerbosityOption (argc, argv);
    holder.sink->SetStderrLevel (level.value_or (spdlog::level::info));
    SetThreadName ("main thread");

    {
        // Any earlier init is undone: the waiting file is forgotten, and CloseFile drops the open
        // file and any held lines.
        std::lock_guard<std::mutex> lock (holder.pendingMutex);
        holder.pendingFile = juce::File();
    }
    holder.sink->CloseFile();
    if (!withFile)
    {
        UpdateLoggerLevel (holder);
        return;
    }
    if (deferFile)
    {
        // The pending fields and HoldLines change together under pendingMutex, so
        // OpenDeferredLogFile sees either no waiting file or one whose lines are being held.
        std::lock_guard<std::mutex> lock (holder.pendingMutex);
        holder.pendingFile = logFile;
        holder.pendingBaseName = baseName;
        holder.pendingHeader = header;
        holder.sink->HoldLines();
        UpdateLoggerLevel (holder);
    }
    else if (!OpenLogFile (holder, logFile, baseName, header))
        return;

    // Reached with the file open or pending; when opening failed the function has already returned
    // and these two lines are not written.
    QZ_LOG_INFO ("OS     : {} 64-bit", GetOperatingSystemLabel (juce::SystemStats::getOperatingSystemType()));
    QZ_LOG_INFO ("Version: {}", version);
}
} // namespace detail

void InitLogging (const juce::File& logFile, const juce::String& baseName)
{
    const auto version = CurrentApplicationVersion();
    RunWithCommandLineArgs ([&] (int& argc, char** argv)
                            { detail::InitLoggingFromArgs (argc, argv, logFile, baseName, version); });
}

void InitLoggingWithoutFile()
{
    RunWithCommandLineArgs ([] (int& argc, char** argv)
                            { detail::InitLoggingFromArgs (argc, argv, juce::File(), {}, {}); });
}

void InitLoggingDeferred (const juce::File& logFile, const juce::String& baseName)
{
    const auto version = CurrentApplicationVersion();
    RunWithCommandLineArgs ([&] (int& argc, char** argv)
                            { detail::InitLoggingFromArgs (argc, argv, logFile, baseName, version, true); });
}

// Holds pendingMutex through the open, so an init on another thread cannot change the pending file
// meanwhile.
void OpenDeferredLogFile()
{
    auto& holder = GetHolder();
    std::lock_guard<std::mutex> lock (holder.pendingMutex);
    if (holder.pendingFile == juce::File())
        return;
    OpenLogFile (holder, holder.pendingFile, holder.pendingBaseName, holder.pendingHeader);
    // Cleared even when the open fails, so a later call does not retry; the failed open has
    // already dropped the held lines.
    holder.pendingFile = juce::File();
}

void ShutdownLogging()
{
    auto& holder = GetHolder();
    // Flushed before closing so buffered lines reach the file; afterwards the logger level falls
    // back to the standard-error level.
    holder.logger->flush();
    holder.sink->CloseFile();
    UpdateLoggerLevel (holder);
}
} // namespace zov
