// A settings file the programs cannot read, met by a user of the real settings program: a new
// user starts it, turns the update check off in the agreement, agrees and ends it (a macro of
// theirs is then in mouse.json); their mouse.json or app.json is then made unreadable (no read
// permission, or another owner, as a start with sudo leaves it) or a folder stands at its name,
// also where the background program's rebuild of the data folder met the file first. At the
// next start a box over the window names the file and the copy the log names, and the user's
// file is whole under that name. The session's programs run without root's power over file
// permissions, so the file is as unreadable to them under CI (root) as for a user.
#include "ProgramSession.h"
#include "XServer.h"
#include "XTestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

constexpr uid_t kOtherOwner = 65534;

enum class Way
{
    NoReadPermission,
    AnotherOwner,
    Folder,
};

struct Row
{
    const char* name;
    const char* file;
    Way way;
    // The background program rebuilds the data folder before the settings program starts (as
    // after an update from a version that did not), and cannot copy the file.
    bool rebuilt = false;
};

const Row kRows[] = {
    {"mouse_json_no_read_permission", "mouse.json", Way::NoReadPermission},
    {"mouse_json_another_owner", "mouse.json", Way::AnotherOwner},
    {"app_json_no_read_permission", "app.json", Way::NoReadPermission},
    {"app_json_another_owner", "app.json", Way::AnotherOwner},
    {"mouse_json_folder", "mouse.json", Way::Folder},
    {"app_json_folder", "app.json", Way::Folder},
    {"mouse_json_met_by_the_rebuild", "mouse.json", Way::NoReadPermission, true},
};

// A macro the user made before.
const char* const kUsersMouseJson = R"({
  "Language": 1,
  "Macros": [
    {
      "ID": "6f1c2a7e-3b5d-4c1e-9a2f-7d8e9b0c1a2b",
      "Name": "Burst fire",
      "Type": 1,
      "Data": "1,30,2,30,1,30,2,30",
      "Repeat": 3
    }
  ]
})";

class UnreadableSettings : public ::testing::TestWithParam<Row>
{
protected:
    void SetUp() override
    {
        QZ_REQUIRE_SESSION (session);
        if (GetParam().way == Way::AnotherOwner && ::geteuid() != 0)
            GTEST_SKIP() << "only root can give a file another owner (CI runs as root)";
        session.WithoutFileOverride();
        session.SetDisplay (server.Display());
        ASSERT_FALSE (server.Display().empty());
        ASSERT_TRUE (session.StartVirtualMouse());
        const auto registered = session.RunProgram ("install-user-service");
        ASSERT_EQ (registered.exitCode, 0) << registered.output;
    }

    void TearDown() override { session.StopAll(); }

    // The program's main window once it shows.
    std::optional<qztest::WindowInfo> MainWindow (pid_t pid) const
    {
        std::optional<qztest::WindowInfo> main;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), pid))
                    if (w.width > 1000)
                        main = w;
                return main.has_value();
            },
            qztest::ProgramSession::kStartWaitMs, 100);
        return main;
    }

    // A new user's first start: the update check turned off in the agreement, Agree clicked, the
    // home page, then the end.
    void FirstStart()
    {
        auto* program = session.StartProgram ("WvGamingUI");
        ASSERT_NE (program, nullptr);
        std::optional<qztest::WindowInfo> agreement;
        qztest::WaitUntil (
            [&]
            {
                for (const auto& w : qztest::WindowsOfProcess (server.Display(), program->Pid()))
                    if (w.title == "License agreement")
                        agreement = w;
                return agreement.has_value();
            },
            qztest::ProgramSession::kStartWaitMs, 50);
        ASSERT_TRUE (agreement.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
        qztest::XTestDriver driver (server.Display());
        ASSERT_TRUE (driver.IsOpen());
        driver.SetWindow (agreement->id, qztest::ProgramSession::kScreenScale);
        // Laid out and drawn before a person would click in it.
        qztest::WaitForStillPicture (server.Display(), agreement->id, 5000);
        driver.Move (400, 300);
        driver.Click (16 + 7, 502 + 7);    // the update check's box
        driver.Click (417 + 65, 570 + 18); // Agree
        ASSERT_TRUE (MainWindow (program->Pid()).has_value()) << session.Log ("WvGamingUI");
        ASSERT_TRUE (session.WaitForLog ("WvGamingUI", "MainWindow created")) << session.Log ("WvGamingUI");
        session.StopAll();
    }

    qztest::PrivateXServer server{96};
    qztest::ProgramSession session;
};

// The copy the log names as where the file was kept: "<path> could not be read: kept as <copy>, ".
std::string CopyNamedInLog (const std::string& log, const std::string& path)
{
    const std::string lead = path + " could not be read: kept as ";
    const auto at = log.find (lead);
    if (at == std::string::npos)
        return {};
    const auto from = at + lead.size();
    return log.substr (from, log.find (", ", from) - from);
}
} // namespace

