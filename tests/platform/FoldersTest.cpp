// The per-user folders under a private HOME / XDG_CONFIG_HOME.
#include "BuildFolders.h"
#include "TestEnv.h"
#include <Common/Platform/Folders.h>
#include <Common/Platform/InstallSettings.h>
#include <Common/System/UserFolders.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace zov::platform;

namespace
{
using FoldersTest = qztest::PlatformTest;

// Wraps a std::string path in a juce::File so that expected paths compare directly with the
// folders the code returns.
juce::File File (const std::string& path)
{
    return juce::File (juce::String (path));
}

// Returns the permission bits of the path itself, including the setuid, setgid and sticky bits;
// lstat is used, so for a link it gives the link's own mode. A failed lstat leaves st zeroed,
// which gives 0.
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
    // config is the fixture's XDG_CONFIG_HOME; the per-user data subfolder sits under the product
    // folder inside it.
    const auto q = config + "/Sarvik/Gaming Mouse/Q";
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (q));
    EXPECT_EQ (zov::sarvik::GetUserDataFile ("mouse.json"), File (q + "/mouse.json"));
    EXPECT_EQ (zov::sarvik::GetAppDataProductFolder(), File (config + "/Sarvik/Gaming Mouse"));

    // With XDG_CONFIG_HOME unset the folder falls back to HOME/.config, and a relative value is
    // ignored in the same way.
    env.Set ("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (home + "/.config/Sarvik/Gaming Mouse/Q"));
    env.Set ("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), File (home + "/.config/Sarvik/Gaming Mouse/Q"));
}

TEST_F (FoldersTest, NoSessionMeansNoFolder)
{
    auto sessions = std::make_shared<qztest::UidSessions>();
    // With no console session every session-user folder comes back as an empty juce::File, not the
    // caller's own folder.
    sessions->console = kNoSession;
    SetSessionsForTesting (sessions);
    EXPECT_EQ (zov::sarvik::GetConsoleUserRoamingFolder(), juce::File());
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), juce::File());
    EXPECT_EQ (zov::sarvik::GetUserDataFile ("mouse.json"), juce::File());

    // A session whose user is unknown is no better.
    sessions->console = 4242;
    // The sessions object is shared, so changing console after SetSessionsForTesting still takes
    // effect; uid 4242 has no entry in users, so there is no home to place the folder in.
    EXPECT_EQ (zov::sarvik::GetUserDataSubFolder ("Q"), juce::File());
}

TEST_F (FoldersTest, AnotherUserAtTheConsoleGetsTheFolderInTheirOwnHome)
{
    auto sessions = std::make_shared<qztest::UidSessions>();
    sessions->console = 4321;
    // The console user's home lies under the temp folder, so the data subfolder must be built from
    // that home's .config rather than from the caller's XDG_CONFIG_HOME.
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

    // The parent folder is missing, and creation fails instead of succeeding.
    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (config + "/missing/Q")));
    ASSERT_TRUE (zov::sarvik::CreateProtectedDirectory (juce::String (q)));
    // The new folder is exactly 0700: no group or other bits and no special bits.
    EXPECT_EQ (ModeOf (q), (mode_t) 0700);
    EXPECT_TRUE (IsPrivateDirectory (q));
    // A second call on a folder that already exists fails, so the call only succeeds for a folder
    // it made itself.
    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (q))) << "an existing folder is refused";

    // A planted link is refused and what it points at stays as it was.
    const auto elsewhere = temp.file ("elsewhere");
    ASSERT_EQ (::mkdir (elsewhere.c_str(), 0755), 0);
    const auto link = product + "/Q2";
    // Q2 is a link to a 0755 folder. Creation through it fails, and the target keeps 0755, which
    // shows its mode was not changed through the link.
    ASSERT_EQ (::symlink (elsewhere.c_str(), link.c_str()), 0);
    EXPECT_FALSE (zov::sarvik::CreateProtectedDirectory (juce::String (link)));
    EXPECT_FALSE (IsPrivateDirectory (link));
    EXPECT_EQ (ModeOf (elsewhere), (mode_t) 0755);

    // A folder others can read is not private.
    const auto open = product + "/Open";
    ASSERT_EQ (::mkdir (open.c_str(), 0755), 0);
    ::chmod (open.c_str(), 0755);
    // 0755 gives group and others read and search access, so IsPrivateDirectory rejects the
    // folder.
    EXPECT_FALSE (IsPrivateDirectory (open));

    const auto update = temp.file ("update");
    // A private folder made outside the product folder is also created with mode 0700.
    EXPECT_TRUE (zov::sarvik::CreatePrivateDirectory (juce::String (update)));
    EXPECT_EQ (ModeOf (update), (mode_t) 0700);
}

