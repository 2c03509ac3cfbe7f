// Detached starts, the launcher restart and opening files: argument vectors, never a shell.
#include "TestEnv.h"
#include <Common/Platform/Folders.h>
#include <Common/Platform/OpenWithDefaultApp.h>
#include <Common/Platform/Spawn.h>
#include <Common/Platform/StartProgram.h>
#include <Common/System/ShellHelpers.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace zov::platform;

namespace
{
// Drops the first line, which holds the working directory the recorder prints, leaving the
// arguments. Text without a newline gives an empty string.
std::string AfterFirstLine (const std::string& text)
{
    auto newline = text.find ('\n');
    return newline == std::string::npos ? std::string() : text.substr (newline + 1);
}

class SpawnTest : public qztest::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        qztest::BecomeSubreaper();
    }
    void TearDown() override
    {
        // The program folder override that a test sets is cleared here, so it does not carry into
        // the next test.
        SetProgramFolderForTesting ("");
        PlatformTest::TearDown();
    }

    // A stand-in program that writes its folder and arguments, one per line, to `marker`.
    void WriteRecorder (const std::string& path, const std::string& marker)
    {
        // Prints the working directory, then $0 and each argument on its own line, then end. The
        // output goes to a .tmp file that is then renamed, so the marker appears only once
        // complete and WaitForFile never reads half of it.
        qztest::WriteScript (path, "{ pwd; for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done; echo end; } > '" +
                                       marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n");
    }
};
} // namespace

namespace
{
// The argument the launcher is expected to get, naming this test process by its pid.
std::string WaitPid()
{
    return "--wait-pid=" + std::to_string (::getpid());
}
} // namespace

TEST_F (SpawnTest, RelaunchRunsTheLauncherWithTheRestartArguments)
{
    const auto folder = temp.file ("Program Files");
    ::mkdir (folder.c_str(), 0755);
    SetProgramFolderForTesting (folder);
    const auto marker = temp.file ("relaunch");
    // The Tevvo script is not written yet, so the relaunch fails.
    EXPECT_FALSE (zov::sarvik::RelaunchSettingsProgram ("")) << "no launcher yet";

    WriteRecorder (folder + "/Tevvo", marker);
    ASSERT_TRUE (zov::sarvik::RelaunchSettingsProgram (""));
    // Expected order: the launcher path, --launch-ui, --delay=3000, then the caller's extra
    // argument if any, and --wait-pid last. The second case shows this with --launch-main-setting.
    EXPECT_EQ (AfterFirstLine (qztest::WaitForFile (marker)),
               folder + "/Tevvo\n--launch-ui\n--delay=3000\n" + WaitPid() + "\nend\n");

    ::unlink (marker.c_str());
    ASSERT_TRUE (zov::sarvik::RelaunchSettingsProgram ("--launch-main-setting"));
    EXPECT_EQ (AfterFirstLine (qztest::WaitForFile (marker)),
               folder + "/Tevvo\n--launch-ui\n--delay=3000\n--launch-main-setting\n" + WaitPid() + "\nend\n");
}

TEST_F (SpawnTest, OpenerGetsThePathAsOneArgumentInItsFolder)
{
    const auto bin = temp.file ("bin");
    ::mkdir (bin.c_str(), 0755);
    const auto marker = temp.file ("opened");
    WriteRecorder (bin + "/xdg-open", marker);
    env.Set ("PATH", bin + ":/usr/bin:/bin");

    const auto docs = temp.file ("my docs");
    ::mkdir (docs.c_str(), 0755);
    struct Case
    {
        std::string given;
        std::string opened;
    };
    // Each given path must arrive as one argument with its outer quotes removed. The first holds a
    // command substitution, the second is wrapped in double quotes, and the third is in single
    // quotes around ;, | and backticks.
    const Case cases[] = {
        {docs + "/read me $(touch pwned).txt", docs + "/read me $(touch pwned).txt"},
        {"\"" + docs + "/setup.exe\"", docs + "/setup.exe"},
        {"'" + docs + "/a;b|c`d`.zip'", docs + "/a;b|c`d`.zip"},
    };
    for (const auto& c : cases)
    {
        ::unlink (marker.c_str());
        ASSERT_TRUE (zov::sarvik::ShellExecuteOpen (juce::String::fromUTF8 (c.given.c_str()), "--quiet"));
        // The opener runs in the file's folder, which is why the marker's first line is docs.
        EXPECT_EQ (qztest::WaitForFile (marker), docs + "\n" + bin + "/xdg-open\n" + c.opened + "\nend\n");
    }
    // Had any path gone through a shell, $(touch pwned) would have made this file, either in docs
    // or in the current folder.
    EXPECT_FALSE (juce::File (juce::String (docs + "/pwned")).exists());
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("pwned").exists());

    // A relative name is made absolute, so it can never read as an option of the opener.
    ::unlink (marker.c_str());
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // With docs as the current folder, the relative name --help becomes docs/--help.
    juce::File (juce::String (docs)).setAsCurrentWorkingDirectory();
    EXPECT_TRUE (OpenWithDefaultApp ("--help", ""));
    cwd.setAsCurrentWorkingDirectory();
    EXPECT_EQ (qztest::WaitForFile (marker), docs + "\n" + bin + "/xdg-open\n" + docs + "/--help\nend\n");

    // With no xdg-open on PATH, opening fails instead of reporting success.
    env.Set ("PATH", temp.file ("empty"));
    EXPECT_FALSE (zov::sarvik::ShellExecuteOpen (juce::String (docs + "/x.txt"), ""));
}

