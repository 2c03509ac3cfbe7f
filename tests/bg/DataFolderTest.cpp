// The data folder's preparation and its one-time rebuild: the states a start can find, a crash
// at every step of the rebuild, a copy that fails, what an older version left, and links.
#include "AppDataFolder.h"

#include "LogCapture.h"
#include "TempDir.h"

#include "Common/Platform/FileTree.h"
#include "Common/Sarvik/JsonFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using zov::bg::PrepareResult;

void Write (const fs::path& path, const std::string& text)
{
    fs::create_directories (path.parent_path());
    std::ofstream (path, std::ios::binary) << text;
}

// Every file below a folder with its content; app.json left out (it gains the flag, and one
// that does not parse is kept aside as app.json.bad when it is saved).
std::map<std::string, std::string> Snapshot (const fs::path& folder)
{
    std::map<std::string, std::string> files;
    if (!fs::is_directory (folder))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator (folder))
    {
        const auto relative = fs::relative (entry.path(), folder).string();
        if (relative.rfind ("app.json", 0) == 0)
            continue;
        files[relative] =
            entry.is_directory() ? std::string ("<folder>") : qztest::ReadTextFile (entry.path().string());
    }
    return files;
}

std::string MacroFilledMouseJson()
{
    std::string json = "{\n  \"Language\": 2,\n  \"Macros\": [";
    for (int i = 0; i < 15; ++i)
    {
        json += (i ? ",\n" : "\n") + std::string ("    {\"Name\": \"Macro ") + std::to_string (i) + "\", \"Events\": [";
        for (int e = 0; e < 90; ++e)
            json += (e ? ", " : "") + std::string ("{\"Type\": ") + std::to_string (1 + e % 2) +
                    ", \"Data\": " + std::to_string (4 + e) + "}";
        json += "]}";
    }
    return json + "\n  ]\n}\n";
}

struct DataFolder : ::testing::Test
{
    qztest::TempDir temp;
    fs::path roaming = fs::path (temp.path()) / "config";
    fs::path product = roaming / "Sarvik" / "Gaming Mouse";
    fs::path q = product / "Q";
    fs::path t = product / "T";
    fs::path templ = fs::path (temp.path()) / "program" / "default_app.json";

    void SetUp() override
    {
        Write (templ, "{\"AutoStartApSwitch\": true, \"AutoCheckNewVersion\": true, \"AppDataMigrated\": false}");
    }
    void TearDown() override { zov::bg::SetRebuildStepHookForTesting (nullptr); }

    PrepareResult Prepare()
    {
        return zov::bg::prepareAppDataFolder (juce::File (q.string()), juce::File (templ.string()));
    }
    juce::var App() const { return zov::sarvik::ReadJsonFile (juce::File ((q / "app.json").string())); }
    bool Flag() const { return zov::bg::getJsonBool (App(), "AppDataMigrated"); }
    void FillQ (const std::string& app)
    {
        Write (q / "mouse.json", MacroFilledMouseJson());
        Write (q / "ui_firsttime", "{\"UI\": \"1700000000000\"}");
        Write (q / "M" / "deep" / "WvGamingTray.log", "log lines\n");
        fs::create_directories (q / "empty");
        if (!app.empty())
            Write (q / "app.json", app);
    }
};

