#pragma once

// Logging for every program: one log file per program plus standard error.
//
// Line layout (file and standard error alike):
//   2026-12-14 06:20:18.123 (   0.002s) [main thread     ]        JsonFile.cpp:42      INFO| text
// i.e. `date time ( uptime ) [thread name] file:line LEVEL| message`, levels INFO, WARNING, ERROR.
//
// Log through the macros, which capture file and line. They take a fmt-style format string
// that must be a literal; pass outside text as an argument, never as the format:
//   QZ_LOG_INFO ("Opened {} with {} buttons", file, count);
//   QZ_LOG_WARNING ("{}", message);
// juce::String and juce::File can be passed as arguments directly.
//
// Logging works before InitLogging (standard error only, level INFO) and from any thread.

#include <juce_core/juce_core.h>

#include <spdlog/spdlog.h>

#include <functional>
#include <optional>

#define QZ_LOG_AT(level, ...)                                                                                          \
    (::zov::GetLogger().log (::spdlog::source_loc{__FILE__, __LINE__, static_cast<const char*> (__func__)}, level,     \
                             __VA_ARGS__))

#define QZ_LOG_INFO(...) QZ_LOG_AT (::spdlog::level::info, __VA_ARGS__)
#define QZ_LOG_WARNING(...) QZ_LOG_AT (::spdlog::level::warn, __VA_ARGS__)
#define QZ_LOG_ERROR(...) QZ_LOG_AT (::spdlog::level::err, __VA_ARGS__)

namespace zov
{
// Moves a log larger than 50 MiB aside to "<baseName>_OLD.log" in its folder, starts logging
// from the process command line ("-v <level>" sets the standard-error level), names the calling
// thread "main thread", attaches the log file in append mode and writes the "OS     : " and
// "Version: " lines. Call once, on the message thread, before anything else logs.
void InitLogging (const juce::File& logFile, const juce::String& baseName);

// As InitLogging without the file: command-line options and thread name only.
void InitLoggingWithoutFile();

// As InitLogging, but the file is opened only by OpenDeferredLogFile; until then every line is
// kept in memory (and shown on standard error as usual). For a program whose log folder may
// still be rebuilt by another program: it writes nothing there until the folder is final.
void InitLoggingDeferred (const juce::File& logFile, const juce::String& baseName);
// Opens the file InitLoggingDeferred named and writes the kept lines into it, in order; does
// nothing when no file waits.
void OpenDeferredLogFile();

// Closes the log file; later lines go to standard error only.
void ShutdownLogging();

// Gives the process command line as a null-ended array of separate UTF-8 texts to fn, which may
// change the count (and reorder the array) as it consumes options. The texts are freed after fn.
using CommandLineFunction = std::function<void (int& argc, char** argv)>;
void RunWithCommandLineArgs (const CommandLineFunction& fn);
// The same for a given wide argument list.
void RunWithCommandLineArgs (int argc, const wchar_t* const* argv, const CommandLineFunction& fn);

// Names the calling thread in log lines (the operating system's thread name is left alone).
void SetThreadName (const juce::String& name);
// The name log lines show for the calling thread.
juce::String GetThreadName();

// The logger behind the macros; it lives until the process ends.
spdlog::logger& GetLogger();

namespace detail
{
// Takes "-v <level>" (also "-v<level>", "-v=<level>") out of the arguments. Levels: OFF, FATAL,
// ERROR, WARNING, INFO or a number (0 INFO, -1 WARNING, -2 ERROR, -3 FATAL, below that off,
// above 0 everything). A missing or malformed level is reported on standard error and ignored.
// argv holds argc + 1 entries, the last one null; it stays null-ended.
std::optional<spdlog::level::level_enum> TakeVerbosityOption (int& argc, char** argv);

// The operating-system name of the "OS     : " line, without " 64-bit".
juce::String GetOperatingSystemLabel (juce::SystemStats::OperatingSystemType type);

// What InitLogging does, with the arguments, file and version given (tests drive this).
// logFile may be juce::File() for no file.
void InitLoggingFromArgs (int& argc, char** argv, const juce::File& logFile, const juce::String& baseName,
                          const juce::String& version, bool deferFile = false);
} // namespace detail
} // namespace zov

// juce::String and juce::File as fmt arguments.
template <>
struct fmt::formatter<juce::String> : fmt::formatter<fmt::string_view>
{
    template <typename Context>
    auto format (const juce::String& text, Context& context) const
    {
        return fmt::formatter<fmt::string_view>::format (fmt::string_view (text.toRawUTF8(), text.getNumBytesAsUTF8()),
                                                         context);
    }
};

template <>
struct fmt::formatter<juce::File> : fmt::formatter<juce::String>
{
    template <typename Context>
    auto format (const juce::File& file, Context& context) const
    {
        return fmt::formatter<juce::String>::format (file.getFullPathName(), context);
    }
};
