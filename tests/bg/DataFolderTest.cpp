// The data folder's preparation and its one-time rebuild: the states a start can find, a crash
// at every step of the rebuild, a copy that fails, what an older version left, links, old
// folders with entries that cannot be copied or deleted, and saves cut short.
#include "AppDataFolder.h"

#include "ChildProcess.h"
#include "LogCapture.h"
#include "TempDir.h"

#include <Common/Platform/FileTree.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/JsonFile.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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
// that does not parse is kept aside as app.json.<time>.bad when it is saved).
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
    // Both ways of swapping the rebuilt folder in, a crash after every step, and then, before
    // the next start, a program saving a macro into Q (or, when Q is missing, making a fresh Q
    // with default settings, as the settings program would).
    for (const bool exchange : {true, false})
        for (int crashAt = 1; crashAt <= 7; ++crashAt)
            for (const bool saveBetween : {false, true})
            {
                const auto what = std::string (exchange ? "swap in one step" : "swap by two renames") +
                                  ", crash after step " + std::to_string (crashAt) +
                                  (saveBetween ? ", a save before the next start" : "");
                fs::remove_all (roaming);
                FillQ ("{\"AppDataMigrated\": false, \"AutoCheckNewVersion\": false}");
                auto wanted = Snapshot (q);
                zov::bg::SetSwapByExchangeForTesting (exchange);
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
                ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << what;

                bool seeded = false;
                if (saveBetween && fs::is_directory (q))
                {
                    const auto saved = MacroFilledMouseJson() + "\n"; // one more macro
                    Write (q / "mouse.json", saved);
                    wanted["mouse.json"] = saved;
                }
                else if (saveBetween)
                {
                    Write (q / "mouse.json", "{}\n");
                    Write (q / "app.json", "{\"AppDataMigrated\": false}");
                    seeded = true;
                }

                EXPECT_EQ (Prepare(), PrepareResult::Ready) << what;
                EXPECT_EQ (Snapshot (q), wanted) << what;
                EXPECT_TRUE (Flag()) << what;
                EXPECT_FALSE (zov::sarvik::GetBoolProperty (App(), "AutoCheckNewVersion", true)) << what;
                EXPECT_FALSE (fs::exists (t)) << what;
                EXPECT_FALSE (fs::exists (product / "Q.old")) << what;
                // A Q made while the user's files were in T is kept aside, not deleted.
                EXPECT_EQ (fs::exists (product / "Q.kept" / "mouse.json"), seeded) << what;
            }
    zov::bg::SetSwapByExchangeForTesting (true);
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
}

TEST_F (DataFolder, StaleSavesAreRemovedWhenTheirWriterIsGone)
{
    FillQ ("{\"AppDataMigrated\": true}");
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ::waitpid (gone, nullptr, 0);
    const auto stale = "." + std::string ("app.json.tmp-") + std::to_string (gone) + "-0-12345";
    const auto live = "." + std::string ("mouse.json.tmp-") + std::to_string (::getpid()) + "-3-777";
    Write (q / stale, "{\"AppDataMig");
    Write (q / live, "{\"Macros\"");
    Write (q / ".notes.tmp-x-1-2", "not one of ours");
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_FALSE (fs::exists (q / stale));
    EXPECT_TRUE (fs::exists (q / live)) << "its writer still runs";
    EXPECT_TRUE (fs::exists (q / ".notes.tmp-x-1-2"));
}