TEST_F (DataFolder, StatesAStartCanFind)
{
    struct Case
    {
        const char* what;
        const char* app; // nullptr: no Q at all; "": Q without app.json
        PrepareResult result;
        bool rebuilt;
        bool flag;
    };
    const Case cases[] = {
        {"no Q: made private and seeded, the flag as the template has it", nullptr, PrepareResult::Created, false,
         false},
        {"Q without app.json: seeded, then rebuilt and flagged", "", PrepareResult::Ready, true, true},
        {"flag true: nothing to do", "{\"AppDataMigrated\": true}", PrepareResult::Ready, false, true},
        {"flag 1 counts as done", "{\"AppDataMigrated\": 1}", PrepareResult::Ready, false, true},
        {"flag \"true\" is text, not done", "{\"AppDataMigrated\": \"true\"}", PrepareResult::Ready, true, true},
        {"root not an object", "[1, 2]", PrepareResult::Ready, true, true},
        {"unreadable app.json", "{not json", PrepareResult::Ready, true, true},
    };
    for (const auto& c : cases)
    {
        fs::remove_all (roaming);
        if (c.app != nullptr)
            FillQ (c.app);
        const auto before = Snapshot (q);
        int steps = 0;
        zov::bg::SetRebuildStepHookForTesting ([&] (int) { ++steps; });
        EXPECT_EQ (Prepare(), c.result) << c.what;
        zov::bg::SetRebuildStepHookForTesting (nullptr);
        EXPECT_EQ (steps > 0, c.rebuilt) << c.what;
        EXPECT_EQ (Flag(), c.flag) << c.what;
        EXPECT_EQ (Snapshot (q), before) << c.what;
        EXPECT_FALSE (fs::exists (t)) << c.what;
        struct stat st
        {
        };
        ASSERT_EQ (::lstat (q.c_str(), &st), 0) << c.what;
        if (c.rebuilt || c.app == nullptr) // made anew: private to its user
        {
            EXPECT_EQ (st.st_mode & 0777, 0700u) << c.what;
        }
    }
    // The start after a fresh Q rebuilds it once, and then never again.
    fs::remove_all (roaming);
    EXPECT_EQ (Prepare(), PrepareResult::Created);
    EXPECT_FALSE (Flag());
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_TRUE (Flag());
    EXPECT_TRUE (zov::sarvik::GetBoolProperty (App(), "AutoCheckNewVersion"));
}

TEST_F (DataFolder, AppJsonThatIsAFolderOrAMissingTemplate)
{
    qztest::LogCapture log;
    fs::create_directories (q / "app.json"); // an empty folder is replaced by the file
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_TRUE (fs::is_regular_file (q / "app.json"));
    EXPECT_TRUE (Flag());

    fs::remove_all (roaming);
    fs::remove (templ);
    fs::create_directories (q);
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_TRUE (log.Contains ("Create app.json fail!"));
    // Only the flag is in the app.json written after the rebuild; later starts find Q flagged.
    EXPECT_EQ (
        zov::sarvik::ReadJsonFile (juce::File ((q / "app.json").string())).getDynamicObject()->getProperties().size(),
        1);
    EXPECT_TRUE (Flag());
}

TEST_F (DataFolder, ACrashAtAnyStepOfTheRebuildLosesNothing)
{
    for (int crashAt = 1; crashAt <= 5; ++crashAt)
    {
        fs::remove_all (roaming);
        FillQ ("{\"AppDataMigrated\": false, \"AutoCheckNewVersion\": false}");
        const auto before = Snapshot (q);
        pid_t child = ::fork();
        if (child == 0)
        {
            zov::bg::SetRebuildStepHookForTesting (
                [crashAt] (int step)
                {
                    if (step == crashAt)
                        ::_exit (0);
                });
            Prepare();
            ::_exit (3); // the crash point was never reached
        }
        int status = 0;
        ::waitpid (child, &status, 0);
        ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "step " << crashAt;

        EXPECT_EQ (Prepare(), PrepareResult::Ready) << "step " << crashAt;
        EXPECT_EQ (Snapshot (q), before) << "step " << crashAt;
        EXPECT_TRUE (Flag()) << "step " << crashAt;
        EXPECT_FALSE (zov::sarvik::GetBoolProperty (App(), "AutoCheckNewVersion", true)) << "step " << crashAt;
        EXPECT_FALSE (fs::exists (t)) << "step " << crashAt;
    }
}

