#include <Common/Settings/JsonFile.h>
#include <Common/Settings/JsonGuard.h>

#include "TempDir.h"
#include "UnixSockets.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zov::sarvik;
namespace fs = std::filesystem;

namespace
{
// Names in the folder other than the ones given: leftovers of a save.
std::vector<std::string> OtherEntries (const std::string& folder, std::vector<std::string> expected)
{
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator (folder))
    {
        const auto name = entry.path().filename().string();
        if (std::find (expected.begin(), expected.end(), name) == expected.end())
            others.push_back (name);
    }
    return others;
}

juce::var SampleDocument()
{
    return juce::JSON::parse (juce::String (juce::CharPointer_UTF8 (R"({
        "Language": 3,
        "TurnOn": true,
        "Name": "Makro \u00fcber \u4e2d\u6587",
        "Ratio": 0.1234567890123456789,
        "Small": 0.0001234567890123456789,
        "Effects": [ { "Effect": 0, "Colours": ["FF00FF00", "FFFF0000"] }, { "Effect": 7 } ],
        "Empty": []
    })")));
}

struct ChildResult
{
    int exitCode = -1;
    std::string stderrText;
};

// Runs fn in a child process (as uid/gid 65534 when runAsNobody), collecting its standard error.
ChildResult RunInChild (bool runAsNobody, const std::function<bool()>& fn)
{
    int pipeFds[2];
    if (::pipe (pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (pipeFds[1], STDERR_FILENO);
        ::close (pipeFds[0]);
        if (runAsNobody && (::setgid (65534) != 0 || ::setuid (65534) != 0))
            ::_exit (3);
        ::_exit (fn() ? 0 : 1);
    }
    ::close (pipeFds[1]);
    ChildResult result;
    char buffer[512];
    ssize_t n;
    while ((n = ::read (pipeFds[0], buffer, sizeof (buffer))) > 0)
        result.stderrText.append (buffer, static_cast<size_t> (n));
    ::close (pipeFds[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}
} // namespace

TEST (JsonFileSave, RoundTripKeepsContentModeAndWritesMultiLine)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("mouse.json"));
    ASSERT_TRUE (qztest::WriteTextFile (file.getFullPathName().toStdString(), "{}"));
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);

    JsonFile json (file);
    json.root = SampleDocument();
    EXPECT_TRUE (json.Save());

    JsonFile again (file);
    EXPECT_EQ (GetIntProperty (again.root, "Language"), 3);
    EXPECT_EQ (GetStringProperty (again.root, "Name"),
               juce::String (juce::CharPointer_UTF8 ("Makro \u00fcber \u4e2d\u6587")));
    EXPECT_EQ (juce::JSON::toString (GetObjectProperty (again.root, "Effects"), true),
               juce::JSON::toString (GetObjectProperty (json.root, "Effects"), true));
    EXPECT_NEAR (static_cast<double> (GetObjectProperty (again.root, "Ratio")), 0.123456789012346, 1e-16);
    ASSERT_NE (GetObjectProperty (again.root, "Empty").getArray(), nullptr);
    EXPECT_TRUE (GetObjectProperty (again.root, "Empty").getArray()->isEmpty());

    const auto text = qztest::ReadTextFile (file.getFullPathName().toStdString());
    EXPECT_GT (std::count (text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_NE (text.find ("\"Empty\": []"), std::string::npos) << text;
    // No number carries more than 15 decimal places.
    const std::regex longFraction ("[0-9]\\.[0-9]{16,}");
    EXPECT_FALSE (std::regex_search (text, longFraction)) << text;

    struct stat state
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &state), 0);
    EXPECT_EQ (state.st_mode & 0777, 0600u);
    EXPECT_TRUE (OtherEntries (dir.path(), {"mouse.json"}).empty());
}

TEST (JsonFileSave, SecondSaveLeavesOneDocument)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("app.json"));
    auto longer = SampleDocument();
    juce::var shorter;
    SetIntProperty (shorter, "AutoStartApSwitch", 0);

    ASSERT_TRUE (WriteJsonFile (file, longer));
    ASSERT_TRUE (WriteJsonFile (file, shorter));
    EXPECT_EQ (juce::String (qztest::ReadTextFile (file.getFullPathName().toStdString())),
               juce::JSON::toString (shorter, false, 15));
}

