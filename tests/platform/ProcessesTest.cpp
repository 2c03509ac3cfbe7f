// Finding programs by exact name and session, with real processes started under known names.
#include "TestEnv.h"
#include <Common/Platform/ProcessTable.h>
#include <Common/System/Processes.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

using namespace zov::platform;

namespace
{
class ProcessesTest : public qztest::PlatformTest
{
protected:
    std::shared_ptr<qztest::UidSessions> sessions = std::make_shared<qztest::UidSessions>();
    std::vector<pid_t> children;

    void SetUp() override
    {
        PlatformTest::SetUp();
        sessions->console = (SessionId)::geteuid();
        SetSessionsForTesting (sessions);
    }

    void TearDown() override
    {
        for (auto pid : children)
        {
            ::kill (pid, SIGKILL);
            qztest::WaitForExit (pid);
        }
        PlatformTest::TearDown();
    }

    // Runs a copy of sleep under the given file name, optionally as another user.
    pid_t StartNamed (const std::string& name, int uid = -1)
    {
        const auto dir = temp.file ("bin");
        std::filesystem::create_directories (dir);
        std::filesystem::permissions (temp.path(), std::filesystem::perms::others_exec,
                                      std::filesystem::perm_options::add);
        std::filesystem::permissions (dir, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
        const auto path = dir + "/" + name;
        std::error_code ec;
        std::filesystem::copy_file ("/bin/sleep", path, std::filesystem::copy_options::skip_existing, ec);
        int ready[2];
        if (::pipe (ready) != 0)
            return -1;
        pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close (ready[0]);
            ::fcntl (ready[1], F_SETFD, FD_CLOEXEC);
            if (uid >= 0 && (::setresgid (uid, uid, uid) != 0 || ::setresuid (uid, uid, uid) != 0))
                ::_exit (2);
            ::execl (path.c_str(), path.c_str(), "60", (char*) nullptr);
            ::_exit (3);
        }
        ::close (ready[1]);
        char c;
        (void) !::read (ready[0], &c, 1); // returns at exec (close on exec), so the name is in place
        ::close (ready[0]);
        children.push_back (pid);
        return pid;
    }

    // A name that only this test process uses: the same suite of another build may run at the
    // same time on this machine.
    static std::string Own (const std::string& base) { return base + "P" + std::to_string (::getpid()); }

    static std::vector<std::uint32_t> Ids (const juce::String& name)
    {
        std::vector<std::uint32_t> ids;
        zov::sarvik::ListProcessIdsByName (name, ids);
        return ids;
    }

    static bool Contains (const std::vector<std::uint32_t>& ids, pid_t pid)
    {
        return std::find (ids.begin(), ids.end(), (std::uint32_t) pid) != ids.end();
    }
};
} // namespace

TEST_F (ProcessesTest, ProgramIsFoundByItsWholeNameOnly)
{
    // Names of our own, so that suites running side by side never see each other's programs.
    const auto name = Own ("QzProbeGamingUI");
    const pid_t ui = StartNamed (name);
    ASSERT_GT (ui, 0);
    const auto console = zov::sarvik::GetActiveConsoleSessionId();

    const auto lower = juce::String (name).toLowerCase().toStdString();
    const auto upper = juce::String (name).toUpperCase().toStdString();
    for (const auto& wanted : {name, name + ".exe", lower + ".exe", upper})
        EXPECT_TRUE (Contains (Ids (wanted), ui)) << wanted;
    const std::string others[] = {"GamingUI", "UI.exe", name + ".exe.bak", name + "X", ""};
    for (const auto& wanted : others)
        EXPECT_FALSE (Contains (Ids (wanted), ui)) << wanted;

    std::uint32_t found = 0;
    EXPECT_TRUE (zov::sarvik::FindProcessIdInSession (name + ".exe", console, found));
    EXPECT_EQ (found, (std::uint32_t) ui);
    EXPECT_FALSE (zov::sarvik::IsProgramRunningInSession (name + ".exe", console + 1));
}

