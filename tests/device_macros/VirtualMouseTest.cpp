// The virtual mouse end to end: the daemon as its own process, the library in this one (and in a
// peer process) reaching it through QZ_VIRTUAL_MOUSE_DIR, and the test firmware updater flashing it.

#include "DeviceFixture.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CLibFwUpdate.h"
#include "ChildProcess.h"
#include "PathText.h"
#include "QzMouV1_posix.h"
#include "TempDir.h"
#include "VirtualBackend.h"
#include "VirtualHello.h"

using namespace qzmou::testing;
using qztest::ChildProcess;

namespace
{
// Each test gets its own temporary socket folder and state file, and a library object recreated
// with the environment variable pointing at that folder. The recorder is emptied and the program
// rows are registered in SetUp, so callbacks counted by a test are only its own.
class VirtualMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = temp.file ("sockets");
        state = temp.file ("state.txt");
        // The variable is set before the library object is recreated, so the recreated object is
        // the one that looks in this test's folder.
        setenv ("QZ_VIRTUAL_MOUSE_DIR", folder.c_str(), 1);
        qzmou::test::RecreateLibraryObject();
        qzmou::test::InstallBackend (nullptr);
        Recorder::Get().Reset();
        // An assertion in SetUp ends the test before its body runs, so no test proceeds
        // unregistered.
        ASSERT_EQ (1, RegisterProgramRows());
    }

    // Teardown undoes SetUp and the per-test overrides in turn: unregister, put the hello wait
    // back to 2000 after a test lowered it to 0, wake a daemon that may still be stopped, then
    // stop it.
    void TearDown() override
    {
        UnregisterAndReset();
        qzmou::test::SetHelloWait (2000);
        daemon.Signal (SIGCONT); // a test that failed while it was stopped
        daemon.Stop();
        // Without this, later tests in the same process would still see a folder that the
        // temporary directory has already removed.
        unsetenv ("QZ_VIRTUAL_MOUSE_DIR");
    }

    // The daemon always serves the cable and bluetooth interfaces with a state file and a latency
    // of 0.1. Any extra arguments come after the fixed ones, for example {"--firmware", "105"}.
    void StartDaemon (const std::vector<std::string>& extra = {})
    {
        qztest::ChildOptions options;
        options.captureOutput = true;
        std::vector<std::string> argv{VM_DAEMON, "--dir", folder,      "--interfaces", "cable,bluetooth",
                                      "--state", state,   "--latency", "0.1"};
        argv.insert (argv.end(), extra.begin(), extra.end());
        // Output must be captured, or ReadLine below would have nothing to read.
        ASSERT_TRUE (daemon.Start (argv, options));
        // It prints once its sockets are there.
        ASSERT_NE (daemon.ReadLine (10000).value_or ("").find ("serving"), std::string::npos);
    }

    // Delivers device changes as the programs' event loop does, until n callbacks arrived.
    bool PumpUntil (size_t n)
    {
        // The count is checked before each wait, so callbacks that already arrived return true at
        // once. At most 100 rounds are made, each waiting up to 10000 on the change descriptor,
        // and a negative descriptor or a failed or timed-out poll gives false.
        for (int rounds = 0; rounds < 100; ++rounds)
        {
            if (Recorder::Get().Calls().size() >= n)
                return true;
            pollfd p{QzMouV1_GetDeviceChangeFd(), POLLIN, 0};
            if (p.fd < 0 || poll (&p, 1, 10000) <= 0)
                return false;
            QzMouV1_ProcessDeviceChanges();
        }
        return false;
    }

    // EXPECT_EQ is used rather than ASSERT_EQ because gtest's fatal assertions only compile in
    // functions returning void. The 29-element buffer is zeroed so it ends in a terminator even if
    // the call fails.
    std::u16string Name (const std::string& socket, uint8_t index)
    {
        int err = 0, hasName = 0;
        uint16_t lang = 0;
        QzChar16 name[29] = {};
        EXPECT_EQ (1,
                   QzMouV1_GetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (socket)), &err, index, &hasName, &lang, name));
        return ToU16 (name);
    }

    qztest::TempDir temp; // removed after the daemon stopped
    // folder is the directory given with --dir, and state is the file given with --state that the
    // daemon saves to when it stops.
    std::string folder, state;
    ChildProcess daemon;
};