TEST (JsonFileSave, EmptyFolderAtThePathIsReplaced)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("app.json"));
    ASSERT_TRUE (file.createDirectory());
    juce::var value;
    SetIntProperty (value, "n", 1);
    EXPECT_TRUE (WriteJsonFile (file, value));
    EXPECT_EQ (GetIntProperty (ReadJsonFile (file), "n"), 1);
}

// A settings file started from the program's defaults: the defaults' bytes where nothing stood,
// and what stands there already (another program's file made since the caller looked, a link,
// a folder) is never written over or through.
TEST (JsonFileSave, ASeededFileNeverReplacesWhatStandsThere)
{
    struct Case
    {
        const char* name;
        std::function<void (const std::string& path, const std::string& elsewhere)> put;
        bool seeded;         // the call reports a regular file at the name
        std::string content; // what the name then reads, "" where nothing is read through it
    };
    const std::string defaults = R"({ "Language": 1 })";
    const std::string theirs = R"({ "Language": 2, "AppDataMigrated": true })";
    const std::vector<Case> cases = {
        {"nothing there", [] (auto&, auto&) {}, true, defaults},
        {"another program's file", [&] (auto& path, auto&) { qztest::WriteTextFile (path, theirs); }, true, theirs},
        {"a link to elsewhere", [] (auto& path, auto& elsewhere) { fs::create_symlink (elsewhere, path); }, false, ""},
        {"a folder", [] (auto& path, auto&) { fs::create_directory (path); }, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qztest::TempDir dir;
        const auto from = dir.file ("default_app.json");
        const auto path = dir.file ("app.json");
        const auto elsewhere = dir.file ("elsewhere.json");
        ASSERT_TRUE (qztest::WriteTextFile (from, defaults));
        c.put (path, elsewhere);

        EXPECT_EQ (SeedSettingsFile (juce::File (path), juce::File (from)), c.seeded);
        if (!c.content.empty())
            EXPECT_EQ (qztest::ReadTextFile (path), c.content);
        EXPECT_FALSE (fs::exists (elsewhere)) << "written through the link";
        EXPECT_TRUE (OtherEntries (dir.path(), {"default_app.json", "app.json"}).empty());
    }
}

// A save that cannot complete reports it, logs a WARNING and leaves what was on disk.
TEST (JsonFileSave, FailedSavesKeepWhatWasThere)
{
    qztest::TempDir dir;
    juce::var value;
    SetIntProperty (value, "n", 2);

    {
        SCOPED_TRACE ("missing folder");
        const juce::File file (dir.file ("missing/app.json"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE (WriteJsonFile (file, value));
        const auto log = testing::internal::GetCapturedStderr();
        EXPECT_NE (log.find ("WARNING| Cannot save settings file"), std::string::npos) << log;
        EXPECT_FALSE (file.getParentDirectory().exists());
    }
    {
        SCOPED_TRACE ("folder with content at the path");
        const juce::File file (dir.file ("busy.json"));
        ASSERT_TRUE (file.getChildFile ("keep").create());
        testing::internal::CaptureStderr();
        EXPECT_FALSE (WriteJsonFile (file, value));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE (file.getChildFile ("keep").existsAsFile());
    }
    EXPECT_TRUE (OtherEntries (dir.path(), {"busy.json"}).empty());
}

TEST (JsonFileSave, UnwritableFolderKeepsTheOldFile)
{
    qztest::TempDir dir;
    const auto folder = dir.file ("Q");
    const auto path = folder + "/mouse.json";
    ASSERT_TRUE (fs::create_directory (folder));
    ASSERT_TRUE (qztest::WriteTextFile (path, "{ \"Language\": 1 }"));

    // root writes anywhere: run the save as an unprivileged user then.
    const bool asRoot = ::geteuid() == 0;
    if (asRoot)
    {
        ::chmod (dir.path().c_str(), 0755);
        ASSERT_EQ (::chown (folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ (::chown (path.c_str(), 65534, 65534), 0);
    }
    ::chmod (folder.c_str(), 0555);

    const auto result = RunInChild (asRoot,
                                    [&]
                                    {
                                        JsonFile json{juce::File (juce::String (path))};
                                        SetIntProperty (json.root, "Language", 2);
                                        return json.Save();
                                    });
    ::chmod (folder.c_str(), 0755);

    EXPECT_EQ (result.exitCode, 1) << "the save must report failure";
    EXPECT_NE (result.stderrText.find ("WARNING| Cannot save settings file"), std::string::npos) << result.stderrText;
    EXPECT_EQ (qztest::ReadTextFile (path), "{ \"Language\": 1 }");
    EXPECT_TRUE (OtherEntries (folder, {"mouse.json"}).empty());
}

//==============================================================================
TEST (JsonFileSave, UnreadableFileIsKeptAsideBeforeItIsReplaced)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("mouse.json"));
    const auto path = file.getFullPathName().toStdString();
    const auto badPath = [&file] { return GetBadJsonFileCopy (file).getFullPathName().toStdString(); };
    EXPECT_EQ (badPath(), "") << "no rescue copy yet";

    struct Case
    {
        const char* onDisk;
        bool keptAside;
    };
    const Case cases[] = {
        {"{ \"Macros\": [ { \"Name\": \"mine\" ", true}, // truncated
        {"[ \"FF00FF00\", ", true},                      // truncated array
        {"TurnOn=1", true},                              // not JSON at all
        {"\"just text\"", false},                        // a bare value, as saving one writes it
        {"null", false},                                 // what saving a void document writes
        {"  \n", false},                                 // nothing to keep
        {"{ \"Macros\": [] }", false},                   // readable
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.onDisk);
        for (const auto& copy : FindBadJsonFileCopies (file))
            copy.deleteFile();
        ASSERT_TRUE (qztest::WriteTextFile (path, c.onDisk));

        JsonFile json (file);
        SetIntProperty (json.root, "Language", 2);
        testing::internal::CaptureStderr();
        EXPECT_TRUE (json.Save());
        const auto log = testing::internal::GetCapturedStderr();

        EXPECT_EQ (GetIntProperty (ReadJsonFile (file), "Language"), 2);
        EXPECT_EQ (FindBadJsonFileCopies (file).size(), c.keptAside ? 1 : 0);
        if (c.keptAside)
        {
            EXPECT_TRUE (std::regex_match (fs::path (badPath()).filename().string(),
                                           std::regex (R"(mouse\.json\.\d{8}-\d{6}(-\d+)?\.bad)")))
                << badPath();
            EXPECT_EQ (qztest::ReadTextFile (badPath()), c.onDisk);
            EXPECT_NE (log.find ("WARNING|"), std::string::npos) << log;
        }
    }
}

// A program's first save over a settings file it found without a document: what stands at the
// name decides. A regular file it cannot read is never written over while unread: it is moved
// aside whole (the same file: its bytes, owner and permissions), or, where even the move is
// refused, left as it is and nothing is saved. The saver runs as an ordinary user (uid 65534 when
// the tests run as root, whose power over permissions would read anything).
TEST (JsonFileSave, AFileThatCannotBeReadIsMovedAsideOrLeftNeverWrittenOver)
{
    using Outcome = SettingsFileRescue::Outcome;
    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kSaver = 65534, kOther = 12345;
    const std::string macros = "{ \"Macros\": [ { \"Name\": \"Burst fire\" } ] }";
    enum class Entry
    {
        File,
        Fifo,
        Folder
    };
    struct Case
    {
        const char* what;
        Entry entry;
        std::string content; // of a file
        mode_t mode;
        uid_t owner;         // another owner needs root to make
        bool folderReadOnly; // the folder refuses the move too
        Outcome outcome;
        bool movedWhole; // the user's file itself now lies at the copy's name
    };
    const Case cases[] = {
        {"no read permission", Entry::File, macros, 0000, kSaver, false, Outcome::KeptAside, true},
        {"another owner's private file", Entry::File, macros, 0600, kOther, false, Outcome::KeptAside, true},
        {"another owner's readable file", Entry::File, macros, 0644, kOther, false, Outcome::KeptAside, true},
        {"longer than any settings file", Entry::File, macros + std::string (kMaxJsonTextBytes, ' '), 0600, kSaver,
         false, Outcome::KeptAside, true},
        {"no read permission, and the folder refuses the move", Entry::File, macros, 0000, kSaver, true,
         Outcome::LeftInPlace, false},
        {"not JSON (copied aside)", Entry::File, "{ \"Macros\": [", 0600, kSaver, false, Outcome::KeptAside, false},
        {"FIFO", Entry::Fifo, "", 0600, kSaver, false, Outcome::NotAFile, false},
        {"folder", Entry::Folder, "", 0700, kSaver, false, Outcome::Folder, false},
        {"a document", Entry::File, macros, 0600, kSaver, false, Outcome::Fine, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.owner != kSaver && !asRoot)
            continue;
        qztest::TempDir dir;
        const auto folder = dir.file ("Q");
        const auto path = folder + "/mouse.json";
        ASSERT_TRUE (fs::create_directory (folder));
        if (asRoot)
        {
            ::chmod (dir.path().c_str(), 0755);
            ASSERT_EQ (::chown (folder.c_str(), kSaver, kSaver), 0);
        }
        switch (c.entry)
        {
            case Entry::File:
                ASSERT_TRUE (qztest::WriteTextFile (path, c.content));
                if (asRoot)
                {
                    ASSERT_EQ (::chown (path.c_str(), c.owner, c.owner), 0);
                }
                ASSERT_EQ (::chmod (path.c_str(), c.mode), 0);
                break;
            case Entry::Fifo:
                ASSERT_EQ (::mkfifo (path.c_str(), c.mode), 0);
                break;
            case Entry::Folder:
                ASSERT_TRUE (fs::create_directory (path));
                break;
        }
        struct stat before
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &before), 0);
        const auto onDisk = [&] { return qztest::ReadTextFile (path); };
        ::chmod (folder.c_str(), c.folderReadOnly ? 0555 : 0700);

        const auto result =
            RunInChild (asRoot,
                        [&]
                        {
                            const juce::File settings (path);
                            const bool broken = !ReadJsonFile (settings).isObject() && settings.existsAsFile();
                            juce::var document;
                            SetIntProperty (document, "Language", 2);
                            const auto rescue = RescueSettingsFile (
                                settings, broken,
                                [&] (juce::File* keptAs) { return WriteJsonFile (settings, document, true, keptAs); });
                            std::fprintf (stderr, "\nRESULT %d %d %s\n", (int) rescue.outcome, rescue.saved ? 1 : 0,
                                          rescue.copy.getFullPathName().toRawUTF8());
                            return true;
                        });
        ::chmod (folder.c_str(), 0700);
        const auto at = result.stderrText.rfind ("\nRESULT ");
        ASSERT_NE (at, std::string::npos) << result.stderrText;
        int outcome = -1, saved = -1;
        char copyPath[4096] = {};
        std::sscanf (result.stderrText.c_str() + at, "\nRESULT %d %d %4095[^\n]", &outcome, &saved, copyPath);
        const std::string copy = copyPath;
        EXPECT_EQ (outcome, (int) c.outcome) << result.stderrText;

        const auto badCopies = FindBadJsonFileCopies (juce::File (path));
        if (c.outcome == Outcome::KeptAside)
        {
            ASSERT_EQ (badCopies.size(), 1);
            EXPECT_EQ (copy, badCopies[0].getFullPathName().toStdString()) << "the copy named is the copy made";
            EXPECT_NE (result.stderrText.find ("could not be read: kept as " + copy + ", replaced"), std::string::npos)
                << result.stderrText;
            struct stat kept
            {
            };
            ASSERT_EQ (::lstat (copy.c_str(), &kept), 0);
            if (c.movedWhole)
            {
                EXPECT_EQ (kept.st_ino, before.st_ino) << "moved, not copied";
                EXPECT_EQ (kept.st_uid, before.st_uid);
                EXPECT_EQ (kept.st_mode, before.st_mode);
            }
            ::chmod (copy.c_str(), 0600);
            EXPECT_TRUE (qztest::ReadTextFile (copy) == c.content) << "the user's bytes";
            EXPECT_EQ (GetIntProperty (ReadJsonFile (juce::File (path)), "Language"), 2) << "the document saved";
        }
        else
        {
            EXPECT_TRUE (copy.empty()) << copy;
            EXPECT_TRUE (badCopies.isEmpty());
        }
        if (c.outcome == Outcome::LeftInPlace)
        {
            struct stat after
            {
            };
            ASSERT_EQ (::lstat (path.c_str(), &after), 0);
            EXPECT_EQ (after.st_ino, before.st_ino) << "left where it was";
            ::chmod (path.c_str(), 0600);
            EXPECT_EQ (onDisk(), c.content) << "and as it was";
            EXPECT_EQ (saved, 0);
            EXPECT_NE (result.stderrText.find ("nor moved aside"), std::string::npos) << result.stderrText;
        }
        if (c.outcome == Outcome::NotAFile)
        {
            EXPECT_EQ (GetIntProperty (ReadJsonFile (juce::File (path)), "Language"), 2);
        }
        if (c.outcome == Outcome::Folder)
        {
            EXPECT_TRUE (fs::is_directory (path));
        }
        if (c.outcome == Outcome::Fine)
        {
            EXPECT_EQ (onDisk(), c.content) << "nothing saved";
        }
    }
}

