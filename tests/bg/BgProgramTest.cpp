// The background program as a process, on its own X server and session folders: "--close"
// alone and handed over, the close event made late and then set, and when it starts the tray.
#include "ProcFigures.h"
#include "ProgramSession.h"
#include "XServer.h"

#include <Common/Platform/Folders.h>
#include <Common/Platform/NamedEvent.h>
#include <Common/System/CloseEventName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

namespace
{
namespace fs = std::filesystem;
using qztest::ProgramSession;

constexpr const char* kBg = "WvBgService";

struct BgProgram : ::testing::Test
{
    qztest::PrivateXServer server;
    ProgramSession session;
    std::string trayMarker;

    void SetUp() override
    {
        ASSERT_FALSE (server.Display().empty());
        QZ_REQUIRE_SESSION (session);
        session.SetDisplay (server.Display());
        // A tray stand-in that only notes each start.
        trayMarker = session.Root() + "/tray-starts";
        const auto tray = session.ProgramFolder() + "/WvGamingTray";
        fs::remove (tray);
        qztest::WriteTextFile (tray, "#!/bin/sh\necho started >> '" + trayMarker + "'\n");
        fs::permissions (tray, fs::perms::owner_all);
    }

    std::string DataFolder() const { return session.DataFolder(); }
    int TrayStarts() const
    {
        const auto text = qztest::ReadTextFile (trayMarker);
        return (int) std::count (text.begin(), text.end(), '\n');
    }
    // Stop signals go to the program itself (a helper may run it as its child).
    bool StopOrContinue (qztest::ChildProcess& bg, int signal) const
    {
        return ::kill (session.ProgramPid (bg), signal) == 0;
    }
    // What `make` returns, made with the session's runtime folder as ours (then ours again).
    template <typename Make>
    auto InSessionRuntime (Make make) const
    {
        const char* old = std::getenv ("XDG_RUNTIME_DIR");
        const std::string saved = old != nullptr ? old : "";
        ::setenv ("XDG_RUNTIME_DIR", session.RuntimeDir().c_str(), 1);
        auto made = make();
        if (old != nullptr)
            ::setenv ("XDG_RUNTIME_DIR", saved.c_str(), 1);
        else
            ::unsetenv ("XDG_RUNTIME_DIR");
        return made;
    }
    // True once the program holds a descriptor for which `holds` says yes, given its link and its
    // fdinfo, and every thread of it is asleep in a system call (bounded): it has gone idle there.
    template <typename Holds>
    bool IdleHolding (qztest::ChildProcess& bg, Holds holds) const
    {
        const auto pid = session.ProgramPid (bg);
        const auto proc = qztest::ProcFolder (pid);
        return qztest::WaitUntil (
            [&]
            {
                const auto threads = qztest::Threads (pid);
                if (threads.empty() ||
                    std::any_of (threads.begin(), threads.end(),
                                 [&] (const auto& t) { return qztest::ThreadSyscall (proc + "/task/" + t.id) < 0; }))
                    return false;
                std::error_code ec;
                for (const auto& fd : fs::directory_iterator (proc + "/fd", ec))
                {
                    const auto link = fs::read_symlink (fd.path(), ec).string();
                    if (holds (link, qztest::ReadTextFile (proc + "/fdinfo/" + fd.path().filename().string())))
                        return true;
                }
                return false;
            },
            10000);
    }
    // The close watcher waits for its event to be made: a folder watch on the event's folder.
    bool WaitsForTheCloseEventToBeMade (qztest::ChildProcess& bg) const
    {
        const auto folder = InSessionRuntime ([] { return zov::platform::RuntimeFolder(); });
        struct stat st
        {
        };
        if (!folder || ::stat (folder->c_str(), &st) != 0)
            return false;
        char inode[32];
        std::snprintf (inode, sizeof inode, " ino:%lx ", (unsigned long) st.st_ino);
        return IdleHolding (bg, [&] (const std::string& link, const std::string& info)
                            { return link == "anon_inode:inotify" && info.find (inode) != std::string::npos; });
    }
    // The close watcher waits on the event: the program holds its file.
    bool WaitsOnTheCloseEvent (qztest::ChildProcess& bg, const std::string& eventFile) const
    {
        return IdleHolding (bg, [&] (const std::string& link, const std::string&) { return link == eventFile; });
    }
    // Started and past its start sequence (its log is written after the data folder).
    qztest::ChildProcess* StartBg()
    {
        auto* bg = session.StartProgram (kBg);
        EXPECT_NE (bg, nullptr);
        EXPECT_TRUE (qztest::WaitUntil ([&] { return fs::exists (DataFolder() + "/WvBgService.log"); }, 20000));
        return bg;
    }
};

TEST_F (BgProgram, ALoneCloseLeavesNothingBehind)
{
    const auto run = session.RunProgram (kBg, {"--close"}, 20000);
    EXPECT_EQ (run.exitCode, 0);
    EXPECT_FALSE (fs::exists (session.ConfigHome() + "/Sarvik"));
    EXPECT_EQ (TrayStarts(), 0);
}

TEST_F (BgProgram, ASecondStartHandsCloseOverInAnyCase)
{
    auto* bg = StartBg();
    ASSERT_NE (bg, nullptr);
    // A second start without "--close" ends and leaves the first running.
    EXPECT_EQ (session.RunProgram (kBg, {}, 20000).exitCode, 0);
    EXPECT_TRUE (bg->IsRunning());
    EXPECT_EQ (session.RunProgram (kBg, {"--CLOSE"}, 20000).exitCode, 0);
    EXPECT_EQ (bg->WaitForExit (10000), 0);
}

TEST_F (BgProgram, ACloseTheRunningInstanceCannotTakeIsTriedAgainThenReported)
{
    auto* bg = StartBg();
    ASSERT_NE (bg, nullptr);
    // Stopped for longer than the hand-over keeps trying: "--close" fails, and says so.
    ASSERT_TRUE (StopOrContinue (*bg, SIGSTOP));
    auto* closer = session.StartProgram (kBg, {"--close"});
    ASSERT_NE (closer, nullptr);
    EXPECT_EQ (closer->WaitForExit (30000), 1);
    EXPECT_NE (session.ErrorOutput (kBg).find ("did not take \"--close\""), std::string::npos)
        << session.ErrorOutput (kBg);
    ASSERT_TRUE (StopOrContinue (*bg, SIGCONT));
    EXPECT_TRUE (bg->IsRunning());

    // Stopped for a few seconds: the hand-over is tried again and goes through.
    ASSERT_TRUE (StopOrContinue (*bg, SIGSTOP));
    std::thread resume (
        [&]
        {
            // The time stopped is the point: longer than one try, shorter than all of them.
            std::this_thread::sleep_for (std::chrono::milliseconds (3000));
            StopOrContinue (*bg, SIGCONT);
        });
    const auto taken = session.RunProgram (kBg, {"--close"}, 30000);
    resume.join();
    EXPECT_EQ (taken.exitCode, 0) << taken.output;
    EXPECT_EQ (bg->WaitForExit (10000), 0);
}

TEST_F (BgProgram, TheCloseEventIsFoundWhenItAppearsLate)
{
    auto* bg = StartBg();
    ASSERT_NE (bg, nullptr);
    // Late: once the program's close watcher waits for the event to be made.
    ASSERT_TRUE (WaitsForTheCloseEventToBeMade (*bg));
    // The event lives in the session's runtime folder; make it there, as the tray would.
    const auto event = InSessionRuntime (
        []
        {
            return zov::platform::NamedEvent::Create (
                zov::sarvik::makeCloseEventName (zov::sarvik::OwnCloseEventSession()), zov::platform::EventReset::Auto);
        });
    ASSERT_NE (event, nullptr);
    // The watcher opens it and waits on it: set now, it is seen.
    std::string eventFile;
    std::error_code ec;
    for (const auto& fd : fs::directory_iterator ("/proc/self/fd", ec))
        if (const auto link = fs::read_symlink (fd.path(), ec).string(); link.rfind (session.RuntimeDir(), 0) == 0)
            eventFile = link;
    ASSERT_FALSE (eventFile.empty()) << "the event's file";
    ASSERT_TRUE (WaitsOnTheCloseEvent (*bg, eventFile));
    ASSERT_TRUE (event->Set());
    EXPECT_EQ (bg->WaitForExit (5000), 0);
}

TEST_F (BgProgram, StartsTheTrayOnlyWhenNoneRunsByThatWholeName)
{
    struct Case
    {
        const char* what;
        const char* running; // a process of this name runs at the console meanwhile
        int starts;
    };
    const Case cases[] = {
        {"no tray", nullptr, 1},
        {"the tray runs", "WvGamingTray", 0},
        {"only a process called Tray runs", "Tray", 1},
    };
    for (const auto& c : cases)
    {
        fs::remove (trayMarker);
        fs::remove_all (session.ConfigHome() + "/Sarvik");
        qztest::ChildProcess other;
        if (c.running != nullptr)
        {
            const auto copy = session.Root() + "/other/" + c.running;
            fs::create_directories (session.Root() + "/other");
            fs::copy_file ("/bin/sleep", copy, fs::copy_options::overwrite_existing);
            // Beside the program in the session (it sees only the session's processes).
            ASSERT_TRUE (session.StartInSession (other, {copy, "60"})) << c.what;
        }
        auto* bg = StartBg();
        ASSERT_NE (bg, nullptr) << c.what;
        // The tray is started (or not) before the close watcher begins to wait.
        ASSERT_TRUE (WaitsForTheCloseEventToBeMade (*bg)) << c.what;
        if (c.starts)
            qztest::WaitUntil ([&] { return TrayStarts() >= c.starts; }, 5000);
        EXPECT_EQ (TrayStarts(), c.starts) << c.what;
        bg->Stop();
    }
}
TEST_F (BgProgram, ItsLogHoldsWhatTheRebuildDidAndItTellsWhenTheFolderIsSettled)
{
    const auto mouse = std::string ("{\"Macros\": [{\"Name\": \"kept\"}]}\n");
    ASSERT_TRUE (session.WriteDataFile ("app.json", "{\"AppDataMigrated\": false}\n"));
    ASSERT_TRUE (session.WriteDataFile ("mouse.json", mouse));
    ASSERT_EQ (::mkfifo ((DataFolder() + "/pipe").c_str(), 0600), 0);
    auto* bg = StartBg();
    ASSERT_NE (bg, nullptr);
    EXPECT_TRUE (session.WaitForLog (kBg, "Version: ")); // the file is made, then written
    const auto log = session.Log (kBg);
    EXPECT_NE (log.find ("Migrating AppData folder...."), std::string::npos) << log;
    EXPECT_NE (log.find ("WARNING| Not copied into the rebuilt data folder: pipe (a FIFO)"), std::string::npos) << log;
    EXPECT_EQ (session.ReadDataFile ("mouse.json"), mouse);
    EXPECT_NE (session.ReadDataFile ("app.json").find ("\"AppDataMigrated\": true"), std::string::npos);

    // The settings program learns from this that the folder will not be rebuilt meanwhile.
    auto settled = [] { return zov::platform::NamedEvent::Open ("Local\\WvBgService-DataFolderSettled"); };
    EXPECT_NE (InSessionRuntime (settled), nullptr);
    bg->Stop();
    EXPECT_EQ (InSessionRuntime (settled), nullptr);
}
} // namespace