TEST_F (ProcessesTest, AProcessWithAContainedNameDoesNotCountAsTheProgram)
{
    // Anyone could start a "Service" or "UI" to keep the real programs from being started.
    // (as a "Service" would stop "WvBgService" and a "UI" stop "WvGamingUI")
    ASSERT_GT (StartNamed ("QzProbe"), 0);
    ASSERT_GT (StartNamed ("Svc"), 0);
    const auto console = zov::sarvik::GetActiveConsoleSessionId();
    EXPECT_FALSE (zov::sarvik::IsProgramRunningInSession ("QzProbeBgSvc.exe", console));
    EXPECT_TRUE (zov::sarvik::IsProgramRunningInSession ("QzProbe.exe", console));
}

// A program of the same user in a PID namespace nested in this one (a container, a test's
// session) shows in /proc but is not the program the user runs here: a background program
// there must not keep the user's own from being started.
TEST_F (ProcessesTest, AProgramInANestedPidNamespaceIsNotRunningHere)
{
    const auto name = Own ("QzNested");
    const auto dir = temp.file ("bin");
    std::filesystem::create_directories (dir);
    const auto path = dir + "/" + name;
    ASSERT_TRUE (std::filesystem::copy_file ("/bin/sleep", path));
    // A user namespace too where the caller is not root.
    std::vector<const char*> argv{"/usr/bin/unshare"};
    if (::geteuid() != 0)
        argv.push_back ("-r");
    for (const char* a : {"--pid", "--fork", "--kill-child", path.c_str(), "60"})
        argv.push_back (a);
    argv.push_back (nullptr);
    const pid_t holder = ::fork();
    if (holder == 0)
    {
        ::execv (argv[0], const_cast<char* const*> (argv.data()));
        ::_exit (3);
    }
    ASSERT_GT (holder, 0);
    children.push_back (holder);

    // Seen in /proc under its name (from outside its namespace), once it runs.
    const auto seenInProc = [&name]
    {
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            std::error_code ec;
            const auto exe = std::filesystem::read_symlink (entry.path() / "exe", ec);
            if (!ec && exe.filename() == name)
                return true;
        }
        return false;
    };
    bool seen = false;
    for (int i = 0; i < 200 && !(seen = seenInProc()); ++i)
        ::usleep (10000);
    int status = 0;
    if (!seen && ::waitpid (holder, &status, WNOHANG) == holder)
    {
        children.clear();
        GTEST_SKIP() << "no PID namespace can be made here (unshare exited with " << WEXITSTATUS (status) << ")";
    }
    ASSERT_TRUE (seen);

    const auto console = zov::sarvik::GetActiveConsoleSessionId();
    EXPECT_FALSE (zov::sarvik::IsProgramRunningInSession (name + ".exe", console));
    EXPECT_TRUE (Ids (name).empty());

    const pid_t here = StartNamed (name); // the same program in this namespace counts
    ASSERT_GT (here, 0);
    EXPECT_TRUE (zov::sarvik::IsProgramRunningInSession (name + ".exe", console));
    EXPECT_EQ (Ids (name), std::vector<std::uint32_t>{(std::uint32_t) here});
}

