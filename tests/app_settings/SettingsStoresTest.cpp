/*
 * Tests of the settings stores: AppJson, VerJson, the manifest readers, the first-run marker, and
 * the shared stores reached through GetAppJson, GetMouseJson, GetDefaultAppJson and GetVerJson.
 * Some cases build a store on a file in the fixture's temporary folder and check each getter
 * against a table of file texts. Others use the shared stores, which use files in the data and
 * program folders from GetCoreFolders(), and check when those stores reread their file. TearDown
 * deletes app.json and ver.json in those folders, so one test's file does not change what the next
 * test starts from.
 */
#include "CoreTestEnvironment.h"

#include <Common/Platform/UserLock.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/MouseJson.h>
#include <Common/Settings/UpdateManifest.h>
#include <Common/Settings/VerJson.h>
#include <Common/System/MessageThreadRule.h>

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <future>
#include <thread>

using namespace zov::sarvik;
using settingstest::GetCoreFolders;
using settingstest::WriteFile;

namespace
{
class SettingsStores : public ::testing::Test
{
protected:
    // Calls GetCoreFolders() before each test body, so whatever it sets up is in place first.
    void SetUp() override { GetCoreFolders(); }
    void TearDown() override
    {
        GetCoreFolders().dataFolder.getChildFile ("app.json").deleteFile();
        GetCoreFolders().programFolder.getChildFile ("ver.json").deleteFile();
    }

    // A temporary folder for each test; TempFile names a file inside it without creating it.
    qztest::TempDir temp;
    juce::File TempFile (const char* name) const { return juce::File (temp.path()).getChildFile (name); }
};
} // namespace

// Another program holds the settings lock (the background program while it rebuilds the data
// folder): the message thread does not wait for it. It reads mouse.json all the same (saves
// replace it whole), saves nothing and rescues nothing until the lock is free, and says so.
TEST_F (SettingsStores, AMessageThreadOnlyTriesTheSettingsLock)
{
    zov::InstallMessageThreadRule();
    const auto& folders = GetCoreFolders();
    const auto mouseFile = folders.dataFolder.getChildFile ("mouse.json");
    const auto appFile = folders.dataFolder.getChildFile ("app.json");
    // As DefaultAppJsonComesFromTheProgramFolder has it: the store reads it once per process.
    WriteFile (folders.programFolder.getChildFile ("default_app.json"),
               R"({"AutoStartApSwitch": false, "AutoCheckNewVersion": false})");

    std::promise<void> taken, release;
    // The holder thread takes the settings lock and keeps it until release is set. taken makes the
    // main thread wait until the lock is really held; otherwise the checks below could run against
    // a free lock.
    std::thread holder (
        [&]
        {
            zov::platform::UserLock lock (kMouseJsonLockName);
            zov::platform::ScopedUserLock held (lock);
            taken.set_value();
            release.get_future().wait();
        });
    taken.get_future().wait();
    {
        juce::ScopedJuceInitialiser_GUI toolkit;
        WriteFile (mouseFile, "{\"Language\": 3}");
        auto* store = GetMouseJson();
        EXPECT_EQ (store->GetLanguage(), 3) << "read without the lock";
        store->SetLanguage (1);
        // Save gives up while the lock is held elsewhere, so the file keeps its old text.
        EXPECT_FALSE (store->Save());
        EXPECT_EQ (mouseFile.loadFileAsString(), "{\"Language\": 3}");

        WriteFile (mouseFile, "{broken");
        WriteFile (appFile, "{broken");
        // Both broken files are left as they are and reported busy, with the outcome Fine.
        for (const auto& rescue : {RescueUnreadableMouseJson(), RescueUnreadableAppJson()})
        {
            SCOPED_TRACE (rescue.file.getFileName());
            EXPECT_TRUE (rescue.busy);
            EXPECT_EQ (rescue.outcome, SettingsFileRescue::Outcome::Fine);
        }
        EXPECT_EQ (mouseFile.loadFileAsString(), "{broken");
        EXPECT_EQ (appFile.loadFileAsString(), "{broken");

        // The holder is released and joined before the retries, so the lock is free for them.
        release.set_value();
        holder.join();
        // Free again: the same calls do their work.
        for (const auto& rescue : {RescueUnreadableMouseJson(), RescueUnreadableAppJson()})
        {
            SCOPED_TRACE (rescue.file.getFileName());
            EXPECT_FALSE (rescue.busy);
            EXPECT_EQ (rescue.outcome, SettingsFileRescue::Outcome::KeptAside);
        }
        // The store is fetched again after mouse.json has been rescued, and only then changed and
        // saved.
        store = GetMouseJson();
        store->SetLanguage (2);
        EXPECT_TRUE (store->Save());
        EXPECT_EQ (GetMouseJson()->GetLanguage(), 2);
    }
    // Kept-aside copies end in .bad. They and mouse.json are removed here, because TearDown
    // deletes only app.json and ver.json.
    for (const auto& copy : folders.dataFolder.findChildFiles (juce::File::findFiles, false, "*.bad"))
        copy.deleteFile();
    mouseFile.deleteFile();
}