TEST_F (VirtualMouse, TwoProcessesShareOneMouseAndSeeEachOthersChanges)
{
    StartDaemon();
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    // Two interfaces give two arrivals: bluetooth is expected first and cable second.
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    const auto calls = Recorder::Get().Calls();
    EXPECT_EQ (ToU16 (calls[0].record.devicePath), qzmou::Utf8ToUtf16 (folder + "/bluetooth.sock"));
    EXPECT_EQ (calls[0].record.connectionType, ConnectionBluetooth);
    EXPECT_EQ (ToU16 (calls[1].record.devicePath), qzmou::Utf8ToUtf16 (folder + "/cable.sock"));

    // On each interface the test writes name 2 and a separate peer process reads it, then the peer
    // writes name 3 and the test reads it back. This shows both processes reach the same daemon
    // state.
    for (const std::string& socket : {folder + "/cable.sock", folder + "/bluetooth.sock"})
    {
        SCOPED_TRACE (socket);
        int err = 0;
        ASSERT_EQ (
            1, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (socket)), &err, 2, 1033, P (u"FromTheTestProcess")));
        const auto reader = qztest::RunToEnd ({VM_PEER, socket, "get-name", "2"});
        EXPECT_EQ (reader.output, "FromTheTestProcess\n");
        EXPECT_EQ (reader.exitCode, 0);

        EXPECT_EQ (qztest::RunToEnd ({VM_PEER, socket, "set-name", "3", "FromThePeer"}).exitCode, 0);
        EXPECT_EQ (Name (socket, 3), u"FromThePeer");
    }
}

// A mouse that does not answer while monitoring starts (stopped, as on a busy machine) is not
// given up: it arrives once it answers, and is usable then, without another start.
TEST_F (VirtualMouse, AMouseThatAnswersOnlyAfterTheStartArrivesThen)
{
    StartDaemon();
    // SIGSTOP is delivered asynchronously, so the test waits until the process is seen as stopped
    // before monitoring starts.
    ASSERT_TRUE (daemon.Signal (SIGSTOP));
    ASSERT_TRUE (qztest::WaitUntil ([&] { return qztest::IsStopped (daemon.Pid()); }, 10000));
    // With a hello wait of 0, the probe at start gives up at once on a mouse that is not
    // answering.
    qzmou::test::SetHelloWait (0); // the first look is over at once

    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    EXPECT_TRUE (Recorder::Get().Calls().empty());
    pollfd p{QzMouV1_GetDeviceChangeFd(), POLLIN, 0};
    // A zero timeout only checks readiness: the change descriptor must have nothing pending yet.
    EXPECT_EQ (poll (&p, 1, 0), 0) << "nothing to handle while the mouse is stopped";

    ASSERT_TRUE (daemon.Signal (SIGCONT));
    // After SIGCONT the two interfaces may arrive in either order, hence the sort before
    // comparing.
    ASSERT_TRUE (PumpUntil (2));
    std::vector<std::u16string> arrived;
    for (const auto& call : Recorder::Get().Calls())
    {
        EXPECT_EQ (call.kind, Call::Arrival);
        arrived.push_back (ToU16 (call.record.devicePath));
    }
    std::sort (arrived.begin(), arrived.end());
    EXPECT_EQ (arrived, (std::vector<std::u16string>{qzmou::Utf8ToUtf16 (folder + "/bluetooth.sock"),
                                                     qzmou::Utf8ToUtf16 (folder + "/cable.sock")}));
    int err = 0;
    EXPECT_EQ (
        1, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (folder + "/cable.sock")), &err, 2, 1033, P (u"Late")));
    EXPECT_EQ (Name (folder + "/cable.sock", 2), u"Late");
}

