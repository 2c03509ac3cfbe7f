// The real programs, each in a session of its own, with something that is no regular file of
// the user at a path it opens (a FIFO, a folder, a socket, a dangling link): each starts or
// refuses with a line, within a bound, and ends on SIGTERM. And a runtime folder made first by
// another user: never used; the programs use the user's own fallback, or say which folder and
// whose it is and end with a failure.
#include "ProgramSession.h"
#include "UnixSockets.h"
#include "XServer.h"

#include <Common/Platform/ServiceWire.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using qztest::ProgramSession;

constexpr int kStartMs = 30000;
constexpr int kEndMs = 15000;

enum class Kind
{
    Fifo,
    Folder,
    Socket,
    DanglingLink
};

const char* NameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::Fifo:
            return "FIFO";
        case Kind::Folder:
            return "folder";
        case Kind::Socket:
            return "socket";
        case Kind::DanglingLink:
            return "dangling link";
    }
    return "";
}

bool Make (Kind kind, const std::string& path)
{
    std::error_code ec;
    // The folder as the program makes it: private (the service logs only into such a folder).
    fs::create_directories (fs::path (path).parent_path(), ec);
    ::chmod (fs::path (path).parent_path().c_str(), 0700);
    switch (kind)
    {
        case Kind::Fifo:
            return ::mkfifo (path.c_str(), 0600) == 0;
        case Kind::Folder:
            // Not empty, so nothing may simply remove it.
            return ::mkdir (path.c_str(), 0700) == 0 && qztest::WriteTextFile (path + "/keep", "keep");
        case Kind::Socket:
            return qztest::MakeSocketEntry (path);
        case Kind::DanglingLink:
            return ::symlink ((path + ".nowhere").c_str(), path.c_str()) == 0;
    }
    return false;
}

// A file of the runtime folder whose name starts so.
bool RuntimeFileStartingWith (const ProgramSession& session, const std::string& prefix)
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator (session.RuntimeDir() + "/sarvik", ec))
        if (entry.path().filename().string().rfind (prefix, 0) == 0)
            return true;
    return false;
}

struct Program
{
    const char* name;
    // Started and past what the entry could have held up.
    std::function<bool (ProgramSession&, qztest::ChildProcess&)> started;
};

const Program kSettings{"WvGamingUI", [] (ProgramSession& s, qztest::ChildProcess& p)
                        { return s.WaitForWindow (p.Pid(), kStartMs).has_value(); }};
const Program kTray{"WvGamingTray", [] (ProgramSession& s, qztest::ChildProcess&) {
                        return qztest::WaitUntil ([&] { return RuntimeFileStartingWith (s, "ev-g-07DD94F6"); },
                                                  kStartMs);
                    }};
const Program kBackground{
    "WvBgService", [] (ProgramSession& s, qztest::ChildProcess&)
    {
        return qztest::WaitUntil (
            [&] { return RuntimeFileStartingWith (s, "ev-l") && s.WaitForProcess ("WvGamingTray", true, 0); },
            kStartMs);
    }};
const Program kService{"WvService", [] (ProgramSession& s, qztest::ChildProcess&) {
                           return qztest::WaitUntil ([&] { return RuntimeFileStartingWith (s, "WvPkService.sock"); },
                                                     kStartMs);
                       }};

struct LocalFiles : ::testing::Test
{
    qztest::PrivateXServer server;

    void SetUp() override { ASSERT_FALSE (server.Display().empty()); }
};