TEST_F (SettingsStores, AppJsonReadsEachKeyWithItsDefault)
{
    struct Case
    {
        const char* text; // nullptr: no file
        bool autoStart, autoCheck, migrated;
    };
    // The defaults are true, true and false. Anything that is not a JSON object gives all three. A
    // key that is present is converted, so 0, "0" and null read as false, while 1, true and "true"
    // read as true.
    const Case cases[] = {
        {nullptr, true, true, false},
        {"", true, true, false},
        {"not json", true, true, false},
        {"false", true, true, false}, // a bare value is no object: defaults
        {"[false, false]", true, true, false},
        {R"({"AutoStartApSwitch": false})", false, true, false},
        {R"({"AutoCheckNewVersion": 0, "AppDataMigrated": 1})", true, false, true},
        {R"({"AutoCheckNewVersion": 1, "AppDataMigrated": true})", true, true, true},
        {R"({"AutoStartApSwitch": "true", "AutoCheckNewVersion": "0"})", true, false, false},
        {R"({"AutoStartApSwitch": null})", false, true, false}, // present but void converts to false
    };
    for (const auto& c : cases)
    {
        const auto file = TempFile ("app.json");
        // The same file is deleted and rewritten for each case, so no case sees the previous
        // case's text.
        file.deleteFile();
        if (c.text != nullptr)
            WriteFile (file, c.text);

        const AppJson store (file);
        EXPECT_EQ (store.GetAutoStartApSwitch(), c.autoStart) << (c.text ? c.text : "(no file)");
        EXPECT_EQ (store.GetAutoCheckNewVersion(), c.autoCheck) << (c.text ? c.text : "(no file)");
        EXPECT_EQ (store.GetAppDataMigrated(), c.migrated) << (c.text ? c.text : "(no file)");
    }
}

TEST_F (SettingsStores, SettingASwitchKeepsTheOtherKeys)
{
    const auto file = TempFile ("app.json");
    WriteFile (file, R"({"AutoStartApSwitch": false, "Other": [1, 2]})");

    AppJson store (file);
    store.SetAutoCheckNewVersion (false);
    // Saving writes the whole document back, so the untouched false switch and the unknown key
    // Other survive beside the change.
    ASSERT_TRUE (store.Save());

    const AppJson reread (file);
    EXPECT_FALSE (reread.GetAutoStartApSwitch());
    EXPECT_FALSE (reread.GetAutoCheckNewVersion());
    EXPECT_EQ (reread.root["Other"].size(), 2);

    // A document that is no object becomes one holding the switch.
    AppJson bare (TempFile ("bare.json"));
    // root is set directly to a number to reach the case that the setter must repair.
    bare.root = juce::var (5);
    bare.SetAutoCheckNewVersion (false);
    EXPECT_TRUE (bare.root.isObject());
    EXPECT_FALSE (bare.GetAutoCheckNewVersion());
}

