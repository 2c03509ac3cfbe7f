// The software update against the loopback server: the version decision, a verified package
// started with "/isota=true", and every hostile server or package ending with nothing written
// outside the fresh folder and nothing started.
#include "CoreTestEnvironment.h"
#include "LogCapture.h"
#include "MessagePump.h"
#include "TestHttpServer.h"
#include "UpdateCheckTable.h"
#include "ZipFixture.h"
#include <App/PackageStager.h>
#include <App/SoftwareUpdate.h>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

using namespace zov;

namespace
{
// A shell script shipped as setup.exe in the test packages: it writes the arguments it was started
// with, joined by spaces, into the file named by SARVIK_TEST_MARKER, so a test can read back
// exactly what the updater passed to it.
const std::string kInstaller = "#!/bin/sh\nprintf '%s' \"$*\" > \"$SARVIK_TEST_MARKER\"\n";

// Builds the manifest object the updater reads. An empty sha256 leaves the SHA256 property out
// entirely rather than setting it to an empty string, which is how the digest-less bad manifest is
// made.
juce::var Manifest (const std::string& version, const std::string& baseUrl, const std::string& file,
                    const std::string& sha256)
{
    // The DynamicObject is reference counted, so the returned var keeps it alive; nothing here
    // deletes it.
    auto* object = new juce::DynamicObject();
    object->setProperty ("Version", juce::String (version));
    object->setProperty ("BaseURL", juce::String (baseUrl));
    object->setProperty ("File", juce::String (file));
    if (!sha256.empty())
        object->setProperty ("SHA256", juce::String (sha256));
    return juce::var (object);
}

// Runs an update to its end on the message loop: how it ended, nothing when it did not end.
template <typename Start>
std::optional<bool> RunToEnd (Start start)
{
    // Shared so the copy captured by the end callback and the one read here are the same value,
    // whichever outlives the other.
    auto result = std::make_shared<std::optional<bool>>();
    start (
        [result] (bool installerRuns)
        {
            // A second call to the end callback fails the test: an update must end exactly once.
            EXPECT_FALSE (result->has_value()) << "one end only";
            *result = installerRuns;
        });
    // Checked right after start returns: the end must arrive later through the message loop, never
    // synchronously from the starting call.
    EXPECT_FALSE (result->has_value()) << "never inside the call that starts it";
    // Pumps messages for up to 60 s; if the update never ends, the empty optional is returned, and
    // callers comparing it with true or false fail.
    qztest::DispatchMessagesUntil ([&result] { return result->has_value(); }, 60000);
    return *result;
}

// Returns every file and folder below the folder, recursively, as relative paths sorted
// case-sensitively, so a layout compares as one joined string such as
// "data,data/readme.txt,setup.exe"; an empty result means nothing is left.
juce::StringArray Listing (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder));
    names.sort (false);
    return names;
}

// Each test gets three temporary folders: what the loopback server serves, the updater's temp
// root, and one that must stay empty. Its updater has hooks, so no box is shown and no program is
// run.
class SoftwareUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Prepares the core folders; the version tests later write ver.json into their program
        // folder.
        settingstest::GetCoreFolders();
        ASSERT_TRUE (server.IsRunning());
        // Serve writes packages into sw/pkg, so that folder is made once here.
        juce::File (served.path()).getChildFile ("sw/pkg").createDirectory();
        updater.tempRoot = juce::File (runtime.path());
        // Tight bounds make the stalled-download case fail after half a second of silence, and any
        // download after 5 s.
        updater.limits.stallMs = 500;
        updater.limits.totalMs = 5000;
        // Read at once, as a box's answer comes: by message.
        updater.tell = [this] (const juce::String&, const juce::String& text, std::function<void()> closed)
        {
            // Records each text the user would see, in order.
            told.add (text);
            // Posting the close callback makes the box read as answered on a later message turn,
            // never inside tell itself, as a real box's answer would arrive.
            juce::MessageManager::callAsync (std::move (closed));
        };
        // Records the program and its arguments and reports success without running anything; only
        // the separate updater in the first test runs the script for real.
        updater.startProgram = [this] (const juce::File& program, const std::vector<std::string>& arguments)
        {
            started.push_back (program.getFullPathName().toStdString());
            startedArguments = arguments;
            return true;
        };
    }

    std::optional<bool> Download (SoftwareUpdater& which, const juce::var& manifest)
    {
        // The updater is passed in because the first test also drives one without the fixture's
        // hooks.
        return RunToEnd ([&] (SoftwareUpdater::Ended ended) { which.DownloadAndRunInstaller (manifest, ended); });
    }
    std::optional<bool> Check (const juce::String& installed)
    {
        // Takes the installed version; the manifest address comes from ver.json.
        return RunToEnd ([&] (SoftwareUpdater::Ended ended) { updater.CheckForUpdate (installed, ended); });
    }

    // Writes the package under sw/pkg and returns its SHA-256 in hex, which a test either puts in
    // the manifest or deliberately replaces.
    std::string Serve (const std::string& name, const std::string& bytes)
    {
        const auto file = juce::File (served.path()).getChildFile ("sw/pkg").getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return mstest::Sha256Hex (bytes);
    }

    // Declared before server because members are initialised in declaration order and server is
    // built from served's path.
    qztest::TempDir served, runtime, outside;
    qztest::TestHttpServer server{served.path()};
    SoftwareUpdater updater;
    std::vector<std::string> started;
    std::vector<std::string> startedArguments;
    juce::StringArray told;
};
} // namespace

