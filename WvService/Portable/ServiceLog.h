#pragma once

#include <string>

// The service's log: the common line layout of every program's log
// (`date time ( uptime ) [thread name] file:line LEVEL| message`), without the toolkit, so
// both hosts build it. Lines go to standard error and, once attached, to the log file.
namespace zov::service
{
enum class LogLevel
{
    Info,
    Warning,
    Error
};

// Moves a log larger than 50 MiB to "<baseName>_OLD.log" beside it, then appends to the file.
// False when the file cannot be opened (lines then go to standard error only).
bool initServiceLog (const std::string& logFile, const std::string& baseName);
void shutdownServiceLog();

void SetServiceThreadName (const std::string& name);
void WriteServiceLog (LogLevel level, const char* file, int line, const std::string& text);
} // namespace zov::service

#define SERVICE_LOG_INFO(text)                                                                                         \
    ::zov::service::WriteServiceLog (::zov::service::LogLevel::Info, __FILE__, __LINE__, text)
#define SERVICE_LOG_WARNING(text)                                                                                      \
    ::zov::service::WriteServiceLog (::zov::service::LogLevel::Warning, __FILE__, __LINE__, text)
#define SERVICE_LOG_ERROR(text)                                                                                        \
    ::zov::service::WriteServiceLog (::zov::service::LogLevel::Error, __FILE__, __LINE__, text)