TEST_F (SettingsStores, AppJsonStoreFollowsTheFileOfTheDataFolder)
{
    const auto file = GetCoreFolders().dataFolder.getChildFile ("app.json");
    // Each GetAppJson() call rereads the file, which is why a file written between calls is seen
    // at once.
    EXPECT_EQ (GetAppJson().file, file);
    EXPECT_TRUE (GetAppJson().GetAutoCheckNewVersion()); // no file yet

    // A change saved by another program is seen at the next access.
    WriteFile (file, R"({"AutoCheckNewVersion": false})");
    EXPECT_FALSE (GetAppJson().GetAutoCheckNewVersion());

    // An unsaved change survives only until the next re-read.
    auto& store = GetAppJson();
    store.SetAutoCheckNewVersion (true);
    // GetAppJsonNoReload() returns the store without rereading, so it still holds the unsaved
    // true; the next GetAppJson() rereads the file and brings back the saved false.
    EXPECT_TRUE (GetAppJsonNoReload().GetAutoCheckNewVersion());
    EXPECT_FALSE (GetAppJson().GetAutoCheckNewVersion());

    // Set and save on one reference.
    auto& same = GetAppJson();
    same.SetAutoCheckNewVersion (true);
    ASSERT_TRUE (same.Save());
    EXPECT_TRUE (GetAppJson().GetAutoCheckNewVersion());
}

TEST_F (SettingsStores, DefaultAppJsonComesFromTheProgramFolder)
{
    // The text matches the one written in AMessageThreadOnlyTriesTheSettingsLock, because the
    // store reads this file once per process and either test may run first.
    WriteFile (GetCoreFolders().programFolder.getChildFile ("default_app.json"),
               R"({"AutoStartApSwitch": false, "AutoCheckNewVersion": false})");
    EXPECT_EQ (GetDefaultAppJson().file, GetCoreFolders().programFolder.getChildFile ("default_app.json"));
    EXPECT_FALSE (GetDefaultAppJson().GetAutoStartApSwitch());
    EXPECT_FALSE (GetDefaultAppJson().GetAutoCheckNewVersion());
}

TEST_F (SettingsStores, FirstRunMarker)
{
    struct Case
    {
        const char* text; // nullptr: no file
        bool firstRun;
    };
    // Only an object whose UI key holds a non-empty value ends the first run; a string "0" and the
    // number 123 both count. A missing, empty, unparseable or non-object marker leaves the user in
    // the first run.
    const Case cases[] = {
        {nullptr, true},           {"", true},          {"{}", true},
        {R"({"UI": ""})", true},   {"garbage", true},   {R"({"UI": "0"})", false},
        {R"({"UI": 123})", false}, {R"(["UI"])", true},
    };
    const auto marker = TempFile ("ui_firsttime");
    for (const auto& c : cases)
    {
        marker.deleteFile();
        if (c.text != nullptr)
            WriteFile (marker, c.text);
        EXPECT_EQ (IsFirstRun (marker), c.firstRun) << (c.text ? c.text : "(no file)");
    }
    // A default juce::File names no file at all and reads as a first run.
    EXPECT_TRUE (IsFirstRun (juce::File()));
}

TEST_F (SettingsStores, MarkFirstRunDoneWritesTheTimeAndKeepsOtherKeys)
{
    const auto marker = TempFile ("ui_firsttime");
    WriteFile (marker, R"({"UI": "", "Kept": "yes"})");

    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (MarkFirstRunDone (marker));
    const auto after = juce::Time::currentTimeMillis();

    EXPECT_FALSE (IsFirstRun (marker));
    const auto value = juce::JSON::parse (marker);
    const auto stamp = value["UI"];
    ASSERT_TRUE (stamp.isString());
    // The stamp is the current time in milliseconds, written as a string, so it must lie between
    // the clock readings taken around the call.
    EXPECT_GE (stamp.toString().getLargeIntValue(), before);
    EXPECT_LE (stamp.toString().getLargeIntValue(), after);
    // Other keys of the marker survive the rewrite.
    EXPECT_EQ (value["Kept"].toString(), "yes");
}