TEST_F (ProcessesTest, AnExitedButUnreapedProgramIsNotRunning)
{
    // A tray that died but was not reaped yet must not keep a new one from being started.
    const auto name = Own ("QzTr"); // short: a zombie keeps only the kernel's 15-character name
    const pid_t tray = StartNamed (name);
    ASSERT_GT (tray, 0);
    const auto console = zov::sarvik::GetActiveConsoleSessionId();
    ASSERT_TRUE (zov::sarvik::IsProgramRunningInSession (name + ".exe", console));

    ::kill (tray, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ (::waitid (P_PID, (id_t) tray, &info, WEXITED | WNOWAIT), 0); // exited, left a zombie
    EXPECT_FALSE (zov::sarvik::IsProgramRunningInSession (name + ".exe", console));
}

TEST_F (ProcessesTest, SingleAndAllInTheConsoleSession)
{
    const auto name = Own ("QzSingleTest");
    const juce::String exe = name + ".exe";
    EXPECT_TRUE (zov::sarvik::AreAllProcessesInConsoleSession ("QzNoSuchProgram.exe"));
    EXPECT_FALSE (zov::sarvik::IsSingleProcessInConsoleSession ("QzNoSuchProgram.exe"));

    const pid_t first = StartNamed (name);
    EXPECT_TRUE (zov::sarvik::IsSingleProcessInConsoleSession (exe));
    EXPECT_TRUE (zov::sarvik::AreAllProcessesInConsoleSession (exe));

    StartNamed (name);
    EXPECT_FALSE (zov::sarvik::IsSingleProcessInConsoleSession (exe));
    EXPECT_TRUE (zov::sarvik::AreAllProcessesInConsoleSession (exe));

    ::kill (first, SIGKILL);
    qztest::WaitForExit (first);
    children.erase (children.begin());
    EXPECT_TRUE (zov::sarvik::IsSingleProcessInConsoleSession (exe));

    if (::geteuid() != 0)
        return;
    // One more in another user's session: still single at the console, no longer all there.
    StartNamed (name, 65534);
    EXPECT_TRUE (zov::sarvik::IsSingleProcessInConsoleSession (exe));
    EXPECT_FALSE (zov::sarvik::AreAllProcessesInConsoleSession (exe));
    std::vector<std::uint32_t> ids;
    EXPECT_TRUE (zov::sarvik::ListProcessIdsByName (exe, ids));
    EXPECT_EQ (ids.size(), 2u);
}

TEST_F (ProcessesTest, LongNamesAreNotCutAtTheKernelLimit)
{
    // "WvGamingTray.exe" is 16 characters; the kernel's own name stops at 15.
    const pid_t tray = StartNamed ("WvGamingTrayLong");
    EXPECT_TRUE (Contains (Ids ("WvGamingTrayLong"), tray));
    EXPECT_FALSE (Contains (Ids ("WvGamingTrayLon"), tray));
}

TEST_F (ProcessesTest, NoConsoleSessionFindsNothingAtTheConsole)
{
    StartNamed ("QzNoConsole");
    sessions->console = kNoSession;
    EXPECT_FALSE (zov::sarvik::IsSingleProcessInConsoleSession ("QzNoConsole"));
    EXPECT_FALSE (zov::sarvik::AreAllProcessesInConsoleSession ("QzNoConsole"));
    EXPECT_FALSE (zov::sarvik::IsProgramRunningInSession ("QzNoConsole", kNoSession));
}

TEST (SystemSessions, WithoutLogindTheCallerIsAtTheConsole)
{
    auto sessions = MakeSystemSessions();
    if (SessionsUseLogind())
        GTEST_SKIP() << "logind runs here; its answers depend on the machine";
    EXPECT_EQ (sessions->ActiveConsoleSession(), sessions->SessionOfProcess ((ProcessId)::getpid()));
    auto user = sessions->UserOfSession (sessions->ActiveConsoleSession());
    ASSERT_TRUE (user);
    EXPECT_EQ (user->uid, (std::uint32_t)::geteuid());
    EXPECT_EQ (sessions->SessionOfProcess (0x7FFFFFF0u), kNoSession);
}

TEST (SystemSessions, LogindQueriesAnswerEvenWithoutLogind)
{
    auto logind = MakeLogindSessions();
    if (!logind)
        GTEST_SKIP() << "built without sd-login";
    // Here logind may be missing: then there is no console session and nobody in it.
    const auto console = logind->ActiveConsoleSession();
    if (!SessionsUseLogind())
    {
        EXPECT_EQ (console, kNoSession);
        EXPECT_TRUE (logind->List().empty());
        EXPECT_FALSE (logind->UserOfSession (console));
    }
    (void) logind->SessionOfProcess ((ProcessId)::getpid());
}