// Old data folders as real machines have them: something the user cannot delete, something of
// another user, and entries that are no data to copy. Over two starts the user's mouse.json is
// in Q each time, and everything that was not done is in the log.
TEST_F (DataFolder, OldFoldersKeepTheUsersFilesOverTwoStarts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as the folder's owner and to make entries of another user";
    constexpr uid_t kUser = 65534;
    ::chmod (temp.path().c_str(), 0755);
    const auto mouse = MacroFilledMouseJson();
    struct Case
    {
        const char* what;
        std::function<bool()> make;      // adds the entry to Q (owned by kUser); false: cannot here
        const char* firstStartLog;       // a line each start writes
        bool keptAside;                  // the replaced Q is kept ("Q.kept"), holding what was left out
        bool stays;                      // the replaced Q cannot be removed and is tried again
        const char* movedBack = nullptr; // a settings file the copy could not read, back in Q
    };
    const Case cases[] = {
        {"a sub-folder of mode 0500",
         [&]
         {
             Write (q / "locked" / "inside.txt", "x");
             return ::chmod ((q / "locked").c_str(), 0500) == 0;
         },
         "Cannot remove the replaced data folder", false, true},
        {"an immutable file",
         [&]
         {
             Write (q / "frozen.txt", "x");
             return std::system (("chattr +i '" + (q / "frozen.txt").string() + "' 2>/dev/null").c_str()) == 0;
         },
         "Cannot remove the replaced data folder", false, true},
        {"a folder of another user (left by a program run as root)",
         [&]
         {
             Write (q / "rootowned" / "cache.bin", "x");
             return ::chmod ((q / "rootowned").c_str(), 0755) == 0;
         },
         "Cannot remove the replaced data folder", false, true},
        {"a symbolic link", [&] { return ::symlink ("/etc/hostname", (q / "link").c_str()) == 0; },
         "Not copied into the rebuilt data folder: link (a symbolic link)", true, false},
        {"a FIFO", [&] { return ::mkfifo ((q / "pipe").c_str(), 0600) == 0; },
         "Not copied into the rebuilt data folder: pipe (a FIFO)", true, false},
        {"a socket",
         [&]
         {
             const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::snprintf (address.sun_path, sizeof address.sun_path, "%s", (q / "sock").c_str());
             const bool bound = ::bind (fd, (sockaddr*) &address, sizeof address) == 0;
             ::close (fd);
             return bound;
         },
         "Not copied into the rebuilt data folder: sock (a socket)", true, false},
        {"an unreadable file",
         [&]
         {
             Write (q / "M" / "secret.txt", "x");
             return ::chmod ((q / "M" / "secret.txt").c_str(), 0) == 0;
         },
         "Not copied into the rebuilt data folder: M/secret.txt (cannot be opened", true, false},
        // Met by the settings program's next start, which keeps it aside and names the copy.
        {"an unreadable mouse.json", [&] { return ::chmod ((q / "mouse.json").c_str(), 0) == 0; },
         "could not be copied: it is moved back into the rebuilt data folder as it is", false, false, "mouse.json"},
        {"an unreadable ui_firsttime", [&] { return ::chmod ((q / "ui_firsttime").c_str(), 0) == 0; },
         "could not be copied: it is moved back into the rebuilt data folder as it is", true, false, "ui_firsttime"},
    };
    auto unfreeze = [&]
    {
        for (const auto& folder : {q, product / "Q.old", product / "Q.kept"})
            if (fs::exists (folder / "frozen.txt"))
                std::system (("chattr -i '" + (folder / "frozen.txt").string() + "' 2>/dev/null").c_str());
    };
    for (const auto& c : cases)
    {
        unfreeze();
        fs::remove_all (roaming);
        FillQ ("{\"AppDataMigrated\": false}");
        for (const auto& entry : fs::recursive_directory_iterator (roaming))
            ::lchown (entry.path().c_str(), kUser, kUser);
        ::lchown (roaming.c_str(), kUser, kUser);
        if (!c.make())
        {
            std::cout << "[ SKIPPED  ] " << c.what << ": cannot be made on this file system\n";
            continue;
        }
        if (fs::exists (q / "locked"))
            ::lchown ((q / "locked").c_str(), kUser, kUser);
        for (const char* name : {"link", "pipe", "sock", "M/secret.txt"})
            if (fs::symlink_status (q / name).type() != fs::file_type::not_found)
                ::lchown ((q / name).c_str(), kUser, kUser);

        for (int start = 1; start <= 2; ++start)
        {
            const auto what = std::string (c.what) + ", start " + std::to_string (start);
            qztest::LogCapture log;
            EXPECT_EQ (Prepare(), PrepareResult::Ready) << what << "\n" << log.All();
            EXPECT_EQ (qztest::ReadTextFile ((q / "mouse.json").string()), mouse) << what;
            EXPECT_TRUE (Flag()) << what;
            EXPECT_FALSE (fs::exists (t)) << what;
            if (start == 1 || c.stays)
            {
                EXPECT_TRUE (log.Contains (c.firstStartLog)) << what << "\n" << log.All();
            }
            EXPECT_EQ (fs::exists (product / "Q.old"), c.stays) << what;
            EXPECT_EQ (fs::exists (product / "Q.kept" / "mouse.json"), c.keptAside) << what;
            if (c.movedBack != nullptr)
            {
                struct stat back
                {
                };
                ASSERT_EQ (::lstat ((q / c.movedBack).c_str(), &back), 0) << what;
                EXPECT_EQ (back.st_mode & 0777, 0u) << what << ": the user's file itself";
                EXPECT_FALSE (fs::exists (product / "Q.kept" / c.movedBack)) << what;
            }
        }
    }
    unfreeze();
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

    // An older version marked its copy complete, then deleted Q in place and stopped at
    // something it could not delete; a program started since seeded a default mouse.json. The
    // complete copy is the user's; what is left of Q is kept aside.
    fs::remove_all (roaming);
    Write (t / "mouse.json", mouse);
    Write (t / "app.json", "{\"AppDataMigrated\": false}");
    Write (t / "locked" / "inside.txt", "x");
    Write (t / ".rebuild-complete", "complete\n");
    Write (q / "locked" / "inside.txt", "x");
    Write (q / "mouse.json", "{}\n");
    EXPECT_EQ (Prepare(), PrepareResult::Ready);
    EXPECT_EQ (qztest::ReadTextFile ((q / "mouse.json").string()), mouse);
    EXPECT_TRUE (Flag());
    EXPECT_FALSE (fs::exists (t));
    EXPECT_FALSE (fs::exists (q / ".rebuild-complete"));
    EXPECT_EQ (qztest::ReadTextFile ((product / "Q.kept" / "mouse.json").string()), "{}\n");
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
        {"a link inside Q (left out of the copy)", q / "escape", false, PrepareResult::Ready},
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

// An app.json its user may not read may hold their settings, and says nothing of the rebuild: Q
// stays as it is (a rebuild could not take the file along) and the file is left for the settings
// program to keep aside. As root the preparation runs as the folder's owner, who may not read it.
TEST_F (DataFolder, AnUnreadableAppJsonIsLeftAndQIsNotRebuilt)
{
    qztest::LogCapture log;
    const std::string users = "{\"AutoCheckNewVersion\": false, \"AppDataMigrated\": false}";
    FillQ (users);
    const auto app = q / "app.json";
    if (::geteuid() == 0)
    {
        ::chmod (temp.path().c_str(), 0755);
        for (const auto& entry : fs::recursive_directory_iterator (roaming))
            ::lchown (entry.path().c_str(), 65534, 65534);
        ::lchown (roaming.c_str(), 65534, 65534);
    }
    ::chmod (app.c_str(), 0000);
    struct stat before
    {
    };
    ASSERT_EQ (::lstat (app.c_str(), &before), 0);
    const auto files = Snapshot (q);
    int steps = 0;
    zov::bg::SetRebuildStepHookForTesting ([&] (int) { ++steps; });

    EXPECT_EQ (Prepare(), PrepareResult::Kept);
    EXPECT_EQ (steps, 0) << "not rebuilt";
    struct stat after
    {
    };
    ASSERT_EQ (::lstat (app.c_str(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_mode, before.st_mode);
    ::chmod (app.c_str(), 0600);
    EXPECT_EQ (qztest::ReadTextFile (app.string()), users);
    EXPECT_EQ (Snapshot (q), files);
    for (const auto& entry : fs::directory_iterator (product))
        EXPECT_EQ (entry.path().filename(), "Q") << "nothing beside Q";
    EXPECT_TRUE (log.Contains (app.string() + " cannot be read: it is left as it is"));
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

namespace
{
// The process waits for a lock another holds (a blocked request in the system's lock table).
bool WaitsForALock (pid_t pid)
{
    std::ifstream locks ("/proc/locks");
    std::string line;
    while (std::getline (locks, line))
    {
        const auto arrow = line.find ("-> ");
        if (arrow == std::string::npos)
            continue;
        std::istringstream fields (line.substr (arrow + 3));
        std::string kind, mode, access;
        long owner = 0;
        if (fields >> kind >> mode >> access >> owner && owner == pid)
            return true;
    }
    return false;
}

// A child that runs work, told to go on by a byte; its progress comes back as bytes.
struct Child
{
    pid_t pid = -1;
    int told = -1; // read end: what the child says
    int go = -1;   // write end

    static Child Start (
        const std::function<bool (const std::function<void (char)>& say, const std::function<void()>& waitForGo)>& work)
    {
        int toldPipe[2], goPipe[2];
        if (::pipe (toldPipe) != 0 || ::pipe (goPipe) != 0)
            return {};
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close (toldPipe[0]);
            ::close (goPipe[1]);
            const auto say = [w = toldPipe[1]] (char c) { (void) !::write (w, &c, 1); };
            const auto waitForGo = [r = goPipe[0]]
            {
                char c = 0;
                (void) !::read (r, &c, 1);
            };
            ::_exit (work (say, waitForGo) ? 0 : 1);
        }
        ::close (toldPipe[1]);
        ::close (goPipe[0]);
        return {pid, toldPipe[0], goPipe[1]};
    }

    // The next byte the child says; 0 once it ended without saying more.
    char Hear() const
    {
        char c = 0;
        return ::read (told, &c, 1) == 1 ? c : 0;
    }
    void Go() const
    {
        const char c = 1;
        (void) !::write (go, &c, 1);
    }
    bool Ended()
    {
        int status = 0;
        if (exitCode >= 0 || ::waitpid (pid, &status, WNOHANG) != pid)
            return exitCode >= 0;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 99;
        return true;
    }
    int Wait()
    {
        int status = 0;
        if (exitCode < 0 && ::waitpid (pid, &status, 0) == pid)
            exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 99;
        ::close (told);
        ::close (go);
        return exitCode;
    }
    int exitCode = -1;
};
} // namespace

// The settings program changes app.json while the background program rebuilds the data folder:
// the rebuild is held after a step, and the settings program's change, started then, is held
// between its read and its save where it gets that far. Both changes stay: the switch's and
// the rebuilt flag, in the folder that stays, with the user's files.
TEST_F (DataFolder, AChangeOfAppJsonDuringTheRebuildIsKept)
{
    struct Case
    {
        const char* what;
        int heldAfter;      // the rebuild's step
        bool holdTheChange; // between the change's read and its save
    };
    const Case cases[] = {
        {"a switch toggled while the copy is made", 2, false},
        {"a switch read before the rebuilt flag is saved, saved after", 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fs::remove_all (roaming);
        FillQ ("{\"AppDataMigrated\": false, \"AutoCheckNewVersion\": true}");
        const auto wanted = Snapshot (q);

        auto rebuild = Child::Start (
            [&] (const auto& say, const auto& waitForGo)
            {
                zov::bg::SetRebuildStepHookForTesting (
                    [&] (int step)
                    {
                        if (step != c.heldAfter)
                            return;
                        say ('h');
                        waitForGo();
                    });
                return Prepare() == PrepareResult::Ready;
            });
        ASSERT_EQ (rebuild.Hear(), 'h');

        auto change = Child::Start (
            [&] (const auto& say, const auto& waitForGo)
            {
                zov::sarvik::SetAppJsonChangeHookForTesting (
                    [&]
                    {
                        say ('r');
                        if (c.holdTheChange)
                            waitForGo();
                    });
                return zov::sarvik::ChangeAppJson (juce::File ((q / "app.json").string()),
                                                   [] (zov::sarvik::AppJson& app)
                                                   { app.SetAutoCheckNewVersion (false); });
            });
        // The change has gone as far as it can while the rebuild holds the lock.
        bool read = false;
        ASSERT_TRUE (qztest::WaitUntil (
            [&]
            {
                if (c.holdTheChange)
                {
                    pollfd heard{change.told, POLLIN, 0};
                    if (!read && ::poll (&heard, 1, 0) == 1)
                        read = change.Hear() == 'r';
                }
                else if (change.Ended())
                    return true;
                return read || WaitsForALock (change.pid);
            },
            10000, 1));

        rebuild.Go();
        ASSERT_EQ (rebuild.Wait(), 0);
        if (c.holdTheChange)
        {
            if (!read)
            {
                ASSERT_EQ (change.Hear(), 'r');
            }
            change.Go();
        }
        ASSERT_EQ (change.Wait(), 0);

        EXPECT_TRUE (Flag());
        EXPECT_FALSE (zov::sarvik::GetBoolProperty (App(), "AutoCheckNewVersion", true)) << "the switch's change";
        EXPECT_EQ (Snapshot (q), wanted);
        EXPECT_FALSE (fs::exists (product / "Q.old"));
    }
}