// What stands at a settings file's path and is no regular file of the user is refused at once
// (never waited on, never followed): defaults are read, nothing is kept aside, and a save puts
// the settings file in its place without touching what a link pointed at.
TEST (JsonFileSave, NonRegularEntriesAreRefusedWithoutWaitingAndReplacedBySaving)
{
    struct Case
    {
        const char* what;
        std::function<void (const std::string& path, const std::string& outside)> make;
    };
    const Case cases[] = {
        {"FIFO", [] (const std::string& path, const std::string&) { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); }},
        {"socket", [] (const std::string& path, const std::string&) { ASSERT_TRUE (qztest::MakeSocketEntry (path)); }},
        {"link to a file elsewhere",
         [] (const std::string& path, const std::string& outside)
         {
             ASSERT_TRUE (qztest::WriteTextFile (outside, "{ \"Language\": 7 }"));
             ASSERT_EQ (::symlink (outside.c_str(), path.c_str()), 0);
         }},
        {"dangling link", [] (const std::string& path, const std::string& outside)
         { ASSERT_EQ (::symlink ((outside + ".none").c_str(), path.c_str()), 0); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        qztest::TempDir dir;
        const juce::File file (dir.file ("mouse.json"));
        const auto path = file.getFullPathName().toStdString();
        const auto outside = dir.file ("outside.json");
        c.make (path, outside);

        testing::internal::CaptureStderr();
        JsonFile json (file);
        EXPECT_TRUE (json.root.isVoid());
        SetIntProperty (json.root, "Language", 2);
        EXPECT_TRUE (json.Save());
        const auto log = testing::internal::GetCapturedStderr();

        struct stat st
        {
        };
        ASSERT_EQ (::lstat (path.c_str(), &st), 0);
        EXPECT_TRUE (S_ISREG (st.st_mode));
        EXPECT_EQ (GetIntProperty (ReadJsonFile (file), "Language"), 2);
        EXPECT_TRUE (FindBadJsonFileCopies (file).isEmpty());
        if (fs::exists (outside))
        {
            EXPECT_EQ (qztest::ReadTextFile (outside), "{ \"Language\": 7 }");
        }
    }
}

// Every broken file gets a rescue copy of its own, named by the time it was kept; a new one
// never replaces an earlier one, and only the five newest stay, besides any copy that may hold
// the user's macros (it may be the only place they live).
TEST (JsonFileSave, EachUnreadableFileGetsItsOwnRescueCopyAndTheFiveNewestStay)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("app.json"));
    const auto path = file.getFullPathName().toStdString();
    juce::var value;
    SetIntProperty (value, "n", 1);
    // Copies of earlier runs, and names that are no rescue copies of this file: those stay.
    const std::vector<std::string> older{"app.json.20200101-000000.bad", "app.json.20200101-000000-1.bad"};
    const std::vector<std::string> others{"app.json.bad", "app.json.later.bad", "app.jsonx.20200101-000000.bad",
                                          "mouse.json.20200101-000000.bad"};
    for (const auto& name : older)
        ASSERT_TRUE (qztest::WriteTextFile (dir.file (name), "old {"));
    const std::string withMacros = "app.json.20190101-000000.bad";
    ASSERT_TRUE (qztest::WriteTextFile (dir.file (withMacros), "{\"Macros\": [{\"Name\": \"Mine\"} {"));
    for (const auto& name : others)
        ASSERT_TRUE (qztest::WriteTextFile (dir.file (name), "other {"));

    testing::internal::CaptureStderr();
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (qztest::WriteTextFile (path, "broken " + std::to_string (i) + " {"));
        ASSERT_TRUE (WriteJsonFile (file, value));
    }
    testing::internal::GetCapturedStderr();

    // All five were saved within a few seconds: the ones within one second got a count, and
    // the order is the order they were kept in. Both older copies made room.
    const auto copies = FindBadJsonFileCopies (file);
    ASSERT_EQ (copies.size(), 6);
    EXPECT_EQ (copies[0].getFileName().toStdString(), withMacros) << "the copy with macros stays";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (copies[i + 1].loadFileAsString(), "broken " + juce::String (i) + " {") << i;
    for (const auto& name : older)
        EXPECT_FALSE (fs::exists (dir.file (name))) << name;
    for (const auto& name : others)
        EXPECT_EQ (qztest::ReadTextFile (dir.file (name)), "other {") << name;
    EXPECT_EQ (GetBadJsonFileCopy (file), copies.getLast());
}

