// The per-user folders under a private HOME / XDG_CONFIG_HOME.
#include "Common/Platform/Folders.h"
#include "Common/Platform/InstallSettings.h"
#include "Common/Sarvik/UserFolders.h"
#include "TestEnv.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace zov::platform;

namespace
{
using FoldersTest = qztest::PlatformTest;

juce::File File (const std::string& path)
{
    return juce::File (juce::String (path));
}

mode_t ModeOf (const std::string& path)
{
    struct stat st
    {
    };
    ::lstat (path.c_str(), &st);
    return st.st_mode & 07777;
}
} // namespace

TEST_F (FoldersTest, DataFolderIsBelowTheSessionUsersConfigFolder)
{
    const auto q = config + "/Sarvik/Gaming Mouse/Q";
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (q));
    EXPECT_EQ (zov::sarvik::GetUserDataFile ("mouse.json"), File (q + "/mouse.json"));
    EXPECT_EQ (zov::sarvik::GetAppDataProductFolder(), File (config + "/Sarvik/Gaming Mouse"));

    env.Set ("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (home + "/.config/Sarvik/Gaming Mouse/Q"));
    env.Set ("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (home + "/.config/Sarvik/Gaming Mouse/Q"));
}

TEST_F (FoldersTest, NoSessionMeansNoFolder)
{
    auto sessions = std::make_shared<qztest::UidSessions>();
    sessions->console = kNoSession;
    SetSessionsForTesting (sessions);
    EXPECT_EQ (zov::sarvik::GetConsoleUserRoamingFolder(), juce::File());
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), juce::File());
    EXPECT_EQ (zov::sarvik::GetUserDataFile ("mouse.json"), juce::File());

    // A session whose user is unknown is no better.
    sessions->console = 4242;
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), juce::File());
}

TEST_F (FoldersTest, AnotherUserAtTheConsoleGetsTheFolderInTheirOwnHome)
{
    auto sessions = std::make_shared<qztest::UidSessions>();
    sessions->console = 4321;
    sessions->users[4321] = UserAccount{"alice", 4321, temp.file ("alice")};
    SetSessionsForTesting (sessions);
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (temp.file ("alice") + "/.config/Sarvik/Gaming Mouse/Q"));
    // The caller's own folders stay the caller's.
    EXPECT_EQ (zov::sarvik::GetAppDataFolder(), File (config));
}

TEST_F (FoldersTest, ProtectedFolderIsPrivateAndNeverReused)
{
    const auto product = config + "/Sarvik/Gaming Mouse";
    ASSERT_TRUE (File (product).createDirectory());
    const auto q = product + "/Q";

    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (config + "/missing/Q")));
    ASSERT_TRUE (zov::sarvik::CreateProtectedDirectory (juce::String (q)));
    EXPECT_EQ (ModeOf (q), (mode_t) 0700);
    EXPECT_TRUE (IsPrivateDirectory (q));
    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (q))) << "an existing folder is refused";

    // A planted link is refused and what it points at stays as it was.
    const auto elsewhere = temp.file ("elsewhere");
    ASSERT_EQ (::mkdir (elsewhere.c_str(), 0755), 0);
    const auto link = product + "/Q2";
    ASSERT_EQ (::symlink (elsewhere.c_str(), link.c_str()), 0);
    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (link)));
    EXPECT_FALSE (IsPrivateDirectory (link));
    EXPECT_EQ (ModeOf (elsewhere), (mode_t) 0755);

    // A folder others can read is not private.
    const auto open = product + "/Open";
    ASSERT_EQ (::mkdir (open.c_str(), 0755), 0);
    ::chmod (open.c_str(), 0755);
    EXPECT_FALSE (IsPrivateDirectory (open));

    const auto update = temp.file ("update");
    EXPECT_TRUE (zov::sarvik::CreatePrivateDirectory (juce::String (update)));
    EXPECT_EQ (ModeOf (update), (mode_t) 0700);
}

TEST_F (FoldersTest, RootMakingAUsersDataFolderHandsItToThatUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto product = temp.file ("userproduct");
    ASSERT_EQ (::mkdir (product.c_str(), 0700), 0);
    ASSERT_EQ (::chown (product.c_str(), 65534, 65534), 0);
    ASSERT_TRUE (CreateSecuredDirectory (product + "/Q", DirectoryAccess::Protected));
    struct stat st
    {
    };
    ASSERT_EQ (::lstat ((product + "/Q").c_str(), &st), 0);
    EXPECT_EQ (st.st_uid, 65534u);
    EXPECT_EQ (st.st_mode & 07777, (mode_t) 0700);
}