TEST_F (SettingsStores, MarkerThatIsAFolder)
{
    // An empty folder is replaced by the marker file.
    const auto empty = TempFile ("empty_marker");
    ASSERT_TRUE (empty.createDirectory());
    EXPECT_TRUE (IsFirstRun (empty));
    EXPECT_TRUE (MarkFirstRunDone (empty));
    EXPECT_TRUE (empty.existsAsFile());
    EXPECT_FALSE (IsFirstRun (empty));

    // A folder with contents is never removed; the user stays in first-run state.
    const auto full = TempFile ("full_marker");
    WriteFile (full.getChildFile ("keep.txt"), "data");
    EXPECT_FALSE (MarkFirstRunDone (full));
    EXPECT_TRUE (full.getChildFile ("keep.txt").existsAsFile());
    EXPECT_TRUE (IsFirstRun (full));
}

TEST_F (SettingsStores, VerJsonKeysAndTheFallbackVersion)
{
    struct Case
    {
        const char* text; // nullptr: no file
        const char* version;
        const char* url;
        int startupDelay, interval;
    };
    // The version falls back to 1.5.83 unless AppVersion is non-empty; the URL defaults to empty
    // and both minute counts default to 0. Numbers and numeric strings convert, with 60.9
    // truncating to 60; -4 is raised to 0, and true reads as 1.
    const Case cases[] = {
        {nullptr, "1.5.83", "", 0, 0},
        {"not json", "1.5.83", "", 0, 0},
        {R"(["1.6.2"])", "1.5.83", "", 0, 0},
        {R"({"AppVersion": ""})", "1.5.83", "", 0, 0},
        {R"({"AppVersion": "1.6.2", "SwJsonURL": "https://example.org/sw.json",
              "StartupDelayMinutes": 2, "CheckIntervalMinutes": 1440})",
         "1.6.2", "https://example.org/sw.json", 2, 1440},
        {R"({"AppVersion": 1.7, "StartupDelayMinutes": "3", "CheckIntervalMinutes": 60.9})", "1.7", "", 3, 60},
        {R"({"StartupDelayMinutes": -4, "CheckIntervalMinutes": true})", "1.5.83", "", 0, 1},
        // Minutes whose milliseconds would not fit an int are kept to the largest that does.
        {R"({"StartupDelayMinutes": 1e10, "CheckIntervalMinutes": 35792})", "1.5.83", "", 35791, 35791},
    };
    const auto file = TempFile ("ver.json");
    for (const auto& c : cases)
    {
        file.deleteFile();
        if (c.text != nullptr)
            WriteFile (file, c.text);
        const VerJson store (file);
        const auto label = c.text != nullptr ? c.text : "(no file)";
        EXPECT_EQ (GetApplicationVersion (store), juce::String (c.version)) << label;
        EXPECT_EQ (store.GetSwJsonURL(), juce::String (c.url)) << label;
        EXPECT_EQ (store.GetStartupDelayMinutes(), c.startupDelay) << label;
        // The limit is 35791 because 35791 × 60000 = 2147460000 fits an int, while 35792 × 60000 =
        // 2147520000 exceeds 2147483647; 1e10 is brought down to that same limit.
        EXPECT_EQ (store.GetCheckIntervalMinutes(), c.interval) << label;
    }
}

TEST_F (SettingsStores, VerJsonIsReadAgainAtEveryAccess)
{
    const auto file = GetCoreFolders().programFolder.getChildFile ("ver.json");
    // The test expects no ver.json here, since TearDown deletes it after each test, so the
    // fallback version is read.
    EXPECT_EQ (GetApplicationVersion(), "1.5.83");

    WriteFile (file, R"({"AppVersion": "1.6.0"})");
    EXPECT_EQ (GetVerJson().file, file);
    // GetApplicationVersion() sees the new file without any reload call.
    EXPECT_EQ (GetApplicationVersion(), "1.6.0");

    WriteFile (file, R"({"AppVersion": "1.6.1"})");
    // GetVerJson() itself is read only after an explicit ReloadVerJson().
    ReloadVerJson();
    EXPECT_EQ (GetVerJson().GetAppVersion(), "1.6.1");
}