TEST_F (SpawnTest, StartProgramRunsTheFileItselfWithItsArgumentsAndReportsFailures)
{
    const auto folder = temp.file ("update folder");
    ::mkdir (folder.c_str(), 0700);
    const auto installer = folder + "/setup.exe";
    const auto marker = temp.file ("installer");
    WriteRecorder (installer, marker);
    ASSERT_TRUE (StartProgram (installer, {"/isota=true", "two words"}, false));
    // The installer runs in its own folder, with $0 as its full path and each argument kept whole,
    // including the one with a space.
    EXPECT_EQ (qztest::WaitForFile (marker), folder + "\n" + installer + "\n/isota=true\ntwo words\nend\n");

    ::chmod (installer.c_str(), 0600);
    EXPECT_FALSE (StartProgram (installer, {}, false)) << "not executable";
    // A file that does not exist fails too.
    EXPECT_FALSE (StartProgram (folder + "/missing.exe", {}, false));
    EXPECT_FALSE (StartProgram ("setup.exe", {}, false)) << "a bare name is never looked up in PATH";
}

TEST_F (SpawnTest, DetachedChildGetsNoDescriptorsOrStreamsOfOursAndMissingProgramsFail)
{
    const auto marker = temp.file ("fds");
    const auto script = temp.file ("probe");
    // The streams are read before the block's own redirection replaces the standard output.
    qztest::WriteScript (script, "s0=$(readlink /proc/$$/fd/0); s1=$(readlink /proc/$$/fd/1); "
                                 "s2=$(readlink /proc/$$/fd/2)\n"
                                 "{ if [ -e /proc/$$/fd/57 ]; then echo inherited; else echo clean; fi; "
                                 "printf '%s\\n' \"$s0\" \"$s1\" \"$s2\"; "
                                 "cut -d' ' -f6 /proc/$$/stat; } > '" +
                                     marker + ".tmp' && mv '" + marker + ".tmp' '" + marker + "'\n");
    // Descriptor 57 is made with dup2, which leaves close-on-exec off, so a child that inherited
    // descriptors would find /proc/$$/fd/57.
    int fd = ::open ("/dev/null", O_RDONLY);
    ASSERT_EQ (::dup2 (fd, 57), 57); // not close-on-exec
    ::close (fd);
    // Our output is a pipe, as under `program | tee log`: the program must not hold it.
    int pipeFds[2];
    ASSERT_EQ (::pipe (pipeFds), 0);
    // Standard output and error are saved and pointed at the pipe only for the spawn. Flushing
    // first keeps buffered test output out of the pipe.
    const int savedOut = ::dup (1), savedErr = ::dup (2);
    ::fflush (stdout);
    ::dup2 (pipeFds[1], 1);
    ::dup2 (pipeFds[1], 2);
    auto result = SpawnDetached ({script});
    ::dup2 (savedOut, 1);
    ::dup2 (savedErr, 2);
    // The parent closes the saved copies, the write end and 57; the read end stays open until the
    // marker has been read.
    for (int f : {savedOut, savedErr, pipeFds[1], 57})
        ::close (f);
    ASSERT_TRUE (result.started);
    EXPECT_GT (result.pid, 0u);
    auto text = qztest::WaitForFile (marker);
    ::close (pipeFds[0]);
    // "clean" plus its newline is 6 characters. Three /dev/null lines of 10 characters each
    // follow, 30 in all, and the rest is the child's session id from field 6 of /proc/<pid>/stat.
    EXPECT_EQ (text.substr (0, 6), "clean\n");
    text = text.substr (6);
    EXPECT_EQ (text.substr (0, 30), "/dev/null\n/dev/null\n/dev/null\n") << "standard streams are not ours";
    // It runs in a session of its own, not in ours.
    EXPECT_NE (text.substr (30), std::to_string (::getsid (0)) + "\n");
    EXPECT_EQ (qztest::WaitForExit ((pid_t) result.pid), 0);

    auto missing = SpawnDetached ({temp.file ("nothing-here")});
    EXPECT_FALSE (missing.started);
    EXPECT_NE (missing.error, 0);
    // An empty argument vector starts nothing.
    EXPECT_FALSE (SpawnDetached ({}).started);
}