TEST_F (FoldersTest, EveryUsersFolderComesFromTheirOwnHome)
{
    std::vector<UserAccount> accounts;
    for (std::string name : {"ali", "alice", "bob", "data"})
        accounts.push_back ({name, 1000 + (std::uint32_t) accounts.size(), temp.file ("homes/" + name)});
    for (std::string name : {"ali", "alice", "data"})
        ASSERT_TRUE (File (temp.file ("homes/" + name + "/.config/Sarvik/Gaming Mouse")).createDirectory());
    // bob has no folder; an account whose product folder is a link is skipped.
    ASSERT_TRUE (File (temp.file ("homes/mallory/.config/Sarvik")).createDirectory());
    ASSERT_EQ (::symlink (temp.file ("homes/alice/.config/Sarvik/Gaming Mouse").c_str(),
                          temp.file ("homes/mallory/.config/Sarvik/Gaming Mouse").c_str()),
               0);
    accounts.push_back ({"mallory", 2000, temp.file ("homes/mallory")});

    auto folders = zov::sarvik::ListAllUsersDataFolders (accounts);
    std::vector<juce::File> expected;
    for (std::string name : {"ali", "alice", "data"})
        expected.push_back (File (temp.file ("homes/" + name + "/.config/Sarvik/Gaming Mouse")));
    EXPECT_EQ (folders, expected);
}

TEST_F (FoldersTest, PasswdEntriesOfPeopleOnly)
{
    const std::string passwd = "root:x:0:0:root:/root:/bin/bash\n"
                               "ali:x:1000:1000::/home/ali:/bin/sh\n"
                               "alice:x:1001:1001:Alice:/srv/alice:/bin/sh\n"
                               "nobody:x:65534:65534::/nonexistent:/usr/sbin/nologin\n"
                               "svc:x:999:999::/var/svc:/usr/sbin/nologin\n"
                               "odd:x:1002:1002::relative:/bin/sh\n"
                               "broken line\n"
                               "big:x:notanumber:0::/home/big:/bin/sh\n";
    auto users = ParsePasswd (passwd, 1000);
    ASSERT_EQ (users.size(), 2u);
    EXPECT_EQ (users[0].name, "ali");
    EXPECT_EQ (users[0].home, "/home/ali");
    EXPECT_EQ (users[1].name, "alice");
    EXPECT_EQ (users[1].uid, 1001u);
    EXPECT_EQ (users[1].home, "/srv/alice");
}

TEST_F (FoldersTest, RuntimeFolderIsPrivate)
{
    auto folder = RuntimeFolder();
    ASSERT_TRUE (folder);
    EXPECT_EQ (*folder, runtime + "/sarvik");
    EXPECT_EQ (ModeOf (*folder), (mode_t) 0700);
    ::chmod (folder->c_str(), 0755);
    ASSERT_TRUE (RuntimeFolder());
    EXPECT_EQ (ModeOf (*folder), (mode_t) 0700) << "a loosened folder is tightened again";
}

TEST_F (FoldersTest, ProgramFolderHoldsTheProgramsAndTheirData)
{
    const char* programDir = std::getenv ("QZ_PROGRAM_DIR");
    if (programDir == nullptr || std::getenv ("QZ_BINARY_DIR") == nullptr)
        GTEST_SKIP() << "run through ctest";
    SetProgramFolderForTesting (programDir);
    EXPECT_EQ (zov::sarvik::GetAssetsFolder(), File (std::string (programDir) + "/assets"));
    SetProgramFolderForTesting ("");
    // Without the override it is the folder of this test program.
    EXPECT_EQ (ProgramFolder(), std::string (std::getenv ("QZ_BINARY_DIR")) + "/tests");
}

TEST_F (FoldersTest, InstallerLanguageComesFromTheProgramFolderThenTheLocale)
{
    SetProgramFolderForTesting (temp.path());
    env.Set ("LC_ALL", std::nullopt);
    env.Set ("LC_MESSAGES", std::nullopt);
    env.Set ("LANG", "ru_RU.UTF-8");
    EXPECT_EQ (InstallerLanguageValue(), "1049");
    env.Set ("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ (InstallerLanguageValue(), "2052");
    qztest::WriteTextFile (temp.file ("install.ini"), "Language=1033\n");
    EXPECT_EQ (InstallerLanguageValue(), "1033");
    SetProgramFolderForTesting ("");
}