TEST_F (VirtualMouse, SocketRemovalAndDaemonRestart)
{
    StartDaemon();
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    const std::string cable = folder + "/cable.sock";
    int err = 0;
    ASSERT_EQ (1, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, 1033, P (u"Kept")));
    // These are 40 identical macro events written to index 4 along with its name, so that both
    // kinds of data must survive the restart.
    auto events = std::vector<tagQzMouseMacroKeyData> (40, tagQzMouseMacroKeyData{1, {2, 4, 0, 10, 0}});
    ASSERT_EQ (1, QzMouV1_SetMacroKeyData (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, events.data(), 40));

    // The socket goes away: the interface is removed.
    ASSERT_EQ (0, unlink ((folder + "/bluetooth.sock").c_str()));
    ASSERT_TRUE (PumpUntil (3));
    auto calls = Recorder::Get().Calls();
    EXPECT_EQ (calls[2].kind, Call::Removal);
    EXPECT_EQ (ToU16 (calls[2].record.devicePath), qzmou::Utf8ToUtf16 (folder + "/bluetooth.sock"));

    // The daemon stops (its socket goes) and comes back with the state it saved.
    daemon.Stop();
    ASSERT_TRUE (PumpUntil (4));
    calls = Recorder::Get().Calls();
    EXPECT_EQ (calls[3].kind, Call::Removal);
    EXPECT_EQ (ToU16 (calls[3].record.devicePath), qzmou::Utf8ToUtf16 (cable));
    err = 0;
    // With the daemon gone, a call on its path returns 0 and sets err to -2.
    EXPECT_EQ (0, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, 1033, P (u"Lost")));
    EXPECT_EQ (err, -2);

    StartDaemon();
    // The restarted daemon brings two arrivals, so callbacks at index 4 onward must all be
    // arrivals and one of them must be cable.
    ASSERT_TRUE (PumpUntil (6));
    calls = Recorder::Get().Calls();
    std::vector<std::u16string> arrived;
    for (size_t i = 4; i < calls.size(); ++i)
    {
        EXPECT_EQ (calls[i].kind, Call::Arrival);
        arrived.push_back (ToU16 (calls[i].record.devicePath));
    }
    EXPECT_NE (std::find (arrived.begin(), arrived.end(), qzmou::Utf8ToUtf16 (cable)), arrived.end());
    EXPECT_EQ (Name (cable, 4), u"Kept");
    // count goes in as the buffer's capacity, 100, and must come back as the 40 entries stored.
    std::vector<tagQzMouseMacroKeyData> back (100);
    uint16_t count = 100;
    ASSERT_EQ (1, QzMouV1_GetMacroKeyData (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, back.data(), &count));
    EXPECT_EQ (count, 40);
    // The byte comparison covers 40 * 6 = 240 bytes from the start of both arrays.
    EXPECT_EQ (std::memcmp (back.data(), events.data(), 40 * 6), 0);
}

// Standard output and error of a program run to its end.
qztest::RunResult RunWithErrors (const std::vector<std::string>& argv, const std::vector<std::string>& environment = {})
{
    // The shell receives the program as $0 and its arguments as $@, then execs it with standard
    // error joined to standard output. Both streams land in one output, and the exit code is the
    // program's own. Example: {VM_DAEMON, "--bogus"} runs as sh -c '...' VM_DAEMON --bogus.
    std::vector<std::string> shell{"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1"};
    shell.insert (shell.end(), argv.begin(), argv.end());
    return qztest::RunToEnd (shell, environment);
}