TEST_F (DataFolder, AFailedCopyKeepsQAndTheFlag)
{
    qztest::LogCapture log;
    FillQ ("{\"AppDataMigrated\": false}");
    const auto before = Snapshot (q);
    zov::platform::SetCopyFaultForTesting (4096); // the disk fills up within mouse.json
    EXPECT_EQ (Prepare(), PrepareResult::Kept);
    zov::platform::SetCopyFaultForTesting (-1);
    EXPECT_TRUE (log.Contains ("Rebuilding the data folder failed, it is kept as it was"));
    EXPECT_EQ (Snapshot (q), before);
    EXPECT_FALSE (Flag());
    EXPECT_FALSE (fs::exists (t));

    // A FIFO in Q is no data to copy: the rebuild is refused, not hung.
    ASSERT_EQ (::mkfifo ((q / "pipe").c_str(), 0600), 0);
    EXPECT_EQ (Prepare(), PrepareResult::Kept);
    EXPECT_FALSE (Flag());
}

TEST_F (DataFolder, AnOlderVersionsCopyIsRecoveredFirst)
{
    // An older version deleted Q and died before copying T back: T holds the user's data and a
    // fresh Q must not overwrite it.
    const std::string mouse = MacroFilledMouseJson();
    Write (t / "mouse.json", mouse);
    Write (t / "app.json", "{\"AppDataMigrated\": false}");
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_EQ (qztest::ReadTextFile ((q / "mouse.json").string()), mouse);
    EXPECT_TRUE (Flag());
    EXPECT_FALSE (fs::exists (t));

    // An incomplete copy beside a whole Q is dropped.
    Write (t / "mouse.json", "{half");
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_EQ (qztest::ReadTextFile ((q / "mouse.json").string()), mouse);
    EXPECT_FALSE (fs::exists (t));
}

TEST_F (DataFolder, LinksAndFilesInTheWayAreLeftAlone)
{
    const fs::path outside = fs::path (temp.path()) / "outside";
    struct Case
    {
        const char* what;
        fs::path link; // replaced by a link to `outside` (or a file when asFile)
        bool asFile;
        PrepareResult result;
    };
    const Case cases[] = {
        {"Q is a link", q, false, PrepareResult::Failed},
        {"Gaming Mouse is a link", product, false, PrepareResult::Failed},
        {"Sarvik is a link", roaming / "Sarvik", false, PrepareResult::Failed},
        {"Sarvik is a file", roaming / "Sarvik", true, PrepareResult::Failed},
        {"T is a link", t, false, PrepareResult::Ready},
        {"a link inside Q", q / "escape", false, PrepareResult::Kept},
    };
    for (const auto& c : cases)
    {
        fs::remove_all (roaming);
        fs::remove_all (outside);
        Write (outside / "sentinel", "keep");
        Write (outside / "app.json", "{\"AppDataMigrated\": false}");
        const auto sentinel = Snapshot (outside);
        if (c.link != q && c.link != product && c.link != roaming / "Sarvik")
            FillQ ("{\"AppDataMigrated\": false}");
        fs::create_directories (c.link.parent_path());
        fs::remove_all (c.link);
        if (c.asFile)
            Write (c.link, "x");
        else
            fs::create_directory_symlink (outside, c.link);
        EXPECT_EQ (Prepare(), c.result) << c.what;
        EXPECT_EQ (Snapshot (outside), sentinel) << c.what;
        EXPECT_EQ (qztest::ReadTextFile ((outside / "app.json").string()), "{\"AppDataMigrated\": false}") << c.what;
    }
}

TEST_F (DataFolder, AsRootTheRebuildRunsAsTheOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to change users";
    ::chmod (temp.path().c_str(), 0755);
    FillQ ("{\"AppDataMigrated\": false}");
    const auto before = Snapshot (q);
    for (const auto& entry : fs::recursive_directory_iterator (roaming))
        ::lchown (entry.path().c_str(), 65534, 65534);
    ::lchown (roaming.c_str(), 65534, 65534);
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_EQ (Snapshot (q), before);
    struct stat st
    {
    };
    ASSERT_EQ (::lstat (q.c_str(), &st), 0);
    EXPECT_EQ (st.st_uid, 65534u); // made by the owner, not by root
    ASSERT_EQ (::lstat ((q / "app.json").c_str(), &st), 0);
    EXPECT_EQ (st.st_uid, 65534u);
}
} // namespace