//==============================================================================
// A process killed at any point of a save leaves the old or the new document, never a missing,
// empty or half-written file.
TEST (JsonFileSave, KilledSaverNeverLeavesABrokenFile)
{
    qztest::TempDir dir;
    const juce::File file (dir.file ("mouse.json"));

    // Large enough that one save takes several writes.
    juce::var document;
    std::vector<juce::var> items;
    for (int i = 0; i < 600; ++i)
        items.push_back (juce::String ("macro event number ") + juce::String (i));
    SetArrayProperty (document, "Items", items, true);
    SetIntProperty (document, "Generation", 0);
    ASSERT_TRUE (WriteJsonFile (file, document));

    std::mt19937 random (12345);
    std::uniform_int_distribution<int> delayMicroseconds (0, 3000);
    constexpr int rounds = 300;
    int changedRounds = 0;
    int lastGeneration = 0;

    for (int round = 1; round <= rounds; ++round)
    {
        int readyPipe[2];
        ASSERT_EQ (::pipe (readyPipe), 0);
        const pid_t pid = ::fork();
        ASSERT_GE (pid, 0);
        if (pid == 0)
        {
            ::close (readyPipe[0]);
            for (int n = 0;; ++n)
            {
                SetIntProperty (document, "Generation", round * 100000 + n);
                WriteJsonFile (file, document);
                if (n == 0)
                {
                    const char ready = 1;
                    (void) !::write (readyPipe[1], &ready, 1);
                }
            }
        }
        ::close (readyPipe[1]);
        char ready = 0;
        ASSERT_EQ (::read (readyPipe[0], &ready, 1), 1) << "saver died";
        ::close (readyPipe[0]);
        ::usleep (static_cast<useconds_t> (delayMicroseconds (random)));
        ::kill (pid, SIGKILL);
        int status = 0;
        ::waitpid (pid, &status, 0);

        const auto root = ReadJsonFile (file);
        ASSERT_TRUE (root.isObject()) << "round " << round << ": file missing or unparsable";
        ASSERT_EQ (GetVarArrayProperty (root, "Items").size(), 600u) << "round " << round;
        const int generation = GetIntProperty (root, "Generation", -1);
        ASSERT_GE (generation, round * 100000) << "round " << round;
        changedRounds += generation != lastGeneration ? 1 : 0;
        lastGeneration = generation;
    }
    EXPECT_EQ (changedRounds, rounds);
    EXPECT_FALSE (GetBadJsonFileCopy (file).exists());
}