// lstat reports the path itself without following links, and 0 stands for no such path.
ino_t InodeOf (const std::string& path)
{
    struct stat st
    {
    };
    return lstat (path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F (VirtualMouse, ASecondMouseOnTheFolderIsRefusedAndNoMouseRemovesASocketItDidNotMake)
{
    StartDaemon();
    const std::string cable = folder + "/cable.sock";
    // The inode identifies the socket file, so an unchanged inode later shows it was neither
    // removed nor bound again.
    const ino_t served = InodeOf (cable);
    ASSERT_NE (served, 0u);

    // The second one says why in one line and leaves the first one's sockets alone.
    const auto second = RunWithErrors ({VM_DAEMON, "--dir", folder, "--interfaces", "cable"});
    EXPECT_EQ (second.exitCode, 3);
    EXPECT_EQ (second.output, "sarvik-virtual-mouse: another virtual mouse serves " + folder + "\n");
    // The second daemon exits with 3 and prints a single line, while the first daemon's socket and
    // service stay as they were.
    EXPECT_EQ (InodeOf (cable), served);
    const auto reader = qztest::RunToEnd ({VM_PEER, cable, "get-name", "1"});
    EXPECT_EQ (reader.exitCode, 0) << "the first mouse still answers on its socket";

    // A file that someone else put where the socket was stays when the mouse ends.
    const std::string stranger = folder + "/stranger";
    std::ofstream (stranger) << "not ours\n";
    // rename replaces the socket path with a regular file in one step. The stopping daemon must
    // then leave that file and its contents, yet still remove its own bluetooth socket.
    ASSERT_EQ (rename (stranger.c_str(), cable.c_str()), 0);
    daemon.Stop();
    EXPECT_EQ (qztest::ReadTextFile (cable), "not ours\n");
    EXPECT_FALSE (std::filesystem::exists (folder + "/bluetooth.sock")) << "its own socket goes";

    // Once it has ended, the folder is free again.
    ASSERT_EQ (unlink (cable.c_str()), 0);
    StartDaemon();
}

TEST (VirtualMouseCommandLine, UnknownOptionsAreRefusedAndTheDefaultFolderIsThePrivateRuntimeFolders)
{
    qztest::TempDir temp;
    const auto runtime = temp.file ("run");
    std::filesystem::create_directories (runtime);
    // The runtime folder is made accessible to its owner only before the daemon is asked for its
    // default folder.
    std::filesystem::permissions (runtime, std::filesystem::perms::owner_all);
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime, "QZ_VIRTUAL_MOUSE_DIR"};

    const auto printed = RunWithErrors ({VM_DAEMON, "--print-dir"}, environment);
    EXPECT_EQ (printed.exitCode, 0);
    EXPECT_EQ (printed.output, runtime + "/sarvik/virtual-mouse\n");
    const auto given = RunWithErrors ({VM_DAEMON, "--print-dir"}, {"QZ_VIRTUAL_MOUSE_DIR=" + temp.file ("mine")});
    EXPECT_EQ (given.output, temp.file ("mine") + "\n") << "the folder it serves without --dir";

    struct Case
    {
        std::vector<std::string> arguments;
        int exitCode;
        // Only the start of the output is compared unless the expected text ends in a newline. In
        // that case the whole output must match, so "--help" checks a prefix while "--bogus"
        // checks the full line.
        std::string output; // its start, or the whole line
    } cases[] = {
        {{"--help"}, 0, "usage: sarvik-virtual-mouse"},
        {{"--bogus"}, 2, "sarvik-virtual-mouse: unknown option --bogus (--help lists them)\n"},
        {{"stray"}, 2, "sarvik-virtual-mouse: unknown option stray (--help lists them)\n"},
        {{"--print-dir", "--dir", "/x"}, 2, "sarvik-virtual-mouse: --print-dir takes no other option\n"},
        {{"--battery", "101"}, 2, "sarvik-virtual-mouse: battery is 0 to 100\n"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> argv{VM_DAEMON};
        argv.insert (argv.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE (argv[1]);
        const auto result = RunWithErrors (argv, environment);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_EQ (result.output.substr (0, c.output.size()), c.output);
        if (c.output.back() == '\n')
            EXPECT_EQ (result.output, c.output);
    }
    // None of these runs, the printing ones included, may have created the default folder.
    EXPECT_FALSE (std::filesystem::exists (runtime + "/sarvik/virtual-mouse")) << "nothing was served";
}

// The stage list is filled by the updater's stage callback, which is a plain function pointer, so
// it lives in globals guarded by this mutex.
std::mutex stagesLock;
std::vector<std::pair<int, int>> stages;

void RecordStage (int stage, int value)
{
    std::lock_guard<std::mutex> lock (stagesLock);
    stages.emplace_back (stage, value);
}

// A copy is returned under the lock, so callers never read the list while a stage is being added.
std::vector<std::pair<int, int>> Stages()
{
    std::lock_guard<std::mutex> lock (stagesLock);
    return stages;
}

// Returns the first version value the device info reports, or 0 when the call fails; the test
// expects 105 or 106 from it.
unsigned FirmwareOf (const std::string& socket)
{
    int err = 0;
    ConnectionType type{};
    QzULong32 v1 = 0, v2 = 0, v3 = 0;
    if (QzMouV1_GetDeviceInfo (P (qzmou::Utf8ToUtf16 (socket)), &err, &type, &v1, &v2, &v3, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 1)
        return 0;
    return unsigned (v1);
}

TEST_F (VirtualMouse, TheUpdaterModuleFlashesTheMouseWhichRestartsWithTheNewVersion)
{
    StartDaemon ({"--firmware", "105"});
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    const std::string cable = folder + "/cable.sock";
    ASSERT_EQ (FirmwareOf (cable), 105u);

    CLibFwUpdate bridge;
    // The updater folder is the directory that holds the fake updater.
    bridge.SetUpdaterFolder (std::filesystem::path (FAKE_UPDATER_FULL).parent_path());
    const std::string image = temp.file ("K5_0106.sfw");
    // Each flash clears the stages, writes the script as the image contents and starts the update.
    // It can delete the image once the first stage is seen, then joins the worker so the returned
    // list is complete.
    auto flash = [&] (const std::string& script, bool removeImageMidway)
    {
        {
            std::lock_guard<std::mutex> lock (stagesLock);
            stages.clear();
        }
        std::ofstream (image) << script;
        const auto path = qzmou::Utf8ToUtf16 (image);
        EXPECT_EQ (bridge.UpdateFW (P (path), &RecordStage), 1);
        if (removeImageMidway)
        {
            EXPECT_TRUE (qztest::WaitUntil ([] { return !Stages().empty(); }, 5000));
            std::filesystem::remove (image);
        }
        bridge.JoinWorker();
        return Stages();
    };

    // Failures leave the mouse as it was: the image gone under the updater, a version the mouse
    // cannot take.
    using StageList = std::vector<std::pair<int, int>>;
    // Both failing scripts end with stage 11 in place of the script's stage 10, with a different
    // second value for each.
    EXPECT_EQ (flash ("stage 1 0\nsleep 300\nreread\nstage 10 100\n", true), (StageList{{1, 0}, {11, 77}}));
    EXPECT_EQ (flash ("stage 9 100\nversion 200000\nstage 10 100\n", false), (StageList{{9, 100}, {11, 78}}));
    // Still only the two arrivals from the start, with no removal or arrival after either failure.
    EXPECT_EQ (Recorder::Get().Calls().size(), 2u) << "the mouse did not restart";
    EXPECT_EQ (FirmwareOf (cable), 105u);

    // A flash: the mouse goes away and comes back with the new version, which it keeps.
    EXPECT_EQ (flash ("stage 9 100\nversion 106\nstage 10 100\nreturn 1\n", false), (StageList{{9, 100}, {10, 100}}));
    // A flash that succeeds adds a removal and then an arrival, four callbacks in all.
    ASSERT_TRUE (PumpUntil (4));
    const auto calls = Recorder::Get().Calls();
    EXPECT_EQ (calls[2].kind, Call::Removal);
    EXPECT_EQ (calls[3].kind, Call::Arrival);
    EXPECT_EQ (ToU16 (calls[3].record.devicePath), qzmou::Utf8ToUtf16 (cable));
    EXPECT_EQ (FirmwareOf (cable), 106u);
    daemon.Stop();
    // The firmware number is in the state file only after Stop.
    EXPECT_NE (qztest::ReadTextFile (state).find ("[cable]\n"), std::string::npos);
    EXPECT_NE (qztest::ReadTextFile (state).find ("firmware 106\n"), std::string::npos) << qztest::ReadTextFile (state);
}

// A listener that never accepts, its queue already full (a suspended daemon), until Drain.
struct FullQueueListener
{
    // The listener uses a backlog of 0 and is filled with up to eight nonblocking connects that
    // are never accepted. Filling stops at the first connect that fails. bound is false if bind or
    // listen failed.
    explicit FullQueueListener (const std::string& p)
        : path (p)
    {
        addr.sun_family = AF_UNIX;
        // addr is zeroed, and copying at most size - 1 bytes keeps the last byte a terminator.
        std::strncpy (addr.sun_path, path.c_str(), sizeof (addr.sun_path) - 1);
        listener = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        bound = bind (listener, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) == 0 && listen (listener, 0) == 0;
        for (int i = 0; bound && i < 8; ++i)
        {
            const int c = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (connect (c, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
            {
                close (c);
                break;
            }
            queued.push_back (c);
        }
    }

    // Draining first ends the queued connections before the listener itself is closed.
    ~FullQueueListener()
    {
        Drain();
        close (listener);
    }

    // The daemon runs again: what waited in its queue is taken (and ended).
    void Drain()
    {
        for (int c : queued)
            close (c);
        queued.clear();
        pollfd p{listener, POLLIN, 0};
        while (poll (&p, 1, 0) == 1)
        {
            const int taken = accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (taken < 0)
                break;
            close (taken);
        }
    }

    const std::string path;
    sockaddr_un addr{};
    int listener = -1;
    bool bound = false;
    std::vector<int> queued;
};

TEST (VirtualMouseBackend, ADaemonThatNoLongerAcceptsFailsTheOpenInsteadOfBlockingIt)
{
    qztest::TempDir folder;
    FullQueueListener daemon (folder.file ("cable.sock"));
    ASSERT_TRUE (daemon.bound);

    auto backend = tqHid::CreateVirtualBackend (folder.path());
    tqHid::HidInfo info;
    const auto wide = qzmou::Utf8ToUtf16 (daemon.path);
    // Against a full queue, the probe reports Silent and the open returns nullptr instead of
    // waiting.
    EXPECT_EQ (backend->Probe (wide, info), tqHid::ProbeResult::Silent);
    EXPECT_EQ (backend->Open (wide, {}), nullptr);
}

// Only arrivals are recorded, since the test counts nothing else.
struct ArrivalSink : tqHid::IHotplugSink
{
    void OnArrival (const tqHid::HidPath& path) override { arrived.push_back (path); }
    void OnQueryRemove (const tqHid::HidPath&) override {}
    void OnRemove (const tqHid::HidPath&) override {}
    std::vector<tqHid::HidPath> arrived;
};

// A daemon that took no connection at the first look is asked again on the monitor's schedule;
// once it answers, its arrival is reported and the probe that follows gives its interface.
TEST (VirtualMouseBackend, AnInterfaceThatTookNoConnectionIsAskedAgainAndArrivesWhenItAnswers)
{
    qztest::TempDir folder;
    FullQueueListener daemon (folder.file ("cable.sock"));
    ASSERT_TRUE (daemon.bound);
    qzmou::test::SetHelloWait (0);
    qzmou::test::SetSilentLook (1);
    // The destructor puts back the hello wait of 2000 and the silent look of 500 even when an
    // assertion ends the test early.
    struct Restore
    {
        ~Restore()
        {
            qzmou::test::SetHelloWait (2000);
            qzmou::test::SetSilentLook (500);
        }
    } restore;

    auto backend = tqHid::CreateVirtualBackend (folder.path());
    ArrivalSink sink;
    ASSERT_TRUE (backend->StartMonitor (&sink));
    tqHid::HidInfo info;
    const auto wide = qzmou::Utf8ToUtf16 (daemon.path);
    ASSERT_EQ (backend->Probe (wide, info), tqHid::ProbeResult::Silent);

    // Until the daemon runs again, every look finds it silent and reports nothing.
    pollfd monitor{backend->MonitorFd(), POLLIN, 0};
    // A readable monitor descriptor within 10000 means a scheduled look is due.
    ASSERT_EQ (poll (&monitor, 1, 10000), 1) << "no look on the schedule";
    backend->Dispatch();
    EXPECT_TRUE (sink.arrived.empty());
    EXPECT_EQ (backend->Probe (wide, info), tqHid::ProbeResult::Silent) << "an enumeration's look";

    // It runs again: the next look connects, and the daemon greets that connection.
    daemon.Drain();
    tqHid::HidInfo served;
    served.vendorId = 0x2E8B;
    served.productId = 0x0A01;
    served.collections.push_back ({0xFF00, 0x0001, 65, 65, 0, {0x08}});
    const std::string hello = tqHid::EncodeVirtualHello (served);
    int greeted = -1;
    // Each round waits on both the monitor and the listener. A connection is accepted and greeted
    // with the hello, and a due look is dispatched. A second connection before the arrival fails
    // the test, because the backend must not ask again while one waits.
    for (int looks = 0; looks < 100 && sink.arrived.empty(); ++looks)
    {
        pollfd both[2] = {{backend->MonitorFd(), POLLIN, 0}, {daemon.listener, POLLIN, 0}};
        ASSERT_GT (poll (both, 2, 10000), 0) << "neither a look nor a connection";
        if (both[1].revents & POLLIN)
        {
            ASSERT_LT (greeted, 0) << "asked again while a connection waits for its hello";
            greeted = accept4 (daemon.listener, nullptr, nullptr, SOCK_CLOEXEC);
            ASSERT_GE (greeted, 0);
            ASSERT_EQ (send (greeted, hello.data(), hello.size(), 0), ssize_t (hello.size()));
        }
        if (both[0].revents & POLLIN)
            backend->Dispatch();
    }
    // Exactly one arrival, for this path.
    ASSERT_EQ (sink.arrived, std::vector<tqHid::HidPath>{wide});
    tqHid::HidInfo probed;
    // The arrival is followed by a probe that now succeeds and returns the greeted interface.
    EXPECT_EQ (backend->Probe (wide, probed), tqHid::ProbeResult::Ok);
    EXPECT_EQ (probed.productId, 0x0A01);
    ASSERT_EQ (probed.collections.size(), 1u);
    EXPECT_EQ (probed.collections[0].usagePage, 0xFF00);
    close (greeted);
    backend->StopMonitor();
}
} // namespace
