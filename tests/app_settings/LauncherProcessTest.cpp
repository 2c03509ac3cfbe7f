#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using qztest::RunToEnd;

namespace
{
// A launcher copied into a folder of its own, where a stand-in settings program can be put.
class LauncherProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = fs::path (temp.path()) / "program folder";
        fs::create_directory (folder);
        launcher = folder / "Tevvo";
        // The launcher is copied rather than linked, so the program beside it is the one in this
        // folder.
        fs::copy_file (TEVVO_PATH, launcher);
    }

    void PutStandIn()
    {
        // Records the arguments it was started with beside itself.
        std::ofstream script (folder / "WvGamingUI");
        script << "#!/bin/sh\nprintf 'started\\n' > \"$0.args.tmp\"\nprintf '%s\\n' \"$@\" >> \"$0.args.tmp\"\n"
                  "mv \"$0.args.tmp\" \"$0.args\"\n";
        script.close();
        // owner_all makes the script executable, so the launcher can start it.
        fs::permissions (folder / "WvGamingUI", fs::perms::owner_all);
    }

    bool StandInStarted() const
    {
        return qztest::WaitUntil ([this] { return fs::exists (folder / "WvGamingUI.args"); }, 10000);
    }

    std::string StandInArguments() const
    {
        std::ifstream in (folder / "WvGamingUI.args");
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    qztest::TempDir temp;
    fs::path folder;
    fs::path launcher;
};
} // namespace

TEST_F (LauncherProcess, StartsTheSettingsProgramBesideIt)
{
    PutStandIn();
    const auto result = RunToEnd ({launcher.string(), "--launch-ui", "--delay=100", "--launch-main-setting"});
    EXPECT_EQ (result.exitCode, 0);
    ASSERT_TRUE (StandInStarted());
    EXPECT_EQ (StandInArguments(), "started\n--launch-main-setting\n");
}

TEST_F (LauncherProcess, StartsWithoutExtraArgument)
{
    PutStandIn();
    const auto result = RunToEnd ({launcher.string(), "--launch-ui", "--delay=100"});
    EXPECT_EQ (result.exitCode, 0);
    ASSERT_TRUE (StandInStarted());
    // With no extra argument, printf with "%s\n" still prints one empty line, so the file holds
    // "started" and then a blank line.
    EXPECT_EQ (StandInArguments(), "started\n\n");
}

TEST_F (LauncherProcess, FailsWhenTheSettingsProgramIsMissing)
{
    EXPECT_EQ (RunToEnd ({launcher.string(), "--launch-ui", "--delay=100"}).exitCode, 1);
}

TEST_F (LauncherProcess, NoOptionExitsZeroAndPrintsNothing)
{
    const auto result = RunToEnd ({launcher.string()});
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.output, "");
}

TEST_F (LauncherProcess, ALingeringOldInstanceDelaysTheNewOneUntilItEnds)
{
    PutStandIn();
    qztest::ChildProcess oldInstance;
    // A sleeping child acts as the previous instance, and its pid goes to --wait-pid.
    ASSERT_TRUE (oldInstance.Start ({"/bin/sleep", "1.5"}));
    const auto start = std::chrono::steady_clock::now();
    const auto result = RunToEnd (
        {launcher.string(), "--launch-ui", "--delay=100", "--wait-pid=" + std::to_string (oldInstance.Pid())});
    EXPECT_EQ (result.exitCode, 0);
    // The old instance must have ended by the time the launcher returns. At least 1.4 s must also
    // pass, close to the child's 1.5 s sleep.
    EXPECT_TRUE (oldInstance.WaitForExit (0).has_value()) << "the new one started only after the old one ended";
    EXPECT_GE (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (1400));
    ASSERT_TRUE (StandInStarted());
}