//==============================================================================
namespace
{
// A saver in a child process: its log goes to logPath; each rescue copy name it chooses is sent
// down `named` (one line each), and with hold set it then waits for a byte on `go` (once).
struct HeldSaver
{
    pid_t pid = -1;
    int named = -1; // read end
    int go = -1;    // write end

    static HeldSaver Start (const juce::File& file, const std::string& logPath, const juce::String& saver, bool hold)
    {
        int namedPipe[2], goPipe[2];
        if (::pipe (namedPipe) != 0 || ::pipe (goPipe) != 0)
            return {};
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::close (namedPipe[0]);
            ::close (goPipe[1]);
            const int log = ::open (logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2 (log, STDERR_FILENO);
            bool held = false;
            SetRescueCopyHookForTesting (
                [&] (const juce::File& copy)
                {
                    const auto line = copy.getFullPathName().toStdString() + "\n";
                    (void) !::write (namedPipe[1], line.data(), line.size());
                    char byte = 0;
                    if (hold && !held)
                        (void) !::read (goPipe[0], &byte, 1);
                    held = true;
                });
            juce::var document;
            SetStringProperty (document, "Saver", saver);
            ::_exit (WriteJsonFile (file, document) ? 0 : 1);
        }
        ::close (namedPipe[1]);
        ::close (goPipe[0]);
        return {pid, namedPipe[0], goPipe[1]};
    }