TEST_F (FoldersTest, RootMakingAUsersDataFolderHandsItToThatUser)
{
    // Changing a folder's owner to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const auto product = temp.file ("userproduct");
    ASSERT_EQ (::mkdir (product.c_str(), 0700), 0);
    // The parent belongs to uid 65534; Q, made by root inside it, must end up owned by that same
    // uid and still be 0700.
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
    // Only three of the four accounts get a product folder; the account without one must not be
    // listed.
    for (std::string name : {"ali", "alice", "data"})
        ASSERT_TRUE (File (temp.file ("homes/" + name + "/.config/Sarvik/Gaming Mouse")).createDirectory());
    // bob has no folder; an account whose product folder is a link is skipped.
    ASSERT_TRUE (File (temp.file ("homes/mallory/.config/Sarvik")).createDirectory());
    // The last account's product folder is a link to another account's real folder; listing it
    // would name that folder twice, under a home that does not own it.
    ASSERT_EQ (::symlink (temp.file ("homes/alice/.config/Sarvik/Gaming Mouse").c_str(),
                          temp.file ("homes/mallory/.config/Sarvik/Gaming Mouse").c_str()),
               0);
    accounts.push_back ({"mallory", 2000, temp.file ("homes/mallory")});

    auto folders = zov::sarvik::ListAllUsersDataFolders (accounts);
    std::vector<juce::File> expected;
    for (std::string name : {"ali", "alice", "data"})
        expected.push_back (File (temp.file ("homes/" + name + "/.config/Sarvik/Gaming Mouse")));
    // The result keeps account order and holds only real folders: nothing for the account without
    // a folder and nothing for the linked one.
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
    // With a minimum uid of 1000, root (uid 0) and svc (uid 999) fall below it, and nobody is
    // dropped although its uid is above it. The relative home, the line with too few fields and
    // the non-numeric uid are dropped as well, which leaves two accounts in file order.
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
    // The runtime folder is the sarvik folder under the fixture's runtime folder, created with
    // mode 0700.
    auto folder = RuntimeFolder();
    ASSERT_TRUE (folder);
    EXPECT_EQ (*folder, runtime + "/sarvik");
    EXPECT_EQ (ModeOf (*folder), (mode_t) 0700);
    ::chmod (folder->c_str(), 0755);
    ASSERT_TRUE (RuntimeFolder());
    EXPECT_EQ (ModeOf (*folder), (mode_t) 0700) << "a loosened folder is tightened again";
}

