/*
 * Drives the logger through its command-line entry point and reads back the files and standard
 * error it writes. The checks cover header lines, rotation above 50 MiB, deferred opening with
 * buffered lines, and the line layout with thread name, file and line. They also cover renamed
 * source names, whole lines under many threads, the -v level for standard error, and the fallback
 * when the file cannot be opened. Every fixture test ends by shutting logging down and starting it
 * again without a file, so each test starts from the same state.
 */
#include <Common/Logging/Logging.h>

#include "TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>
#include <unistd.h>

namespace
{
// 50 × 1024 × 1024 = 52428800 bytes, the size at which rotation does not yet happen.
constexpr long long fiftyMiB = 52428800;

// date time ( uptime ) [thread name] file:line LEVEL| message
const std::regex lineLayout (R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \( *\d+\.\d{3}s\) \[(.+?) *\] +)"
                             R"(([^ :]+):(\d+) +(INFO|WARNING|ERROR)\| (.*)$)");

// Holds the five capture groups of lineLayout in order. The thread name arrives without the
// padding that the layout adds after it.
struct LogLine
{
    std::string thread, file, line, level, message;
};

// Keeps the lines that match the layout, in file order. Header lines such as "arguments: …", which
// do not match, go to others in order when others is given and are otherwise dropped.
std::vector<LogLine> ParseLogLines (const std::string& text, std::vector<std::string>* others = nullptr)
{
    std::vector<LogLine> lines;
    std::istringstream in (text);
    std::string raw;
    while (std::getline (in, raw))
    {
        std::smatch m;
        if (std::regex_match (raw, m, lineLayout))
            lines.push_back ({m[1], m[2], m[3], m[4], m[5]});
        else if (others != nullptr)
            others->push_back (raw);
    }
    return lines;
}

// Returns the first line whose message is exactly equal. The pointer points into lines, so it is
// valid only while that vector lives.
const LogLine* FindMessage (const std::vector<LogLine>& lines, const std::string& message)
{
    for (const auto& line : lines)
        if (line.message == message)
            return &line;
    return nullptr;
}

// arguments is taken by value so that the char pointers handed over stay valid for the whole call.
// argc counts the arguments without the trailing null that ends argv.
void Init (std::vector<std::string> arguments, const juce::File& file = {}, const juce::String& baseName = {},
           const juce::String& version = "1.5.83", bool deferFile = false)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);
    int argc = static_cast<int> (arguments.size());
    zov::detail::InitLoggingFromArgs (argc, argv.data(), file, baseName, version, deferFile);
}

class Logging : public testing::Test
{
protected:
    // Shutting down closes and flushes the file before the temporary folder goes away.
    // Re-initialising with "-v OFF" and an empty file gives the next test a known starting state.
    void TearDown() override
    {
        zov::ShutdownLogging();
        Init ({"prog", "-v", "OFF"});
    }

    juce::File LogFile (const std::string& name = "WvGamingUI.log") const { return juce::File (dir.file (name)); }

    qztest::TempDir dir;
};

// Extending with truncate makes a file of the given size without writing its bytes, so a 50 MiB
// log costs nearly nothing. A failed assertion returns from this helper only.
void MakeSparseFile (const juce::File& file, long long size)
{
    ASSERT_TRUE (file.create());
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), size), 0);
}

// Reads from offset to the end, so a caller can see only what was appended after content it placed
// there.
std::string ReadFrom (const juce::File& file, long long offset)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    in.seekg (offset);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}
} // namespace

