// ./run.sh's first start from a fresh home, the agreement declined: what the script set up for
// that start (the service's registration, the virtual mouse it started) goes again and nothing
// of the start runs on, while a virtual mouse that was running before stays. The next ./run.sh
// asks again, and an agreement given keeps the registration.
//
// The script runs from a tree of its own whose build/bin is the session's program folder; the
// build and the package check, which this test does not cover, are stand-ins that find
// everything done.
#include "BuildFolders.h"
#include "ProgramSession.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kStartMs = 60000;
// 1920 x 1080 at 96 DPI: the programs draw at 0.95; the agreement's buttons in its own units.
constexpr double kScale = 0.95;
constexpr int kCancelX = 271 + 65, kAgreeX = 417 + 65, kButtonY = 570 + 18;
const char* const kAgreementTitle = "License agreement";

class RunScriptFirstStart : public ::testing::TestWithParam<bool>
{
protected:
    bool MouseRanBefore() const { return GetParam(); }

    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        ASSERT_FALSE (server.Display().empty());
        session.SetDisplay (server.Display());
        const auto source = qztest::SourceFolder();
        ASSERT_FALSE (source.empty()) << qztest::MissingMessage ("the source folder", source);
        fs::create_directories (Tree() + "/tools");
        fs::create_directories (Tree() + "/build");
        fs::copy_file (source + "/run.sh", Tree() + "/run.sh");
        fs::copy_file (source + "/tools/packages.sh", Tree() + "/tools/packages.sh");
        fs::create_directory_symlink (session.ProgramFolder(), Tree() + "/build/bin");
        qztest::WriteTextFile (Tree() + "/build/build.ninja", "");
        const auto standIns = session.Root() + "/stand-ins";
        fs::create_directories (standIns);
        const auto script = [&] (const std::string& name, const std::string& body)
        {
            qztest::WriteTextFile (standIns + "/" + name, "#!/bin/sh\n" + body);
            fs::permissions (standIns + "/" + name, fs::perms::owner_all);
        };
        script ("cmake", "exit 0\n");
        script ("dpkg-query", "shift 2\nfor p in \"$@\"; do echo \"$p install ok installed\"; done\n");
        path = "PATH=" + standIns + ":/usr/local/bin:/usr/bin:/bin";
        if (MouseRanBefore())
        {
            ASSERT_TRUE (session.StartVirtualMouse());
        }
    }

    void TearDown() override { session.StopAll(); }

    std::string Tree() const { return session.Root() + "/tree"; }
    std::string Output() const { return qztest::ReadTextFile (session.Root() + "/run.sh.out"); }
    bool Registered() const
    {
        return fs::exists (session.RegistrationFile()) ||
               fs::exists (session.ConfigHome() + "/autostart/wvpkservice.desktop");
    }

    // Starts ./run.sh as the user does (from the tree, its lines to a file).
    qztest::ChildProcess& RunScript()
    {
        scripts.push_back (std::make_unique<qztest::ChildProcess>());
        qztest::ChildOptions options;
        options.environment = session.Environment();
        options.environment.push_back (path);
        options.workingFolder = Tree();
        EXPECT_TRUE (session.StartInSession (*scripts.back(),
                                             {"/bin/sh", "-c", "exec /bin/bash \"$0\" >>\"$1\" 2>&1",
                                              Tree() + "/run.sh", session.Root() + "/run.sh.out"},
                                             options));
        return *scripts.back();
    }

    // The agreement of the settings program that ./run.sh started (its child).
    std::optional<qztest::WindowInfo> Agreement()
    {
        std::optional<qztest::WindowInfo> box;
        qztest::WaitUntil (
            [&]
            {
                for (pid_t pid : session.ProcessesNamed ("WvGamingUI"))
                    for (const auto& w : qztest::WindowsOfProcess (server.Display(), pid))
                        if (w.title == kAgreementTitle)
                            box = w;
                return box.has_value();
            },
            kStartMs, 50);
        return box;
    }

    void Answer (const qztest::WindowInfo& agreement, int x, const std::string& screenshot)
    {
        // Laid out and drawn before it is answered, as a person reads it first.
        EXPECT_TRUE (qztest::WaitForStillPicture (server.Display(), agreement.id, kStartMs))
            << "the agreement never held still";
        EXPECT_TRUE (session.Screenshot (agreement, qztest::ScreenshotPath (screenshot)));
        driver.SetWindow (agreement.id, kScale);
        driver.Move (x, kButtonY);
        driver.Pause (200);
        driver.Click (x, kButtonY);
    }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
    qztest::XTestDriver driver{server.Display()};
    std::string path;
    std::vector<std::unique_ptr<qztest::ChildProcess>> scripts;
};
} // namespace

TEST_P (RunScriptFirstStart, CancelLeavesNothingRegisteredOrRunningAndTheNextStartAsksAgain)
{
    const std::string suffix = MouseRanBefore() ? "_mouse_running" : "_fresh";
    const auto before = session.ProcessesNamed ("sarvik-virtual-mouse");
    auto& first = RunScript();
    const auto agreement = Agreement();
    ASSERT_TRUE (agreement.has_value()) << Output();
    EXPECT_TRUE (Registered()) << "the service is registered for the start";
    EXPECT_EQ (session.ProcessesNamed ("sarvik-virtual-mouse").size(), 1u) << "one virtual mouse serves";
    Answer (*agreement, kCancelX, "run_script_agreement" + suffix + ".png");

    EXPECT_EQ (first.WaitForExit (kStartMs).value_or (-1), 0) << Output();
    EXPECT_FALSE (Registered()) << "the registration is left behind\n" << Output();
    EXPECT_TRUE (session.ReadDataFile ("ui_firsttime").empty()) << "nothing was agreed";
    EXPECT_TRUE (qztest::WaitUntil ([&] { return session.ProcessesNamed ("sarvik-virtual-mouse") == before; }, 10000))
        << (MouseRanBefore() ? "the mouse that ran before is gone" : "the virtual mouse run.sh started runs on");
    for (const char* name : {"WvGamingUI", "WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.ProcessesNamed (name).empty()) << name << " runs on";
    const auto said = Output();
    EXPECT_NE (said.find (MouseRanBefore() ? "the virtual mouse already running serves" : "started the virtual mouse"),
               std::string::npos)
        << said;
    EXPECT_NE (said.find ("the service is no longer registered"), std::string::npos) << said;

    // The next ./run.sh asks again; agreed, the software runs and stays registered.
    RunScript();
    const auto again = Agreement();
    ASSERT_TRUE (again.has_value()) << Output();
    Answer (*again, kAgreeX, "run_script_agreement_again" + suffix + ".png");
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created", kStartMs)) << session.Log ("WvGamingUI");
    for (const char* peer : {"WvService", "WvBgService", "WvGamingTray"})
        EXPECT_TRUE (session.WaitForProcess (peer, true, kStartMs)) << peer;
    EXPECT_TRUE (Registered());
    EXPECT_FALSE (session.ReadDataFile ("ui_firsttime").empty());
}

INSTANTIATE_TEST_SUITE_P (VirtualMouse, RunScriptFirstStart, ::testing::Bool(),
                          [] (const auto& info) { return info.param ? "RunningBefore" : "StartedByTheScript"; });
