// The virtual mouse end to end: the daemon as its own process, the library in this one (and in a
// peer process) reaching it through QZ_VIRTUAL_MOUSE_DIR.

#include "DeviceFixture.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "PathText.h"
#include "QzMouV1_posix.h"
#include "TempDir.h"
#include "VirtualBackend.h"

using namespace qzmou::testing;
using qztest::ChildProcess;

namespace
{
class VirtualMouse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = temp.file ("sockets");
        state = temp.file ("state.txt");
        setenv ("QZ_VIRTUAL_MOUSE_DIR", folder.c_str(), 1);
        qzmou::test::RecreateLibraryObject();
        qzmou::test::InstallBackend (nullptr);
        Recorder::Get().Reset();
        ASSERT_EQ (1, RegisterProgramRows());
    }

    void TearDown() override
    {
        UnregisterAndReset();
        daemon.Stop();
        unsetenv ("QZ_VIRTUAL_MOUSE_DIR");
    }

    void StartDaemon()
    {
        qztest::ChildOptions options;
        options.captureOutput = true;
        ASSERT_TRUE (daemon.Start (
            {VM_DAEMON, "--dir", folder, "--interfaces", "cable,bluetooth", "--state", state, "--latency", "0.1"},
            options));
        // It prints once its sockets are there.
        ASSERT_NE (daemon.ReadLine (10000).value_or ("").find ("serving"), std::string::npos);
    }

    // Delivers device changes as the programs' event loop does, until n callbacks arrived.
    bool PumpUntil (size_t n)
    {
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
    std::string folder, state;
    ChildProcess daemon;
};

TEST_F (VirtualMouse, TwoProcessesShareOneMouseAndSeeEachOthersChanges)
{
    StartDaemon();
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    const auto calls = Recorder::Get().Calls();
    EXPECT_EQ (ToU16 (calls[0].record.devicePath), qzmou::Utf8ToUtf16 (folder + "/bluetooth.sock"));
    EXPECT_EQ (calls[0].record.connectionType, ConnectionBluetooth);
    EXPECT_EQ (ToU16 (calls[1].record.devicePath), qzmou::Utf8ToUtf16 (folder + "/cable.sock"));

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

TEST_F (VirtualMouse, SocketRemovalAndDaemonRestart)
{
    StartDaemon();
    ASSERT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
    ASSERT_TRUE (Recorder::Get().WaitFor (2));
    const std::string cable = folder + "/cable.sock";
    int err = 0;
    ASSERT_EQ (1, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, 1033, P (u"Kept")));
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
    EXPECT_EQ (0, QzMouV1_SetMacroKeyNameInfo (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, 1033, P (u"Lost")));
    EXPECT_EQ (err, -2);

    StartDaemon();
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
    std::vector<tagQzMouseMacroKeyData> back (100);
    uint16_t count = 100;
    ASSERT_EQ (1, QzMouV1_GetMacroKeyData (P (qzmou::Utf8ToUtf16 (cable)), &err, 4, back.data(), &count));
    EXPECT_EQ (count, 40);
    EXPECT_EQ (std::memcmp (back.data(), events.data(), 40 * 6), 0);
}

TEST (VirtualMouseBackend, ADaemonThatNoLongerAcceptsFailsTheOpenInsteadOfBlockingIt)
{
    qztest::TempDir folder;
    const std::string path = folder.file ("cable.sock");
    // A listener that never accepts, its queue already full (a suspended daemon).
    const int listener = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy (addr.sun_path, path.c_str(), sizeof (addr.sun_path) - 1);
    ASSERT_EQ (bind (listener, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)), 0);
    ASSERT_EQ (listen (listener, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i)
    {
        const int c = socket (AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect (c, reinterpret_cast<sockaddr*> (&addr), sizeof (addr)) != 0)
        {
            close (c);
            break;
        }
        queued.push_back (c);
    }

    auto backend = tqHid::CreateVirtualBackend (folder.path());
    tqHid::HidInfo info;
    const auto wide = qzmou::Utf8ToUtf16 (path);
    EXPECT_EQ (backend->Probe (wide, info), tqHid::ProbeResult::Failed);
    EXPECT_EQ (backend->Open (wide, {}), nullptr);

    for (int c : queued)
        close (c);
    close (listener);
}
} // namespace