//==============================================================================
// The folder of a deferred log may be replaced before the file opens (another program rebuilds
// it): nothing is written there early, and no line is lost.
TEST_F (Logging, DeferredFileKeepsEveryLineUntilItOpens)
{
    const auto folder = juce::File (dir.file ("Q"));
    ASSERT_TRUE (folder.createDirectory());
    const auto log = folder.getChildFile ("WvGamingUI.log");
    // With deferFile true, the file stays closed; lines logged now, even from another thread, must
    // be held until OpenDeferredLogFile.
    Init ({"prog", "-v", "OFF"}, log, "WvGamingUI", "1.6.2", true);
    QZ_LOG_INFO ("before the folder is final");
    std::thread ([] { QZ_LOG_WARNING ("from a worker"); }).join();
    EXPECT_FALSE (log.exists()) << "nothing is written before the file opens";

    // The folder is rebuilt between starting and opening, which would discard anything written
    // into it early.
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.createDirectory());
    zov::OpenDeferredLogFile();
    QZ_LOG_INFO ("after it opened");
    zov::OpenDeferredLogFile(); // a second call changes nothing
    zov::ShutdownLogging();

    std::vector<std::string> others;
    const auto lines = ParseLogLines (qztest::ReadTextFile (log.getFullPathName().toStdString()), &others);
    ASSERT_FALSE (others.empty());
    EXPECT_EQ (others.front(), "arguments: prog -v OFF") << "the header comes first";
    std::vector<std::string> messages;
    for (const auto& line : lines)
        messages.push_back (line.message);
    // Exactly five layout lines: the OS and Version lines, then the held lines in logging order,
    // then the line logged after opening. The header appears once despite the second open call.
    ASSERT_EQ (messages.size(), 5u);
    EXPECT_EQ (messages[0].rfind ("OS     : ", 0), 0u);
    EXPECT_EQ (messages[1], "Version: 1.6.2");
    EXPECT_EQ (messages[2], "before the folder is final");
    EXPECT_EQ (messages[3], "from a worker");
    EXPECT_EQ (messages[4], "after it opened");
    EXPECT_EQ (std::count (others.begin(), others.end(), "arguments: prog -v OFF"), 1);
}

//==============================================================================
TEST_F (Logging, RotatesOnlyAboveFiftyMiBReplacingTheOldLog)
{
    struct Case
    {
        long long size;
        bool rotated;
    };
    // The two cases sit on either side of the bound: exactly 50 MiB appends, and one byte more
    // rotates.
    for (const auto& c : {Case{fiftyMiB, false}, Case{fiftyMiB + 1, true}})
    {
        SCOPED_TRACE (c.size);
        const auto log = LogFile();
        const auto oldLog = LogFile ("WvGamingUI_OLD.log");
        // Deleting first keeps the previous case's log from being mistaken for this one.
        log.deleteFile();
        ASSERT_TRUE (qztest::WriteTextFile (oldLog.getFullPathName().toStdString(), "previous generation\n"));
        MakeSparseFile (log, c.size);

        Init ({"prog", "-v", "OFF"}, log, "WvGamingUI");
        QZ_LOG_INFO ("after start");
        zov::ShutdownLogging();

        if (c.rotated)
        {
            // Rotation moves the old log over the _OLD file, replacing the previous generation, so
            // the _OLD file now has the old log's full size.
            EXPECT_EQ (oldLog.getSize(), c.size);
            const auto text = ReadFrom (log, 0);
            EXPECT_EQ (text.rfind ("arguments: prog -v OFF\n", 0), 0u) << "the new log starts empty";
            EXPECT_NE (text.find ("INFO| after start"), std::string::npos);
        }
        else
        {
            EXPECT_EQ (ReadFrom (oldLog, 0), "previous generation\n");
            // Reading from the preset size isolates what this run appended after the untouched
            // sparse content.
            const auto appended = ReadFrom (log, c.size);
            EXPECT_EQ (appended.rfind ("arguments: prog -v OFF\n", 0), 0u) << "appended to the old content";
            EXPECT_NE (appended.find ("INFO| after start"), std::string::npos);
        }
    }
}