// A real download, digest check, unpack and start, then a second update through the fixture's
// updater.
TEST_F (SoftwareUpdateTest, VerifiedPackageStartsItsInstallerWithTheUpdateArgument)
{
    // The nested file checks that sub-folders survive unpacking while the zip itself is removed.
    const auto zip = mstest::MakeZip ({{"setup.exe", kInstaller}, {"data/readme.txt", "hello"}});
    const auto digest = Serve ("sarvikpk-1.5.84.zip", zip);
    const auto marker = juce::File (outside.path()).getChildFile ("marker");
    // The script is actually run and inherits this environment; the 1 overwrites any value left
    // from before.
    setenv ("SARVIK_TEST_MARKER", marker.getFullPathName().toRawUTF8(), 1);

    // No hooks are set on this updater, so its installer really starts, as the marker written
    // below proves.
    SoftwareUpdater real;
    real.tempRoot = juce::File (runtime.path());
    ASSERT_EQ (Download (real, Manifest ("1.5.84", server.Url ("/sw/pkg"), "sarvikpk-1.5.84.zip", digest)), true);
    // The first update unpacks into kUpdateFolderName directly under the temp root.
    const auto folder = juce::File (runtime.path()).getChildFile (kUpdateFolderName);
    // The installer runs on its own, so this polls up to 200 times 10 ms, about 2 s, for the
    // marker.
    for (int i = 0; i < 200 && !marker.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    // Exactly one argument; with more, the script's $* would join them with spaces.
    EXPECT_EQ (marker.loadFileAsString(), "/isota=true");
    EXPECT_EQ (Listing (folder).joinIntoString (","), "data,data/readme.txt,setup.exe") << "the zip is gone";
    // The permission bits of the installer and of its folder must both be owner-only, 0700.
    struct stat st
    {
    };
    ASSERT_EQ (::stat (folder.getChildFile ("setup.exe").getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_EQ (st.st_mode & 0777, 0700u);

    // A second update in the same run takes the next free folder name.
    ASSERT_EQ (Download (updater, Manifest ("1.5.84", server.Url ("/sw/pkg"), "sarvikpk-1.5.84.zip", digest)), true);
    // The first folder still exists, so the second update takes the same name with "(2)" appended.
    EXPECT_EQ (started.back(), folder.getSiblingFile (juce::String (kUpdateFolderName) + "(2)")
                                   .getChildFile ("setup.exe")
                                   .getFullPathName()
                                   .toStdString());
    EXPECT_EQ (startedArguments, std::vector<std::string> ({"/isota=true"}));

    // Removes both update folders, leaving the temp root empty.
    deleteTempDownloadFolders (juce::File (runtime.path()));
    EXPECT_TRUE (Listing (juce::File (runtime.path())).isEmpty());
}

// Each case must fail, log its message, start nothing, and leave both the temp root and the
// outside folder empty.
TEST_F (SoftwareUpdateTest, HostileServersAndPackagesWriteNothingOutsideAndStartNothing)
{
    // An absolute entry name pointing into the outside folder; if it were ever written, the
    // outside listing would show it.
    const auto absolute = juce::File (outside.path()).getChildFile ("absolute.exe").getFullPathName().toStdString();
    const auto good = mstest::MakeZip ({{"setup.exe", kInstaller}});
    // One hostile case: the bytes served, the server's behaviour, whether the manifest carries a
    // wrong digest, and the message expected in the log.
    struct Case
    {
        const char* name;
        std::string zip;
        qztest::HttpRule rule;
        bool wrongDigest;
        const char* error;
    };
    // Builds an HttpRule by letting a lambda edit a default one.
    auto rule = [] (auto edit)
    {
        qztest::HttpRule r;
        edit (r);
        return r;
    };
    // The package arrived but was refused at the digest or while unpacking.
    const char* missing = "Software upgrade failed due to missing files.";
    // The download itself did not complete: cut short, an error status, a stall, too large, or
    // redirected away.
    const char* failed = "Download setup package zip failed.";
    const Case cases[] = {
        {"zip slip", mstest::MakeZip ({{"setup.exe", kInstaller}, {"../escape.exe", "x"}}), {}, false, missing},
        {"absolute entry", mstest::MakeZip ({{"setup.exe", kInstaller}, {absolute, "x"}}), {}, false, missing},
        {"drive entry", mstest::MakeZip ({{"setup.exe", kInstaller}, {"C:\\x.exe", "x"}}), {}, false, missing},
        {"symlink installer", mstest::MakeZip ({{"setup.exe", "/bin/true", true}}), {}, false, missing},
        {"two installers",
         mstest::MakeZip ({{"setup.exe", kInstaller}, {"other.exe", kInstaller}}),
         {},
         false,
         missing},
        {"installer in a sub-folder", mstest::MakeZip ({{"bin/setup.exe", kInstaller}}), {}, false, missing},
        {"not a zip", "<html>not found</html>", {}, false, missing},
        {"wrong digest", good, {}, true, missing},
        {"truncated", good, rule ([] (auto& r) { r.longerBy = 100; }), false, failed},
        {"404 page", good,
         rule (
             [] (auto& r)
             {
                 // A 404 with a body of its own, so the failure comes from the status, not from an
                 // empty reply.
                 r.status = 404;
                 r.body = "<html>404</html>";
                 r.hasBody = true;
             }),
         false, failed},
        {"stalled", good, rule ([] (auto& r) { r.stallAfter = 20; }), false, failed},
        {"oversize", std::string (300000, 'z'), {}, false, failed},
        {"redirect to http elsewhere", good, rule ([] (auto& r) { r.redirect = "http://example.com/x.zip"; }), false,
         failed},
    };
    // The oversize case serves 300000 bytes, more than this bound; the good zip stays well under
    // it.
    updater.limits.maxBytes = 200000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        qztest::LogCapture log;
        // Clears the previous case's rule so it cannot leak into this one; most cases then install
        // an empty rule.
        server.ClearRules();
        const auto digest = Serve ("pkg.zip", c.zip);
        server.SetRule ("/sw/pkg/pkg.zip", c.rule);
        // The wrong-digest case serves the good zip but names another digest.
        const auto sha = c.wrongDigest ? mstest::Sha256Hex ("something else") : digest;
        // Calls the download directly, so the version number plays no part here.
        EXPECT_EQ (Download (updater, Manifest ("9.9.9", server.Url ("/sw/pkg"), "pkg.zip", sha)), false);
        // started accumulates across cases, so staying empty means no case started anything.
        EXPECT_TRUE (started.empty());
        // Checked after each case: a failed update removes the folder it made.
        EXPECT_TRUE (Listing (juce::File (runtime.path())).isEmpty())
            << Listing (juce::File (runtime.path())).joinIntoString (",");
        EXPECT_TRUE (Listing (juce::File (outside.path())).isEmpty());
        EXPECT_TRUE (log.Contains (c.error)) << log.All();
    }
}

// Each malformed manifest is refused before any request is made.
TEST_F (SoftwareUpdateTest, BadManifestsDownloadNothing)
{
    const auto digest = Serve ("pkg.zip", mstest::MakeZip ({{"setup.exe", kInstaller}}));
    // In order: no value, a string instead of an object, no digest, a malformed digest, a plain
    // http address elsewhere, a file address, and no base address.
    const juce::var cases[] = {
        juce::var(),
        juce::var ("1.5.84"),
        Manifest ("1.5.84", server.Url ("/sw/pkg"), "pkg.zip", ""),
        Manifest ("1.5.84", server.Url ("/sw/pkg"), "pkg.zip", "abc"),
        Manifest ("1.5.84", "http://example.com/sw/pkg", "pkg.zip", digest),
        Manifest ("1.5.84", "file:///tmp", "pkg.zip", digest),
        Manifest ("1.5.84", "", "pkg.zip", digest),
    };
    for (const auto& manifest : cases)
        EXPECT_EQ (Download (updater, manifest), false) << juce::JSON::toString (manifest);
    // Refusal comes before the network: the server saw nothing at all.
    EXPECT_TRUE (server.Requests().empty());
    EXPECT_TRUE (Listing (juce::File (runtime.path())).isEmpty());
}

TEST_F (SoftwareUpdateTest, VersionDecisionAgainstTheServersManifest)
{
    const auto& folders = settingstest::GetCoreFolders();
    const auto digest = Serve ("pkg.zip", mstest::MakeZip ({{"setup.exe", kInstaller}}));
    // Check reads the manifest address from SwJsonURL in this file.
    const auto verJson = folders.programFolder.getChildFile ("ver.json");
    settingstest::WriteFile (verJson,
                             "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + server.Url ("/sw/update.json") + "\"}");
    const auto base = server.Url ("/sw/pkg");
    const struct
    {
        std::string manifest;
        bool update;
    } cases[] = {
        {"{\"Version\":\"1.5.84\",\"BaseURL\":\"" + base + "\",\"File\":\"pkg.zip\",\"SHA256\":\"" + digest + "\"}",
         true},
        {"{\"Version\":\"1.5.83\",\"BaseURL\":\"" + base + "\",\"File\":\"pkg.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"Version\":\"1.4.99\",\"BaseURL\":\"" + base + "\",\"File\":\"pkg.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"{\"Version\":\"1.5.83.1\",\"BaseURL\":\"" + base + "\",\"File\":\"pkg.zip\",\"SHA256\":\"" + digest + "\"}",
         false},
        {"not json", false},
        {"\"1.5.84\"", false},
        {"{\"Version\":\"1.5.84\"}", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.manifest);
        qztest::HttpRule rule;
        rule.body = c.manifest;
        rule.hasBody = true;
        server.SetRule ("/sw/update.json", rule);
        started.clear();
        told.clear();
        // Every case ends; true only where the installer starts.
        EXPECT_EQ (Check ("1.5.83"), c.update);
        EXPECT_EQ (started.size(), c.update ? 1u : 0u);
        // An update that starts its installer tells nothing; every other outcome tells the user
        // exactly once.
        EXPECT_EQ (told.size(), c.update ? 0 : 1);
        // Empties the temp root so each case's update folder starts afresh.
        deleteTempDownloadFolders (juce::File (runtime.path()));
    }

    // No address: no request at all.
    const auto before = server.Requests().size();
    // With an empty address, no request may reach the server.
    settingstest::WriteFile (verJson, "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"\"}");
    EXPECT_EQ (Check ("1.5.83"), false);
    EXPECT_EQ (server.Requests().size(), before);
}

// The tray's table of manifests: the settings program's update judges them alike and tells the
// user alike; a newer version whose package cannot be had is told too.
TEST_F (SoftwareUpdateTest, EveryOutcomeOfTheManifestTableIsTold)
{
    // Each row of the shared table carries an address, a server rule, the text to log, a result
    // code and the text shown.
    const auto verJson = settingstest::GetCoreFolders().programFolder.getChildFile ("ver.json");
    for (const auto& c : qztest::UpdateCheckTable())
    {
        SCOPED_TRACE (c.what);
        // "-" means no address at all; an empty url means the loopback /ver.json; any other url is
        // used as it stands. Only the empty case is expected to reach the server once.
        const bool noUrl = c.url == "-";
        const auto address = noUrl ? std::string() : c.url.empty() ? server.Url ("/ver.json") : c.url;
        settingstest::WriteFile (verJson, "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" + address + "\"}");
        server.ClearRules();
        server.SetRule ("/ver.json", c.rule);
        const int requestsBefore = server.RequestCount ("/ver.json");
        told.clear();
        started.clear();
        qztest::LogCapture log;

        // No row starts an installer, whatever the table says.
        EXPECT_EQ (Check ("1.5.83"), false);

        EXPECT_TRUE (started.empty());
        EXPECT_TRUE (log.Contains (c.logged)) << log.All();
        // Rows with result 2 must end before the version comparison is logged.
        if (c.result == 2)
        {
            EXPECT_FALSE (log.Contains ("already latest")) << log.All();
            EXPECT_FALSE (log.Contains ("Version (On Server)")) << log.All();
        }
        EXPECT_EQ (server.RequestCount ("/ver.json") - requestsBefore, noUrl || !c.url.empty() ? 0 : 1);
        // Result 0 rows are told the fixed download-failure text; every other row is told the
        // table's own text.
        EXPECT_EQ (told, juce::StringArray (
                             c.result == 0 ? "Could not update: the update package could not be downloaded or checked."
                                           : c.shown));
    }
    EXPECT_TRUE (Listing (juce::File (runtime.path())).isEmpty());
}

// The download runs on its own thread under its progress window while the message thread stays
// free; the program's end (Abort) cuts it at once, removes its folder and ends nothing.
TEST_F (SoftwareUpdateTest, ATrickledDownloadShowsItsWindowAndAbortEndsItAtOnce)
{
    // A large uncompressed-looking installer served at 1 KiB per second, so the download lasts
    // long enough to be watched and aborted.
    const auto digest = Serve ("pkg.zip", mstest::MakeZip ({{"setup.exe", std::string (200000, 'a')}}));
    qztest::HttpRule trickle;
    trickle.tricklePerSecond = 1024;
    server.SetRule ("/sw/pkg/pkg.zip", trickle);
    qztest::LogCapture log;
    bool ended = false;
    // The end callback only records that it ran; an abort must never call it.
    updater.DownloadAndRunInstaller (Manifest ("9.9.9", server.Url ("/sw/pkg"), "pkg.zip", digest),
                                     [&ended] (bool) { ended = true; });
    // Finds the progress window among all top-level windows by its type; nullptr when none is
    // open.
    const auto downloadWindow = []
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* w =
                    dynamic_cast<InstallPackageDownloadProgressWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                return w;
        return (InstallPackageDownloadProgressWindow*) nullptr;
    };
    // Progress over 1% while this thread pumps messages shows the bytes arrive on another thread
    // and the window is redrawn.
    ASSERT_TRUE (qztest::DispatchMessagesUntil (
        [&] {
            return downloadWindow() != nullptr && downloadWindow()->isShowing() &&
                   downloadWindow()->GetProgress() > 0.01;
        },
        10000))
        << "the window shows the bytes arriving";
    EXPECT_EQ (downloadWindow()->getName(), "SARVIK Wireless Mouse K5 is downloading");
    // As before, it offers no way to stop the download: Escape and the window's close do nothing.
    EXPECT_EQ (downloadWindow()->GetOkButton(), nullptr);
    EXPECT_EQ (downloadWindow()->GetCancelButton(), nullptr);
    // Neither Escape nor a close request may close the window or stop the download.
    downloadWindow()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    downloadWindow()->userTriedToCloseWindow();
    // Gives any close those requests might have posted time to happen.
    qztest::DispatchMessagesFor (100); // a period: the window must not close in it
    ASSERT_NE (downloadWindow(), nullptr);
    EXPECT_TRUE (downloadWindow()->isShowing());
    EXPECT_TRUE (updater.IsRunning());

    const auto start = juce::Time::getMillisecondCounter();
    // Abort must return without waiting for the trickle to finish.
    updater.Abort();
    // Cancelled, not waited for: the trickle would hold it far longer (the whole package, or the
    // download's 30 s silence bound); the margin is for a loaded machine, not a figure.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);
    EXPECT_FALSE (updater.IsRunning());
    // The window closes through the message loop, so messages are pumped until it is gone.
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return downloadWindow() == nullptr; }, 10000));
    // What the ended download handed to the message loop has run.
    EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar());
    EXPECT_EQ (downloadWindow(), nullptr) << "the window is gone";
    EXPECT_FALSE (ended) << "an aborted update ends nothing";
    EXPECT_TRUE (log.Contains ("Download setup package zip failed, operation aborted.")) << log.All();
    EXPECT_TRUE (started.empty());
    EXPECT_TRUE (Listing (juce::File (runtime.path())).isEmpty());
}