TEST_F (SpawnTest, TheCallerPlacesTheProgramBeforeItRunsAndMayWaitForItsEnd)
{
    const auto marker = temp.file ("ran");
    const auto script = temp.file ("program");
    // The program prints three variables and exits with 3, so a matching exit code shows that the
    // wait collected its status.
    qztest::WriteScript (script, "echo \"$DISPLAY $XAUTHORITY $KEPT\" > '" + marker + "'\nexit 3\n");
    // The test's own environment: DISPLAY is :1, XAUTHORITY is unset and KEPT is set.
    env.Set ("DISPLAY", ":1");
    env.Set ("XAUTHORITY", std::nullopt);
    env.Set ("KEPT", "kept");

    // The hook sees the program made but not yet run: nothing of it has happened yet.
    SpawnOptions options;
    // setEnvironment overrides DISPLAY and adds XAUTHORITY. The entry without = does not stop the
    // start, and the expected output shows that the inherited KEPT survives.
    options.setEnvironment = {"DISPLAY=:9", "XAUTHORITY=/x/auth", "not a setting"};
    ProcessId seen = 0;
    bool ranBefore = true;
    // The hook gets the new pid, then waits 200 ms. If the marker still does not exist after that,
    // the program has not run before the hook returned.
    options.beforeExec = [&] (ProcessId pid)
    {
        seen = pid;
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        ranBefore = ::access (marker.c_str(), F_OK) == 0;
    };
    // Waiting up to 10 seconds lets the result carry exit code 3.
    options.waitForExitMs = 10000;
    const auto result = SpawnDetached ({script}, options);
    ASSERT_TRUE (result.started);
    EXPECT_EQ (seen, result.pid);
    EXPECT_FALSE (ranBefore);
    EXPECT_FALSE (result.timedOut);
    EXPECT_EQ (result.exitCode, 3);
    EXPECT_EQ (qztest::ReadTextFile (marker), ":9 /x/auth kept\n");

    // A program that outlives the wait: reported, and left running (detached).
    SpawnOptions brief;
    // /bin/sleep 2 outlasts the 200 ms wait: timedOut is set and exitCode is -1. kill with signal
    // 0 then shows the program still runs, and the test kills it.
    brief.waitForExitMs = 200;
    const auto slow = SpawnDetached ({"/bin/sleep", "2"}, brief);
    ASSERT_TRUE (slow.started);
    EXPECT_TRUE (slow.timedOut);
    EXPECT_EQ (slow.exitCode, -1);
    EXPECT_EQ (::kill ((pid_t) slow.pid, 0), 0);
    ::kill ((pid_t) slow.pid, SIGKILL);
}

TEST_F (SpawnTest, RootStartsProgramsAsTheSessionUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    auto sessions = std::make_shared<qztest::UidSessions>();
    // A fake session table: user 65534 is at the console, with account name nobody and home
    // /nonexistent.
    sessions->console = 65534;
    sessions->users[65534] = UserAccount{"nobody", 65534, "/nonexistent"};
    SetSessionsForTesting (sessions);

    const auto shared = temp.file ("shared");
    ::mkdir (shared.c_str(), 0777);
    ::chmod (shared.c_str(), 0777);
    ::chmod (temp.path().c_str(), 0711);
    const auto marker = shared + "/who";
    const auto script = shared + "/probe";
    qztest::WriteScript (script, "{ id -u; id -g; printf '%s\\n' \"$HOME\"; } > '" + marker + ".tmp' && mv '" + marker +
                                     ".tmp' '" + marker + "'\n");
    auto result = SpawnDetached ({script});
    ASSERT_TRUE (result.started);
    // uid, gid and HOME all come from the session user's account.
    EXPECT_EQ (qztest::WaitForFile (marker), "65534\n65534\n/nonexistent\n");

    // Nobody at the console: nothing is started as root in their place.
    sessions->console = kNoSession;
    EXPECT_FALSE (SpawnDetached ({script}).started);
    SpawnOptions asIs;
    asIs.asSessionUser = false;
    // With asSessionUser off, the program starts as the caller even with nobody at the console.
    EXPECT_TRUE (SpawnDetached ({"/bin/true"}, asIs).started);
}