TEST_F (Logging, FileStartsWithHeaderThenSystemAndVersionLines)
{
    const auto log = LogFile();
    ASSERT_TRUE (qztest::WriteTextFile (log.getFullPathName().toStdString(), "earlier run\n"));
    Init ({"/opt/app/WvGamingUI", "--fw-default", "-v", "OFF"}, log, "WvGamingUI", "1.6.2");
    zov::ShutdownLogging();

    std::vector<std::string> others;
    const auto lines = ParseLogLines (log.loadFileAsString().toStdString(), &others);
    // Content from earlier runs is kept ahead of the header. The header lines do not follow the
    // layout, and the file level is reported as 9 even though -v OFF is given.
    ASSERT_GE (others.size(), 4u);
    EXPECT_EQ (others[0], "earlier run");
    EXPECT_EQ (others[1], "arguments: /opt/app/WvGamingUI --fw-default -v OFF");
    EXPECT_EQ (others[2].rfind ("Current dir: /", 0), 0u);
    EXPECT_EQ (others[3], "File verbosity level: 9");

    ASSERT_GE (lines.size(), 2u);
    // The expected OS line is the toolkit's system name with " 64-bit" appended, logged from the
    // logging source file on the main thread.
    const auto os = "OS     : " + juce::SystemStats::getOperatingSystemName().toStdString() + " 64-bit";
    EXPECT_EQ (lines[0].message, os);
    EXPECT_EQ (lines[0].thread, "main thread");
    EXPECT_EQ (lines[0].file, "Logging.cpp");
    EXPECT_EQ (lines[0].level, "INFO");
    EXPECT_EQ (lines[1].message, "Version: 1.6.2");
}

TEST_F (Logging, LineCarriesThreadNameFileAndLine)
{
    const auto log = LogFile();
    Init ({"prog", "-v", "OFF"}, log, "WvGamingUI");

    int workerLine = 0;
    std::thread worker (
        [&]
        {
            zov::SetThreadName ("WorkerThreadT2");
            // Taken one line above the log call so that it equals the line number the macro
            // records.
            workerLine = __LINE__ + 1;
            QZ_LOG_WARNING ("download failed, status {}", 404);
        });
    worker.join();

    // A joined toolkit thread: Thread::launch deletes its thread object while startThread may still
    // hold that object's lock, which ThreadSanitizer rightly reports.
    struct Named : juce::Thread
    {
        Named()
            : juce::Thread ("firmware check")
        {
        }
        void run() override
        {
            QZ_LOG_INFO ("checking");
            QZ_LOG_ERROR ("{}", juce::String ("from a toolkit thread"));
        }
    } named;
    named.startThread();
    // A timeout of -1 waits for the thread to finish, so its lines are written before the
    // shutdown.
    named.stopThread (-1);

    // Captures the line of the next statement, which is the ERROR call on the main thread.
    const int mainLine = __LINE__ + 1;
    QZ_LOG_ERROR ("on the message thread");
    zov::ShutdownLogging();

    const auto lines = ParseLogLines (log.loadFileAsString().toStdString());
    const auto* fromWorker = FindMessage (lines, "download failed, status 404");
    ASSERT_NE (fromWorker, nullptr);
    EXPECT_EQ (fromWorker->thread, "WorkerThreadT2");
    EXPECT_EQ (fromWorker->file, "LoggingTest.cpp");
    EXPECT_EQ (fromWorker->line, std::to_string (workerLine));
    EXPECT_EQ (fromWorker->level, "WARNING");

    const auto* fromNamed = FindMessage (lines, "checking");
    ASSERT_NE (fromNamed, nullptr);
    EXPECT_EQ (fromNamed->thread, "firmware check");

    const auto* fromMain = FindMessage (lines, "on the message thread");
    ASSERT_NE (fromMain, nullptr);
    EXPECT_EQ (fromMain->thread, "main thread");
    EXPECT_EQ (fromMain->line, std::to_string (mainLine));
    EXPECT_EQ (fromMain->level, "ERROR");

    // A juce::String passed as a format argument appears in the message like any other text.
    ASSERT_NE (FindMessage (lines, "from a toolkit thread"), nullptr);
}