// Names are judged first; then the unpack bounds, each of which must refuse the package.
TEST (PackageStager, BoundsAndNamesAreCheckedBeforeAnythingIsWritten)
{
    // Safe names are plain relative paths, a trailing slash allowed; refused are parent steps,
    // absolute paths, drive letters with or without a slash, backslashes, dot segments, control
    // characters, empty names and empty segments.
    const struct
    {
        const char* name;
        bool safe;
    } names[] = {{"setup.exe", true},
                 {"a/b/c.txt", true},
                 {"dir/", true},
                 {"../x", false},
                 {"a/../../x", false},
                 {"/x", false},
                 {"C:\\x", false},
                 {"c:x", false},
                 {"a\\b", false},
                 {"a/./b", false},
                 {"a\x01"
                  "b",
                  false},
                 {"", false},
                 {"a//b", false}};
    for (const auto& n : names)
        EXPECT_EQ (IsSafeEntryName (n.name), n.safe) << n.name;

    qztest::TempDir temp;
    const juce::File root (temp.path());
    // Writes the zip beside an empty folder and stages it with its true digest and the extension
    // "sfw", so only the limits and names decide the outcome.
    auto stage = [&] (const std::string& zip, const PackageLimits& limits, const juce::String& folderName)
    {
        const auto package = root.getChildFile (folderName + ".zip");
        package.replaceWithData (zip.data(), zip.size());
        const auto folder = root.getChildFile (folderName);
        folder.createDirectory();
        return StagePackage (package, mstest::Sha256Hex (zip), folder, "sfw", limits);
    };
    PackageLimits small;
    small.maxUnpackedBytes = 1000;
    // A bomb: more unpacked bytes than the bound.
    EXPECT_FALSE (stage (mstest::MakeZip ({{"K5.sfw", std::string (5000, 'x')}}), small, "bomb").Ok());
    // Three tiny entries against a bound of two; the 1000-byte bound still holds but is not
    // reached.
    small.maxEntries = 2;
    EXPECT_FALSE (stage (mstest::MakeZip ({{"K5.sfw", "1"}, {"a", "2"}, {"b", "3"}}), small, "many").Ok());
    const std::string longName = std::string (300, 'n') + ".sfw";
    // A 300-character name fails even with default limits.
    EXPECT_FALSE (stage (mstest::MakeZip ({{longName, "1"}}), {}, "long").Ok());
    // The extension match ignores case: K5_0106.SFW is taken as the program for "sfw".
    const auto ok = stage (mstest::MakeZip ({{"K5_0106.SFW", "image"}, {"notes/a.txt", "n"}}), {}, "good");
    ASSERT_TRUE (ok.Ok()) << ok.error;
    EXPECT_EQ (ok.program.loadFileAsString(), "image");
}

