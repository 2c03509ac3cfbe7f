#pragma once

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace zov::detail
{
// Formats each message once into the common line layout and writes it to standard error (at or
// above the standard-error level) and to the log file (every level), flushing both at once so a
// crash loses nothing. Runs on the logging thread, so the thread name is that of the caller.
class LogSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    LogSink();
    ~LogSink() override;

    void SetStderrLevel (spdlog::level::level_enum level);
    spdlog::level::level_enum GetStderrLevel();

    // Opens path for appending and writes the header lines, then any held lines; closes any
    // earlier file. False (with error set) when it cannot be opened.
    bool OpenFile (const std::string& path, const std::string& headerLines, std::string& error);
    void CloseFile();
    bool HasFile();
    // Until the next OpenFile or CloseFile, every line is kept in memory for the file.
    void HoldLines();
    bool IsHolding();

protected:
    void sink_it_ (const spdlog::details::log_msg& message) override;
    void flush_() override;

private:
    std::FILE* file = nullptr;
    bool holding = false;
    std::string held;
    spdlog::level::level_enum stderrLevel = spdlog::level::info;
};

// One log line, ending in a newline.
std::string FormatLogLine (const spdlog::details::log_msg& message, const std::string& threadName,
                           double uptimeSeconds);

// Seconds since the program was loaded, on a clock that never jumps.
double GetUptimeSeconds();
} // namespace zov::detail