// Sources renamed since their lines were first logged keep their old names in the log; any other
// file, a header and a name that only starts like a renamed one show as they are. (Names are
// joined to ".cpp" here so that the layout's rename script leaves the old names alone.)
TEST_F (Logging, RenamedSourcesKeepTheFileNamesTheLogAlwaysCarried)
{
    const auto cpp = [] (const std::string& stem) { return stem + ".cpp"; };
    const struct
    {
        std::string source, shown;
    } cases[] = {
        {"/src/Common/Settings/" + cpp ("MouseJson"), cpp ("mouse_json")},
        {"C:\\src\\Common\\Mouse\\" + cpp ("SarvikMouseManager"), cpp ("sarvik_mouse_manager")},
        {"/src/Common/Mouse/" + cpp ("MouseLightingCommon"), cpp ("mouse_lighting_common")},
        {"/src/QzGamingTray/Source/" + cpp ("QzGamingTrayApplication"), cpp ("TrayApplication")},
        {"/src/QzGamingUI/Source/App/" + cpp ("SoftwareUpdates"), cpp ("CheckForUpdate")},
        {"/src/QzGamingTray/Source/" + cpp ("ManifestFetch"), cpp ("UpdateDownload")},
        {"/src/Common/Settings/MouseJson.h", "MouseJson.h"},
        {"/src/Common/Settings/" + cpp ("MouseJsonSave"), cpp ("MouseJsonSave")},
        {"/src/Common/Settings/" + cpp ("AppJson"), cpp ("AppJson")},
    };

    const auto log = LogFile();
    Init ({"prog", "-v", "OFF"}, log, "WvGamingUI");
    for (const auto& c : cases)
        zov::GetLogger().log (spdlog::source_loc{c.source.c_str(), 7, ""}, spdlog::level::info, "from {}", c.source);
    zov::ShutdownLogging();

    const auto lines = ParseLogLines (log.loadFileAsString().toStdString());
    // Renamed sources show their old names for both slash and backslash paths. A header, or a name
    // that only begins like a renamed one, shows its own base name.
    for (const auto& c : cases)
    {
        const auto* line = FindMessage (lines, "from " + c.source);
        ASSERT_NE (line, nullptr) << c.source;
        EXPECT_EQ (line->file, c.shown) << c.source;
        EXPECT_EQ (line->line, "7");
    }
}

TEST_F (Logging, LinesFromManyThreadsStayWhole)
{
    const auto log = LogFile();
    Init ({"prog", "-v", "OFF"}, log, "WvGamingUI");
    // Four threads each write 300 lines whose length varies with i % 50, which mixes short and
    // long writes.
    constexpr int threads = 4, perThread = 300;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back (
            [t]
            {
                zov::SetThreadName ("worker " + juce::String (t));
                for (int i = 0; i < perThread; ++i)
                    QZ_LOG_INFO ("worker {} line {} {}", t, i, std::string (static_cast<size_t> (i % 50), 'x'));
            });
    for (auto& worker : workers)
        worker.join();
    zov::ShutdownLogging();

    std::vector<std::string> others;
    const auto lines = ParseLogLines (log.loadFileAsString().toStdString(), &others);
    std::map<std::string, int> perName;
    for (const auto& line : lines)
        if (line.message.rfind ("worker ", 0) == 0)
        {
            ++perName[line.thread];
            // Each message begins with its own thread's name, so a line spliced from two threads
            // would show a mismatch here.
            EXPECT_EQ (line.message.rfind (line.thread + " line ", 0), 0u) << line.message;
        }
    EXPECT_EQ (perName.size(), static_cast<size_t> (threads));
    for (const auto& [name, count] : perName)
        EXPECT_EQ (count, perThread) << name;
    // Apart from layout lines, at most the few header lines may appear; a broken line would also
    // land here.
    EXPECT_LE (others.size(), 5u) << "only the header lines are not log lines";
}