// Whenever cancel answers true, staging stops with "cancelled", empties the folder and keeps the
// package file.
TEST (PackageStager, CancelledMidDigestOrMidUnpackLeavesOnlyThePackage)
{
    qztest::TempDir temp;
    const juce::File root (temp.path());
    // Several entries, one large enough to be written in many blocks.
    const auto zip = mstest::MakeZip ({{"K5.sfw", std::string (3 * 65536 + 17, 'f')},
                                       {"notes/a.txt", "a"},
                                       {"notes/b.txt", std::string (200000, 'b')},
                                       {"c.txt", "c"}});
    const auto package = root.getChildFile ("pkg.zip");
    package.replaceWithData (zip.data(), zip.size());
    const auto folder = root.getChildFile ("stage");
    const auto packageDigest = mstest::Sha256Hex (zip);

    const struct
    {
        const char* name;
        int cancelAtLook; // the cancel answers true from this look on
    } cases[] = {{"before the digest", 0}, {"mid-digest", 1}, {"between files", 4}, {"mid-file", 6}};
    // The predicate never answers true here, so this counts every look a full run makes.
    int looksOfAFullRun = 0;
    {
        folder.createDirectory();
        const auto full =
            StagePackage (package, packageDigest, folder, "sfw", {}, [&] { return ++looksOfAFullRun < 0; });
        ASSERT_TRUE (full.Ok()) << full.error;
        folder.deleteRecursively();
    }
    // More than 8 looks, so every case's cancel point falls inside a run.
    ASSERT_GT (looksOfAFullRun, 8) << "the digest and the unpacking ask between blocks and files";
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.createDirectory();
        int looks = 0;
        // With cancelAtLook 4, looks 0 to 3 answer false and the fifth answers true.
        const auto staged =
            StagePackage (package, packageDigest, folder, "sfw", {}, [&] { return looks++ >= c.cancelAtLook; });
        EXPECT_FALSE (staged.Ok());
        EXPECT_EQ (staged.error, "cancelled");
        // On failure the message names the first thing left behind.
        EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty())
            << folder.findChildFiles (juce::File::findFilesAndDirectories, true)[0].getFullPathName();
        // A cancel leaves the downloaded package in place; only the unpacked files are removed.
        EXPECT_TRUE (package.existsAsFile());
        folder.deleteRecursively();
    }
}