// Without a runtime folder of the session, "<tmp>/sarvik-<uid>" is anyone's to make first. One
// that another user made (or a link there) is never used, followed or written into: the user's
// own cache folder holds the runtime folder then, and when that too is taken, the problem names
// the folders and their owner. Run as a user of no session (no /run/user/<uid>) in a child.
TEST_F (FoldersTest, ARuntimeFolderMadeFirstByAnotherUserIsNeverUsed)
{
    // Making folders owned by another uid needs root, so the test is skipped otherwise.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make the other user's folders";
    constexpr uid_t kUser = 65533;
    constexpr uid_t kOther = 65534;
    // If the test user has a /run/user folder, the fallback to the shared temp folder would not be
    // what gets tested.
    if (::access (("/run/user/" + std::to_string (kUser)).c_str(), F_OK) == 0)
        GTEST_SKIP() << "the test user has a session here";

    // Each case says what already stands at the shared name and whether the cache fallback is
    // taken too, with the outcome the child must report.
    struct Case
    {
        const char* what;
        const char* taken;    // what stands at <tmp>/sarvik-<uid>: "", "folder", "link"
        bool cacheTaken;      // <cache>/sarvik-runtime made by the other user too
        const char* expected; // "shared", "cache" or "" (none)
    };
    // The cases are: a free shared name, which is used; a foreign folder or a foreign link there,
    // which moves the folder to the cache; and both places taken, which gives no folder and a
    // problem message.
    const Case cases[] = {
        {"nothing there yet", "", false, "shared"},
        {"another user's open folder", "folder", false, "cache"},
        {"a link to another user's folder", "link", false, "cache"},
        {"both taken", "folder", true, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        qztest::TempDir dir;
        const auto shared = dir.file ("tmp");
        const auto cache = dir.file ("cache");
        const auto theirs = dir.file ("theirs");
        ::mkdir (shared.c_str(), 01777);
        ::chmod (shared.c_str(), 01777);
        ::mkdir (cache.c_str(), 0700);
        // The shared folder is world-writable with the sticky bit, as a temp folder is; the cache
        // belongs to the test user so the child may create the fallback inside it.
        ASSERT_EQ (::chown (cache.c_str(), kUser, kUser), 0);
        ::mkdir (theirs.c_str(), 0777);
        ::chmod (theirs.c_str(), 0777);
        // theirs is world-writable and owned by the other uid, so it would accept anything written
        // into it, and staying empty proves nothing was.
        ASSERT_EQ (::chown (theirs.c_str(), kOther, kOther), 0);
        ::chmod (dir.path().c_str(), 0755);
        // The shared candidate name, made from the test user's uid.
        const auto name = shared + "/sarvik-" + std::to_string (kUser);
        if (std::string (c.taken) == "folder")
        {
            ::mkdir (name.c_str(), 0777);
            ::chmod (name.c_str(), 0777);
            ASSERT_EQ (::chown (name.c_str(), kOther, kOther), 0);
        }
        else if (std::string (c.taken) == "link")
        {
            ASSERT_EQ (::symlink (theirs.c_str(), name.c_str()), 0);
            // lchown changes the owner of the link itself rather than its target, so the link
            // counts as the other user's.
            ASSERT_EQ (::lchown (name.c_str(), kOther, kOther), 0);
        }
        if (c.cacheTaken)
        {
            const auto taken = cache + "/sarvik-runtime";
            ::mkdir (taken.c_str(), 0777);
            ::chmod (taken.c_str(), 0777);
            ASSERT_EQ (::chown (taken.c_str(), kOther, kOther), 0);
        }
        // Without XDG_RUNTIME_DIR the shared temp folder is tried, and QZ_SHARED_TEMP_FOLDER
        // points that at this case's tmp folder.
        env.Set ("XDG_RUNTIME_DIR", std::nullopt);
        env.Set ("XDG_CACHE_HOME", cache);
        env.Set ("QZ_SHARED_TEMP_FOLDER", shared);

        // The child reports its folder and problem over this pipe, because it runs under another
        // uid in another process.
        int report[2];
        ASSERT_EQ (::pipe (report), 0);
        const pid_t child = qztest::ForkChild (
            [&]
            {
                ::close (report[0]);
                // The group is set before the user, since after setuid the process could no longer
                // change its group; exit code 2 means it could not drop to the test user.
                if (::setgid (kUser) != 0 || ::setuid (kUser) != 0)
                    return 2;
                std::string problem;
                const auto folder = RuntimeFolder (problem);
                // The report is the folder, or "-" when there is none, then a newline and the
                // problem text.
                const auto text = folder.value_or ("-") + "\n" + problem;
                (void) !::write (report[1], text.data(), text.size());
                return 0;
            });
        ::close (report[1]);
        std::string text;
        char buffer[512];
        // Reads until end of file, which comes when the child exits, since the parent has already
        // closed its own copy of the write end.
        for (ssize_t n; (n = ::read (report[0], buffer, sizeof buffer)) > 0;)
            text.append (buffer, (std::size_t) n);
        ::close (report[0]);
        ASSERT_EQ (qztest::WaitForExit (child), 0);
        // The text before the first newline is the folder and everything after it is the problem.
        const auto folder = text.substr (0, text.find ('\n'));
        const auto problem = text.substr (text.find ('\n') + 1);

        const std::string expected = c.expected;
        if (expected == "shared")
        {
            EXPECT_EQ (folder, name);
            EXPECT_EQ (ModeOf (name), (mode_t) 0700);
        }
        else if (expected == "cache")
        {
            EXPECT_EQ (folder, cache + "/sarvik-runtime");
            EXPECT_EQ (ModeOf (folder), (mode_t) 0700);
            EXPECT_EQ (problem, "");
        }
        else
        {
            EXPECT_EQ (folder, "-");
            // The problem names both candidates and the uid that owns each one, 65534 here for
            // both.
            EXPECT_EQ (problem, "cannot use the runtime folder " + name + " (owned by uid 65534), nor " + cache +
                                    "/sarvik-runtime (owned by uid 65534)");
        }
        // Nothing was made in the other user's folders.
        EXPECT_TRUE (std::filesystem::is_empty (theirs));
        // The foreign folder at the shared name must not have been written into either.
        if (std::string (c.taken) == "folder")
        {
            EXPECT_TRUE (std::filesystem::is_empty (name));
        }
    }
}

TEST_F (FoldersTest, ProgramFolderHoldsTheProgramsAndTheirData)
{
    // The program folder comes from QZ_PROGRAM_DIR or the build's bin folder; the message says
    // which when neither is found.
    const auto programDir = qztest::ProgramFolder();
    ASSERT_FALSE (programDir.empty()) << qztest::MissingMessage ("The program folder",
                                                                 "$QZ_PROGRAM_DIR or <build>/bin");
    // With the override set, the assets folder is the assets folder inside it; an empty string
    // clears the override.
    SetProgramFolderForTesting (programDir);
    EXPECT_EQ (zov::sarvik::GetAssetsFolder(), File (programDir + "/assets"));
    SetProgramFolderForTesting ("");
    // Without the override it is the folder of this test program.
    EXPECT_EQ (ProgramFolder(), qztest::BuildFolder() + "/tests");
}

TEST_F (FoldersTest, InstallerLanguageComesFromTheProgramFolderThenTheLocale)
{
    // The program folder is the temp folder, which has no install.ini yet, so the value comes from
    // the locale.
    SetProgramFolderForTesting (temp.path());
    env.Set ("LC_ALL", std::nullopt);
    env.Set ("LC_MESSAGES", std::nullopt);
    env.Set ("LANG", "ru_RU.UTF-8");
    EXPECT_EQ (InstallerLanguageValue(), "1049");
    // LC_ALL takes precedence over LANG, so the value changes from 1049 to 2052.
    env.Set ("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ (InstallerLanguageValue(), "2052");
    qztest::WriteTextFile (temp.file ("install.ini"), "Language=1033\n");
    // Once install.ini in the program folder names a language, it wins over the locale.
    EXPECT_EQ (InstallerLanguageValue(), "1033");
    SetProgramFolderForTesting ("");
}
