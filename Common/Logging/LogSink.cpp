#include "LogSink.h"

#include "Logging.h"

#include <Common/Platform/RegularFile.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fmt/format.h>

namespace zov::detail
{
namespace
{
const char* LevelName (spdlog::level::level_enum level)
{
    switch (level)
    {
        case spdlog::level::trace:
        case spdlog::level::debug:
        case spdlog::level::info:
            return "INFO";
        case spdlog::level::warn:
            return "WARNING";
        case spdlog::level::err:
            return "ERROR";
        case spdlog::level::critical:
            return "FATAL";
        default:
            return "";
    }
}

std::string_view BaseName (const char* path)
{
    if (path == nullptr)
        return {};
    std::string_view text (path);
    const auto slash = text.find_last_of ("/\\");
    return slash == std::string_view::npos ? text : text.substr (slash + 1);
}

// The file a line names: its source file's name, except for sources renamed since their lines
// were first logged, which keep the name the logs have always carried (and log readers look for).
// The table holds names without ".cpp"; the name a line shows is the stem given plus ".cpp".
std::string LoggedFileName (const char* path)
{
    struct Renamed
    {
        std::string_view source, logged;
    };
    static constexpr Renamed kRenamed[] = {
        {"MouseJson", "mouse_json"},
        {"SarvikMouseManager", "sarvik_mouse_manager"},
        {"MouseLightingCommon", "mouse_lighting_common"},
        {"MouseMacroCommon", "mouse_macro_common"},
        {"MouseLightSetting", "mouse_light_setting"},
        {"MouseLightSubPage", "mouse_light_subpage"},
        {"QzGamingTrayApplication", "TrayApplication"},
        {"SoftwareUpdates", "CheckForUpdate"},
        {"ManifestFetch", "UpdateDownload"},
    };
    constexpr std::string_view kExtension = ".cpp";
    const auto name = BaseName (path);
    if (name.size() > kExtension.size() && name.substr (name.size() - kExtension.size()) == kExtension)
    {
        const auto stem = name.substr (0, name.size() - kExtension.size());
        for (const auto& renamed : kRenamed)
            if (stem == renamed.source)
                return std::string (renamed.logged) + std::string (kExtension);
    }
    return std::string (name);
}
} // namespace

namespace
{
std::chrono::steady_clock::time_point ProgramStart()
{
    static const auto start = std::chrono::steady_clock::now();
    return start;
}

// Taken while the program loads (or by an earlier first line), so uptime counts from the start.
[[maybe_unused]] const auto programStart = ProgramStart();
} // namespace

double GetUptimeSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - ProgramStart()).count();
}

std::string FormatLogLine (const spdlog::details::log_msg& message, const std::string& threadName, double uptimeSeconds)
{
    using namespace std::chrono;
    const auto time = system_clock::to_time_t (message.time);
    std::tm local{};
    localtime_r (&time, &local);
    const auto millis = duration_cast<milliseconds> (message.time.time_since_epoch()).count() % 1000;

    fmt::memory_buffer line;
    fmt::format_to (std::back_inserter (line),
                    "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03} ({:8.3f}s) [{:<16}] {:>23}:{:<5} {:>7}| ",
                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                    millis, uptimeSeconds, threadName, LoggedFileName (message.source.filename), message.source.line,
                    LevelName (message.level));
    line.append (message.payload.begin(), message.payload.end());
    line.push_back ('\n');
    return fmt::to_string (line);
}

LogSink::LogSink() = default;

LogSink::~LogSink()
{
    if (file != nullptr)
        std::fclose (file);
}

void LogSink::SetStderrLevel (spdlog::level::level_enum level)
{
    std::lock_guard<std::mutex> lock (mutex_);
    stderrLevel = level;
}

spdlog::level::level_enum LogSink::GetStderrLevel()
{
    std::lock_guard<std::mutex> lock (mutex_);
    return stderrLevel;
}

bool LogSink::OpenFile (const std::string& path, const std::string& headerLines, std::string& error)
{
    std::lock_guard<std::mutex> lock (mutex_);
    if (file != nullptr)
    {
        std::fclose (file);
        file = nullptr;
    }
    // Only a regular file of ours, never waiting on a FIFO (the descriptor is close-on-exec, so
    // the log does not leak into programs we start). A log that cannot be had is skipped: the
    // lines held for it go, so nothing piles up in memory.
    file = platform::OpenRegularStream (path, platform::FileAccess::Append, error, 0666);
    if (file == nullptr)
    {
        holding = false;
        held = {};
        return false;
    }
    std::fwrite (headerLines.data(), 1, headerLines.size(), file);
    std::fwrite (held.data(), 1, held.size(), file);
    std::fflush (file);
    holding = false;
    held = {};
    return true;
}

void LogSink::CloseFile()
{
    std::lock_guard<std::mutex> lock (mutex_);
    if (file != nullptr)
        std::fclose (file);
    file = nullptr;
    holding = false;
    held = {};
}

void LogSink::HoldLines()
{
    std::lock_guard<std::mutex> lock (mutex_);
    holding = true;
}

bool LogSink::IsHolding()
{
    std::lock_guard<std::mutex> lock (mutex_);
    return holding;
}

bool LogSink::HasFile()
{
    std::lock_guard<std::mutex> lock (mutex_);
    return file != nullptr;
}

void LogSink::sink_it_ (const spdlog::details::log_msg& message)
{
    const bool toStderr = message.level >= stderrLevel && stderrLevel != spdlog::level::off;
    const bool toMemory = holding && file == nullptr;
    if (!toStderr && file == nullptr && !toMemory)
        return;

    const auto line = FormatLogLine (message, GetThreadName().toStdString(), GetUptimeSeconds());
    if (toStderr)
    {
        std::fwrite (line.data(), 1, line.size(), stderr);
        std::fflush (stderr);
    }
    if (file != nullptr)
    {
        std::fwrite (line.data(), 1, line.size(), file);
        std::fflush (file);
    }
    else if (toMemory)
        held += line;
}

void LogSink::flush_()
{
    std::fflush (stderr);
    if (file != nullptr)
        std::fflush (file);
}
} // namespace zov::detail