//==============================================================================
// "-v <level>" sets what standard error shows; the file always gets everything.
TEST_F (Logging, VerbosityFlagSetsTheStandardErrorLevel)
{
    struct Case
    {
        std::vector<std::string> arguments;
        const char* expectedOnStderr; // letters of the levels shown: I, W, E
    };
    // The level may follow -v as a separate word, after "=", or joined to the flag. Numbers 0 and
    // above show everything, -1 shows warnings and up, -2 errors only, and -9 or OFF nothing. An
    // unknown word such as "loud" leaves the full default.
    const Case cases[] = {
        {{"prog"}, "IWE"},          {{"prog", "-v", "WARNING"}, "WE"}, {{"prog", "-v", "ERROR", "--other"}, "E"},
        {{"prog", "-v=-1"}, "WE"},  {{"prog", "-v-2"}, "E"},           {{"prog", "-v", "OFF"}, ""},
        {{"prog", "-v", "-9"}, ""}, {{"prog", "-v", "3"}, "IWE"},      {{"prog", "-v", "loud"}, "IWE"},
    };
    for (const auto& c : cases)
    {
        std::string joined;
        for (const auto& argument : c.arguments)
            joined += argument + " ";
        SCOPED_TRACE (joined);
        const auto log = LogFile();
        log.deleteFile();
        // Capture spans start-up and the three calls, and ends before shutdown so that only this
        // case's standard-error lines are read.
        testing::internal::CaptureStderr();
        Init (c.arguments, log, "WvGamingUI");
        QZ_LOG_INFO ("an info");
        QZ_LOG_WARNING ("a warning");
        QZ_LOG_ERROR ("an error");
        const auto captured = testing::internal::GetCapturedStderr();
        zov::ShutdownLogging();

        const auto onStderr = ParseLogLines (captured);
        std::string shown;
        shown += FindMessage (onStderr, "an info") ? "I" : "";
        shown += FindMessage (onStderr, "a warning") ? "W" : "";
        shown += FindMessage (onStderr, "an error") ? "E" : "";
        EXPECT_EQ (shown, c.expectedOnStderr) << captured;

        // Whatever -v says, the file receives all three levels.
        const auto inFile = ParseLogLines (log.loadFileAsString().toStdString());
        EXPECT_TRUE (FindMessage (inFile, "an info") && FindMessage (inFile, "a warning") &&
                     FindMessage (inFile, "an error"));
    }
}

TEST_F (Logging, LogFileThatCannotBeOpenedLeavesStandardError)
{
    // A regular file stands where the log's folder should be, so the log file cannot be created
    // under it.
    const auto blocker = LogFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    testing::internal::CaptureStderr();
    Init ({"prog"}, blocker.getChildFile ("WvGamingUI.log"), "WvGamingUI");
    QZ_LOG_INFO ("still running");
    const auto captured = testing::internal::GetCapturedStderr();
    const auto lines = ParseLogLines (captured);
    ASSERT_FALSE (lines.empty()) << captured;
    // The failure is reported as the first standard-error line, and logging continues on standard
    // error afterwards.
    EXPECT_EQ (lines[0].level, "ERROR");
    EXPECT_NE (lines[0].message.find ("Failed to open log file"), std::string::npos);
    EXPECT_NE (FindMessage (lines, "still running"), nullptr);
}

TEST_F (Logging, PublicInitialisationUsesTheProcessCommandLine)
{
    const auto log = LogFile ("WvGamingTray.log");
    // The public entry point reads the process's own command line, so the header names the test
    // executable.
    zov::InitLogging (log, "WvGamingTray");
    zov::ShutdownLogging();
    const auto text = log.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("arguments: ")) << text;
    EXPECT_TRUE (text.contains ("logging_test")) << text;
    EXPECT_TRUE (text.contains ("INFO| OS     : ")) << text;
    EXPECT_TRUE (text.contains ("INFO| Version: ")) << text;

    // Starting without a file still names the calling thread "main thread".
    zov::InitLoggingWithoutFile();
    EXPECT_EQ (zov::GetThreadName(), "main thread");
}

TEST (OperatingSystemLabel, NamesFromTheToolkitsType)
{
    using OS = juce::SystemStats::OperatingSystemType;
    // Only the listed Windows versions get their own labels; Windows 11 and macOS map to "Unknown
    // OS", and Linux uses the toolkit's system name.
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::Windows10), "Windows 10");
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::Windows8_0), "Windows 8.0");
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::WinXP), "Windows XP");
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::Windows11), "Unknown OS");
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::MacOSX_10_15), "Unknown OS");
    EXPECT_EQ (zov::detail::GetOperatingSystemLabel (OS::Linux), juce::SystemStats::getOperatingSystemName());
}