TEST_F (SettingsStores, ManifestReaders)
{
    struct Case
    {
        const char* text;
        const char* version;
        const char* baseUrl;
        const char* file;
    };
    const Case cases[] = {
        {R"({"Version": "1.6", "BaseURL": "https://example.org/pkg", "File": "setup.zip"})", "1.6",
         "https://example.org/pkg", "setup.zip"},
        {R"({"Version": "1.6.3"})", "1.6.3", "", ""},
        {R"({"Version": 2, "File": ""})", "2", "", ""},
        {R"("just a string")", "", "", ""},
        {"42", "", "", ""},
        {"[1, 2]", "", "", ""},
        {"not json", "", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases)
    {
        // ParseManifest returns a value even for empty or invalid text, so the readers can always
        // be called. Anything that is not a JSON object yields an empty version, base URL and
        // file.
        const auto manifest = ParseManifest (c.text);
        ASSERT_NE (manifest, nullptr);
        EXPECT_EQ (GetManifestVersion (*manifest), juce::String (c.version)) << c.text;
        EXPECT_EQ (GetManifestBaseURL (*manifest).toString (false), juce::String (c.baseUrl)) << c.text;
        EXPECT_EQ (GetManifestFile (*manifest), juce::String (c.file)) << c.text;
    }

    const auto withDigest = ParseManifest (R"({"Version": "1.6", "SHA256": " 9f86d081884c7d65 "})");
    // The digest is returned with its surrounding spaces trimmed, and as an empty string when it
    // is absent.
    EXPECT_EQ (GetManifestSha256 (*withDigest), "9f86d081884c7d65");
    EXPECT_EQ (GetManifestSha256 (*ParseManifest (R"({"Version": "1.6"})")), "");

    // A bare JSON string is parsed as that string, not refused.
    EXPECT_EQ (ParseManifest (R"("just a string")")->toString(), "just a string");
    // Text that does not parse gives a void value, not a null pointer.
    EXPECT_TRUE (ParseManifest ("not json")->isVoid());
}

// A change of app.json starts from what the file holds. Over a file that holds no document it
// keeps that file aside first and starts from the defaults, flagged rebuilt, so the one key
// changed is never all the file then holds (a start would rebuild the data folder again).
TEST_F (SettingsStores, AChangeOfAppJsonKeepsWhatItCan)
{
    struct Case
    {
        const char* text; // nullptr: no file
        bool keptAside;
        bool autoStart; // after the change
        bool fromDefaults;
        bool migrated;
    };
    const bool defaultAutoStart = GetDefaultAppJson().GetAutoStartApSwitch();
    const bool defaultMigrated = GetDefaultAppJson().GetAppDataMigrated();
    const Case cases[] = {
        {nullptr, false, defaultAutoStart, true, defaultMigrated},
        {R"({"AutoStartApSwitch": false, "AppDataMigrated": true, "Other": 1})", false, false, false, true},
        {R"({"AutoStartApSwitch": false, "AppDataMig)", true, defaultAutoStart, true, true},
        {"[false, false]", true, defaultAutoStart, true, true},
    };
    const auto file = TempFile ("app.json");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text != nullptr ? c.text : "(no file)");
        // Copies left by the previous case are deleted first, so the count below belongs to this
        // case alone.
        for (const auto& copy : FindBadJsonFileCopies (file))
            copy.deleteFile();
        file.deleteFile();
        if (c.text != nullptr)
            WriteFile (file, c.text);

        // Each case makes the same one-key change and then rereads the file with a fresh AppJson.
        ASSERT_TRUE (ChangeAppJson (file, [] (AppJson& app) { app.SetAutoCheckNewVersion (false); }));

        const AppJson changed (file);
        EXPECT_FALSE (changed.GetAutoCheckNewVersion()) << "the change";
        EXPECT_EQ (changed.GetAutoStartApSwitch(), c.autoStart);
        EXPECT_EQ (changed.GetAppDataMigrated(), c.migrated);
        // Other can survive only when the change started from the file's own document.
        EXPECT_EQ (changed.root.hasProperty ("Other"), !c.fromDefaults);
        const auto copies = FindBadJsonFileCopies (file);
        ASSERT_EQ (copies.size(), c.keptAside ? 1 : 0);
        if (c.keptAside)
        {
            EXPECT_EQ (copies[0].loadFileAsString(), juce::String (c.text)) << "the file as it was";
        }
    }
}