    // The first name the saver chose: empty when it ended without choosing one.
    std::string FirstName() const
    {
        std::string line;
        char c = 0;
        while (::read (named, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    void Release() const
    {
        const char byte = 1;
        (void) !::write (go, &byte, 1);
    }

    // The saver's exit code; -1 when it was killed.
    int Wait()
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        ::close (named);
        ::close (go);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
};

// The rescue copy a log says it made: the path after the lead, up to the end of the line.
std::string CopyNamed (const std::string& log, const std::string& lead)
{
    const auto at = log.find (lead);
    if (at == std::string::npos)
        return {};
    const auto from = at + lead.size();
    return log.substr (from, log.find ('\n', from) - from);
}
} // namespace

// Two programs save one settings file they both found without a document. The second is held
// between choosing its rescue copy's name and putting its copy there until the first has kept
// the file aside under that same name and saved. A file that cannot be read is moved, so the
// second then finds the first one's document at the name, and a file that does not parse is
// copied: here the name held other broken text by the time the first one read it. Whatever
// each save kept is where its log says, and nothing is lost.
TEST (JsonFileSave, TwoSavesAtOnceNeverTakeEachOthersRescueCopy)
{
    struct Case
    {
        const char* what;
        std::string users;   // the file both savers find
        std::string changed; // what stands there when the first saver reads it ("": unchanged)
        const char* lead;    // how a log names the copy it made
    };
    const std::string macros = "{ \"Macros\": [ { \"Name\": \"Burst fire\" } ] }";
    const Case cases[] = {
        {"unreadable: moved aside", macros + std::string (kMaxJsonTextBytes, ' '), "", "moved it aside to "},
        {"not valid JSON: copied aside", "{ \"Macros\": [ { \"Name\": \"Burst fire\" ", "{ \"Macros\": [ { \"Na",
         "kept it as "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both savers must choose a name within one second for the names to meet: a round that
        // crossed a second is made again.
        for (int round = 0;; ++round)
        {
            ASSERT_LT (round, 5) << "the savers never chose their names within one second";
            qztest::TempDir dir;
            const juce::File file (dir.file ("mouse.json"));
            ASSERT_TRUE (qztest::WriteTextFile (file.getFullPathName().toStdString(), c.users));

            auto second = HeldSaver::Start (file, dir.file ("second.log"), "second", true);
            ASSERT_GT (second.pid, 0);
            const auto secondsName = second.FirstName();
            ASSERT_FALSE (secondsName.empty());
            if (!c.changed.empty())
            {
                ASSERT_TRUE (qztest::WriteTextFile (file.getFullPathName().toStdString(), c.changed));
            }

            auto first = HeldSaver::Start (file, dir.file ("first.log"), "first", false);
            ASSERT_GT (first.pid, 0);
            const auto firstsName = first.FirstName();
            ASSERT_EQ (first.Wait(), 0);
            if (firstsName != secondsName)
            {
                ::kill (second.pid, SIGKILL);
                second.Wait();
                continue;
            }
            second.Release();
            ASSERT_EQ (second.Wait(), 0) << qztest::ReadTextFile (dir.file ("second.log"));

            const auto firstLog = qztest::ReadTextFile (dir.file ("first.log"));
            const auto secondLog = qztest::ReadTextFile (dir.file ("second.log"));
            const auto firstsCopy = CopyNamed (firstLog, c.lead);
            EXPECT_EQ (firstsCopy, firstsName) << firstLog;
            EXPECT_TRUE (qztest::ReadTextFile (firstsCopy) == (c.changed.empty() ? c.users : c.changed))
                << "what the first save found is where its log says";
            const auto secondsCopy = CopyNamed (secondLog, c.lead);
            if (c.changed.empty())
            {
                EXPECT_EQ (secondsCopy, "") << "the first save's document is no file of the user's: " << secondLog;
            }
            else
            {
                EXPECT_NE (secondsCopy, firstsCopy) << secondLog;
                EXPECT_TRUE (qztest::ReadTextFile (secondsCopy) == c.users)
                    << "what the second save found is where its log says";
            }
            EXPECT_EQ (GetStringProperty (ReadJsonFile (file), "Saver"), "second") << "the later save stands";
            break;
        }
    }
}