TEST_P (UnreadableSettings, TheUsersFileIsKeptWhereTheBoxSays)
{
    const auto& row = GetParam();
    ASSERT_NO_FATAL_FAILURE (FirstStart());

    const auto path = session.DataFolder() + "/" + row.file;
    if (std::string (row.file) == "mouse.json")
        ASSERT_TRUE (session.WriteDataFile (row.file, kUsersMouseJson));
    const auto users = session.ReadDataFile (row.file);
    if (std::string (row.file) == "app.json")
        ASSERT_NE (users.find ("\"AutoCheckNewVersion\": false"), std::string::npos) << users;
    struct stat before
    {
    };
    switch (row.way)
    {
        case Way::NoReadPermission:
            ASSERT_EQ (::chmod (path.c_str(), 0000), 0);
            break;
        case Way::AnotherOwner:
            ASSERT_EQ (::chown (path.c_str(), kOtherOwner, kOtherOwner), 0);
            ASSERT_EQ (::chmod (path.c_str(), 0600), 0);
            break;
        case Way::Folder:
            ASSERT_TRUE (fs::remove (path));
            ASSERT_TRUE (fs::create_directory (path));
            ASSERT_TRUE (qztest::WriteTextFile (path + "/keep", "keep"));
            break;
    }
    ASSERT_EQ (::lstat (path.c_str(), &before), 0);

    if (row.rebuilt)
    {
        ASSERT_TRUE (session.WriteDataFile ("app.json", R"({"AppDataMigrated": false, "AutoCheckNewVersion": false})"));
        ASSERT_NE (session.StartProgram ("WvBgService"), nullptr);
        // The rebuild's end: the flag saved in the rebuilt folder.
        ASSERT_TRUE (qztest::WaitUntil (
            [&] { return session.ReadDataFile ("app.json").find ("\"AppDataMigrated\": true") != std::string::npos; },
            qztest::ProgramSession::kStartWaitMs))
            << session.Log ("WvBgService");
        ASSERT_TRUE (
            session.WaitForLog ("WvBgService", "Not copied into the rebuilt data folder: " + std::string (row.file)))
            << session.Log ("WvBgService");
    }

    auto* program = session.StartProgram ("WvGamingUI");
    ASSERT_NE (program, nullptr);
    const auto main = MainWindow (program->Pid());
    ASSERT_TRUE (main.has_value()) << session.Log ("WvGamingUI") << session.ErrorOutput ("WvGamingUI");
    const auto box =
        session.ExpectBoxOver (*main, program->Pid(), "Settings",
                               qztest::ScreenshotPath (std::string ("unreadable_settings_") + row.name + ".png"),
                               qztest::ProgramSession::kStartWaitMs);
    EXPECT_TRUE (box.has_value());

    // What the box says, as the program logs it once the box shows: the file, and the copy.
    const std::string boxSays = "Box \"Settings\" shown: The settings file " + path;
    if (row.way == Way::Folder)
    {
        EXPECT_TRUE (session.WaitForLog ("WvGamingUI", path + " is a folder")) << session.Log ("WvGamingUI");
        EXPECT_TRUE (session.WaitForLog ("WvGamingUI", boxSays + " is a folder.")) << session.Log ("WvGamingUI");
        EXPECT_EQ (qztest::ReadTextFile (path + "/keep"), "keep") << "the folder is left as it is";
        return;
    }

    ASSERT_TRUE (session.WaitForLog ("WvGamingUI", path + " could not be read: kept as "))
        << session.Log ("WvGamingUI");
    const auto copy = CopyNamedInLog (session.Log ("WvGamingUI"), path);
    EXPECT_EQ (fs::path (copy).parent_path(), fs::path (session.DataFolder())) << copy;
    EXPECT_TRUE (std::regex_match (fs::path (copy).filename().string(),
                                   std::regex (std::string (row.file) + R"(\.\d{8}-\d{6}(-\d+)?\.bad)")))
        << copy;
    EXPECT_TRUE (session.WaitForLog ("WvGamingUI", boxSays + " could not be read. It was kept as " + copy + " ("))
        << session.Log ("WvGamingUI");
    // The user's file itself, moved: its bytes, its owner and its permissions.
    struct stat kept
    {
    };
    ASSERT_EQ (::lstat (copy.c_str(), &kept), 0) << copy;
    EXPECT_EQ (kept.st_ino, before.st_ino);
    EXPECT_EQ (kept.st_uid, before.st_uid);
    EXPECT_EQ (kept.st_mode, before.st_mode);
    ::chmod (copy.c_str(), 0600);
    EXPECT_EQ (qztest::ReadTextFile (copy), users);
    // The program's own document stands at the name.
    const auto now = session.ReadDataFile (row.file);
    EXPECT_NE (now.find (row.file == std::string ("app.json") ? "\"AppDataMigrated\": true" : "\"Mouse\""),
               std::string::npos)
        << now;
}

INSTANTIATE_TEST_SUITE_P (ByFileAndWay, UnreadableSettings, ::testing::ValuesIn (kRows),
                          [] (const auto& info) { return std::string (info.param.name); });