// Every path a program opens of its own, with every kind of entry in the way.
TEST_F (LocalFiles, EntriesThatAreNoFilesOfTheUserNeitherHoldUpNorBreakAProgram)
{
    struct Path
    {
        const Program* program;
        std::string relative; // below the session's root
        bool isLog;           // refused with a line on standard error
    };
    const std::string q = "config/Sarvik/Gaming Mouse/Q/";
    const std::string m = "config/Sarvik/Gaming Mouse/M/";
    const Path paths[] = {
        {&kSettings, q + "WvGamingUI.log", true},    {&kSettings, q + "mouse.json", false},
        {&kSettings, q + "app.json", false},         {&kSettings, q + "ui_firsttime", false},
        {&kTray, m + "WvGamingTray.log", true},      {&kTray, q + "mouse.json", false},
        {&kBackground, q + "WvBgService.log", true}, {&kService, "state/Sarvik/WvService.log", true},
    };
    for (const auto& path : paths)
        for (const auto kind : {Kind::Fifo, Kind::Folder, Kind::Socket, Kind::DanglingLink})
        {
            const std::string what = std::string (path.program->name) + ": " + NameOf (kind) + " at " + path.relative;
            SCOPED_TRACE (what);
            ProgramSession session;
            ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
            session.SetDisplay (server.Display());
            ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService());
            ASSERT_TRUE (session.StartVirtualMouse());
            const auto full = session.Root() + "/" + path.relative;
            std::error_code ec;
            fs::remove (full, ec);
            ASSERT_TRUE (Make (kind, full));

            auto* program = session.StartProgram (path.program->name);
            ASSERT_NE (program, nullptr);
            EXPECT_TRUE (path.program->started (session, *program)) << session.ErrorOutput (path.program->name);
            // A log that cannot be had is said once, on standard error (the settings program
            // opens its log once its data folder is settled).
            if (path.isLog)
            {
                EXPECT_TRUE (qztest::WaitUntil (
                    [&] { return session.ErrorOutput (path.program->name).find (full + " is ") != std::string::npos; },
                    kStartMs))
                    << session.ErrorOutput (path.program->name);
            }
            ASSERT_TRUE (program->Signal (SIGTERM));
            const auto code = program->WaitForExit (kEndMs);
            EXPECT_TRUE (code.has_value()) << "SIGTERM did not end it";
            EXPECT_FALSE (program->EndedBySignal()) << "it did not end by itself on SIGTERM";
            // The entry is still what it was where nothing of the user's was lost by replacing it.
            if (kind == Kind::Folder)
            {
                EXPECT_EQ (qztest::ReadTextFile (full + "/keep"), "keep");
            }
            session.StopAll();
        }
}

// The modes of the shared-memory segments a process made (/proc/sysvipc/shm, by creator).
std::vector<unsigned> SegmentModesOf (pid_t pid)
{
    std::vector<unsigned> modes;
    std::ifstream table ("/proc/sysvipc/shm");
    std::string line;
    std::getline (table, line); // the header
    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        long long key = 0, size = 0;
        int id = -1, creator = 0;
        std::string perms;
        if (fields >> key >> id >> perms >> size >> creator && creator == pid)
            modes.push_back ((unsigned) std::stoul (perms, nullptr, 8));
    }
    return modes;
}

// The settings program's window draws through images in shared memory that only its user can
// attach (the X server still shows them: the screenshot).
TEST_F (LocalFiles, TheSettingsWindowsImagesAreItsUsersOnly)
{
    ProgramSession session;
    ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
    session.SetDisplay (server.Display());
    ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService());
    ASSERT_TRUE (session.StartVirtualMouse());
    const auto shown = session.StartToWindow ("WvGamingUI");
    auto* const program = shown.program;
    const auto& window = shown.window;
    ASSERT_TRUE (window.has_value()) << session.ErrorOutput ("WvGamingUI");
    // The segments' creator is the program itself (for a caller that is not root, the session's
    // helper's child), as this test's /proc numbers it.
    const pid_t creator = session.ProgramPid (*program);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return !SegmentModesOf (creator).empty(); }, kStartMs))
        << "the window paints through the server's shared-memory extension";
    for (const auto mode : SegmentModesOf (creator))
        EXPECT_EQ (mode & 0777, 0600u) << std::oct << mode;
    // Once painted: an unpainted (uniform) window compresses to a few kilobytes.
    const auto shot = qztest::ScreenshotPath ("local_files_e2e_settings_window.png");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", kStartMs));
    EXPECT_TRUE (qztest::WaitUntil ([&] { return session.Screenshot (*window, shot) && fs::file_size (shot) > 30000; },
                                    kStartMs, 200));
    session.StopAll();
}

// The CPU time (user and system, in clock ticks) a process has used.
long long CpuTicks (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text ((std::istreambuf_iterator<char> (stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind (')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields (text.substr (close + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i)
        fields >> skip;
    long long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

int ConnectTo (const std::string& path, bool nonBlocking)
{
    return qztest::ConnectToSocket (path, nonBlocking ? SOCK_NONBLOCK : 0);
}

// The service under a descriptor limit of 64 with far more idle peers than that: it neither
// spins on a listener it cannot accept from nor stops answering.
TEST_F (LocalFiles, IdlePeersBeyondTheServicesDescriptorsNeitherSpinItNorSilenceIt)
{
    ProgramSession session;
    ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
    ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService());
    // No display: the service waits for one and serves its socket meanwhile.
    auto environment = session.Environment();
    environment.erase (std::remove_if (environment.begin(), environment.end(),
                                       [] (const std::string& v) { return v.rfind ("DISPLAY=", 0) == 0; }),
                       environment.end());
    std::vector<char*> envp;
    for (auto& v : environment)
        envp.push_back (v.data());
    envp.push_back (nullptr);
    const auto program = session.ProgramFolder() + "/WvService";
    const auto errorFile = session.Root() + "/WvService.stderr";
    const pid_t service = ::fork();
    ASSERT_GE (service, 0);
    if (service == 0)
    {
        const rlimit limit{64, 64};
        ::setrlimit (RLIMIT_NOFILE, &limit);
        const int err = ::open (errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2 (err, 2);
        char* argv[] = {const_cast<char*> (program.c_str()), nullptr};
        ::execve (program.c_str(), argv, envp.data());
        ::_exit (127);
    }
    const auto socket = session.RuntimeDir() + "/sarvik/WvPkService.sock";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return fs::exists (socket); }, kStartMs))
        << session.ErrorOutput ("WvService");

    rlimit own{};
    ::getrlimit (RLIMIT_NOFILE, &own);
    own.rlim_cur = std::min<rlim_t> (own.rlim_max, 4096);
    ::setrlimit (RLIMIT_NOFILE, &own);
    std::vector<int> idle;
    // Connections the listener's queue cannot take yet are tried again (bounded).
    const auto connectUntil = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (idle.size() < 300 && std::chrono::steady_clock::now() < connectUntil)
        if (const int fd = ConnectTo (socket, true); fd >= 0)
            idle.push_back (fd);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_GT (idle.size(), 64u) << "the peers outnumber the service's descriptors";

    // A bound for a busy loop, not a measure of speed: a spinning service uses all of it.
    const long long ticksPerSecond = ::sysconf (_SC_CLK_TCK);
    const auto before = CpuTicks (service);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for (std::chrono::seconds (3));
    const auto used = CpuTicks (service) - before;
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    EXPECT_LT ((double) used / (double) ticksPerSecond, 0.2 * wall) << used << " ticks in " << wall << " s";

    // A query among them is answered.
    const int query = ConnectTo (socket, false);
    ASSERT_GE (query, 0);
    timeval limit{10, 0};
    ::setsockopt (query, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    zov::platform::servicewire::Request request;
    request.op = (std::uint32_t) zov::platform::servicewire::Op::QueryStatus;
    ASSERT_EQ (::send (query, &request, sizeof request, MSG_NOSIGNAL), (ssize_t) sizeof request);
    zov::platform::servicewire::Reply reply;
    EXPECT_EQ (::recv (query, &reply, sizeof reply, MSG_WAITALL), (ssize_t) sizeof reply);
    EXPECT_EQ (reply.magic, zov::platform::servicewire::kMagic);
    EXPECT_EQ (reply.result, (std::uint32_t) zov::platform::servicewire::Result::Ok);
    ::close (query);
    for (const int fd : idle)
        ::close (fd);

    ::kill (service, SIGTERM);
    EXPECT_TRUE (qztest::WaitUntil ([&] { return ::waitpid (service, nullptr, WNOHANG) == service; }, kEndMs));
    session.StopAll();
}

// "<tmp>/sarvik-<uid>" made first by another user (an open folder, or a link to a folder of
// theirs), with no session runtime folder: the programs use one below the user's cache folder;
// when that too is taken, each says which folder and whose, and ends with a failure.
TEST_F (LocalFiles, ARuntimeFolderMadeFirstByAnotherUserIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's folders";
    if (::access (("/run/user/" + std::to_string (::geteuid())).c_str(), F_OK) == 0)
        GTEST_SKIP() << "this user has a session runtime folder here, which the programs would use";
    constexpr uid_t kOther = 65534;

    for (const bool asLink : {false, true})
        for (const bool cacheTaken : {false, true})
        {
            SCOPED_TRACE (std::string (asLink ? "a link" : "an open folder") + (cacheTaken ? ", cache taken" : ""));
            ProgramSession session;
            ASSERT_TRUE (session.IsReady()) << session.NotReadyReason();
            session.SetDisplay (server.Display());
            ASSERT_TRUE (session.PrepareInstalledUser() && session.RegisterService());
            const auto shared = session.Root() + "/tmp";
            const auto theirs = session.Root() + "/theirs";
            ASSERT_EQ (::mkdir (shared.c_str(), 01777), 0);
            ::chmod (shared.c_str(), 01777);
            ASSERT_EQ (::mkdir (theirs.c_str(), 0777), 0);
            ::chmod (theirs.c_str(), 0777);
            ASSERT_EQ (::chown (theirs.c_str(), kOther, kOther), 0);
            const auto name = shared + "/sarvik-" + std::to_string (::geteuid());
            if (asLink)
            {
                ASSERT_EQ (::symlink (theirs.c_str(), name.c_str()), 0);
                ASSERT_EQ (::lchown (name.c_str(), kOther, kOther), 0);
            }
            else
            {
                ASSERT_EQ (::mkdir (name.c_str(), 0777), 0);
                ::chmod (name.c_str(), 0777);
                ASSERT_EQ (::chown (name.c_str(), kOther, kOther), 0);
            }
            const auto fallback = session.Root() + "/cache/sarvik-runtime";
            if (cacheTaken)
            {
                fs::create_directories (session.Root() + "/cache");
                ASSERT_EQ (::mkdir (fallback.c_str(), 0777), 0);
                ::chmod (fallback.c_str(), 0777);
                ASSERT_EQ (::chown (fallback.c_str(), kOther, kOther), 0);
            }
            const std::vector<std::string> environment{"XDG_RUNTIME_DIR", "QZ_SHARED_TEMP_FOLDER=" + shared};
            const std::string line =
                "cannot use the runtime folder " + name + " (" + (asLink ? "a link, " : "") + "owned by uid 65534)";

            if (!cacheTaken)
            {
                const auto shown = session.StartToWindow ("WvGamingUI", {}, environment);
                auto* const program = shown.program;
                const auto& window = shown.window;
                ASSERT_NE (program, nullptr);
                EXPECT_TRUE (window.has_value()) << session.ErrorOutput ("WvGamingUI");
                EXPECT_TRUE (
                    qztest::WaitUntil ([&] { return fs::exists (fallback + "/WvGamingUI.instance"); }, kStartMs));
                struct stat st
                {
                };
                ASSERT_EQ (::lstat (fallback.c_str(), &st), 0);
                EXPECT_EQ (st.st_mode & 07777, 0700u);
                EXPECT_EQ (st.st_uid, ::geteuid());
                program->Signal (SIGTERM);
                EXPECT_TRUE (program->WaitForExit (kEndMs).has_value());
            }
            else
            {
                for (const char* name : {"WvGamingUI", "WvGamingTray", "WvBgService", "WvService"})
                {
                    SCOPED_TRACE (name);
                    auto* program = session.StartProgram (name, {}, environment);
                    ASSERT_NE (program, nullptr);
                    const auto code = program->WaitForExit (kStartMs);
                    ASSERT_TRUE (code.has_value()) << "it ran on without its runtime folder";
                    EXPECT_NE (*code, 0);
                    const auto said = session.ErrorOutput (name);
                    EXPECT_NE (said.find (line), std::string::npos) << said;
                    EXPECT_EQ (said.find ("second instance"), std::string::npos) << said;
                }
            }
            // Nothing was written into the other user's folders, and the link was not followed.
            EXPECT_TRUE (fs::is_empty (theirs));
            if (!asLink)
            {
                EXPECT_TRUE (fs::is_empty (name));
            }
            session.StopAll();
        }
}
} // namespace
