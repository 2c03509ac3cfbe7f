// The platform layer's rules and objects that behave the same on every system; this suite also
// runs as a Windows program (under Wine here).
#include <Common/Platform/AtomicFile.h>
#include <Common/Platform/HttpDownload.h>
#include <Common/Platform/InstallSettings.h>
#include <Common/Platform/NamedEvent.h>
#include <Common/Platform/NamedMutex.h>
#include <Common/Platform/Network.h>
#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/SingleInstance.h>
#include <Common/Platform/Spawn.h>
#include <Common/Platform/TaskbarPins.h>
#include <Common/Platform/UserLock.h>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <Common/Platform/WinUtil.h>
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace zov::platform;

namespace
{
// Names unique to this run, so that runs side by side never meet.
std::string Unique (const std::string& base)
{
    // The stamp is taken once per process, so every name in one run shares it and two calls with
    // the same base give the same name. "Local\\" is always the first 6 characters, which later
    // tests strip with substr: Unique("x") is "Local\\x-<stamp>".
    static const auto stamp = std::to_string (std::chrono::steady_clock::now().time_since_epoch().count());
    return "Local\\" + base + "-" + stamp;
}
} // namespace

// Each case pairs an argv with the exact line JoinCommandLine must build. Plain arguments pass
// bare, and an argument with a space, tab or quote is wrapped in quotes.
TEST (PlatformRules, CommandLineQuotesOnlyWhatNeedsIt)
{
    struct Case
    {
        std::vector<std::string> argv;
        std::string line;
    };
    // An empty argument adds nothing, not even a separator, as the first case shows. In "x\\\"
    // --evil" the backslash before the quote doubles and the quote gets its own backslash, giving
    // x\\\" inside the wrapping quotes.
    const Case cases[] = {
        {{"C:\\Program Files\\Sarvik\\Tevvo.exe", "--launch-ui", "--delay=3000", ""},
         "\"C:\\Program Files\\Sarvik\\Tevvo.exe\" --launch-ui --delay=3000"},
        {{"Tevvo.exe", "--launch-ui", "--delay=3000", "--launch-main-setting"},
         "Tevvo.exe --launch-ui --delay=3000 --launch-main-setting"},
        {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
        {{"a", "q\"uote"}, "a \"q\\\"uote\""},
        // Backslashes before a quote are doubled; elsewhere they stay as they are.
        {{"a", "--file-path=C:\\My Videos\\"}, "a \"--file-path=C:\\My Videos\\\\\""},
        {{"a", "x\\\" --evil"}, "a \"x\\\\\\\" --evil\""},
        {{"a", "tab\there"}, "a \"tab\there\""},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (JoinCommandLine (c.argv), c.line);
}

#ifdef _WIN32
// The system's own parser reads every argument back exactly, whatever quotes and backslashes it holds.
TEST (PlatformRules, CommandLineReadsBackThroughTheSystemParser)
{
    // These arguments cover a trailing backslash, a backslash before a quote, doubled backslashes
    // away from any quote, embedded quotes, a tab and a leading double backslash.
    const std::vector<std::string> argv = {"C:\\Program Files\\Sarvik\\Tevvo.exe",
                                           "--play-video",
                                           "--file-path=C:\\My Videos\\",
                                           "x\\\" --evil",
                                           "a\\\\b",
                                           "say \"hi\"",
                                           "tab\there",
                                           "\\\\server\\share\\"};
    int count = 0;
    // The joined line goes through the system's own splitter, and each piece, converted back, must
    // equal its argument.
    LPWSTR* parsed = CommandLineToArgvW (win::Widen (JoinCommandLine (argv)).c_str(), &count);
    ASSERT_NE (parsed, nullptr);
    // This is an ASSERT, so the loop never indexes past either array when the counts differ.
    ASSERT_EQ (count, int (argv.size()));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ (win::Narrow (parsed[i]), argv[size_t (i)]) << i;
    // CommandLineToArgvW returns one block holding every string, so a single LocalFree releases
    // all of them.
    LocalFree (parsed);
}
#endif

// A match needs the whole name, with case ignored. A suffix ("UI.exe"), a longer name
// ("….exe.bak") or an empty name on either side never matches.
TEST (PlatformRules, ProcessNamesMatchWholeNamesIgnoringCase)
{
    struct Case
    {
        const char* process;
        const char* wanted;
        bool match;
    };
    const Case cases[] = {
        {"WvGamingUI.exe", "WvGamingUI.exe", true},
        {"wvgamingui.exe", "WvGamingUI.exe", true},
        {"WvGamingUI.exe.bak", "WvGamingUI.exe", false},
        {"UI.exe", "WvGamingUI.exe", false},
        {"Service.exe", "WvBgService.exe", false},
        {"bgservice.exe", "WvBgService.exe", false},
        {"", "WvBgService.exe", false},
        {"e.exe", "WvBgService.exe", false},
        {"WvGamingTray.exe", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (ProcessNamesMatch (c.process, c.wanted), c.match) << c.process << " / " << c.wanted;
#ifdef _WIN32
    EXPECT_EQ (ExeName ("Tevvo"), "Tevvo.exe");
    EXPECT_FALSE (ProcessNamesMatch ("WvGamingUI", "WvGamingUI.exe"));
#else
    EXPECT_EQ (ExeName ("Tevvo"), "Tevvo");
    EXPECT_TRUE (ProcessNamesMatch ("WvGamingUI", "WvGamingUI.exe"));
#endif
    EXPECT_EQ (ExeName ("Tevvo.exe"), "Tevvo.exe");
}

// A non-empty Language value in the settings text wins, even inside a section, with spaces around
// '=' or with CRLF endings. An empty or missing value falls back to the locale: ru_RU gives
// "1049", zh_CN gives "2052", and zh_TW or any other locale gives "1033".
TEST (PlatformRules, InstallerLanguageFromSettingsThenLocale)
{
    struct Case
    {
        const char* ini;
        const char* locale;
        const char* value;
    };
    const Case cases[] = {
        {"Language=1049\n", "en_US.UTF-8", "1049"},
        {"[install]\r\nLanguage = 2052\r\n", "", "2052"},
        {"Language=\n", "ru_RU.UTF-8", "1049"},
        {"", "zh_CN.UTF-8", "2052"},
        {"", "zh_TW.UTF-8", "1033"},
        {"", "de_DE", "1033"},
        {"", "", "1033"},
        {"Other=5\n", "C", "1033"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (InstallerLanguageValueFrom (c.ini, c.locale), c.value) << c.ini << " / " << c.locale;
    // The call without arguments reads this machine's own settings and locale; whatever they hold,
    // the answer is never empty.
    EXPECT_FALSE (InstallerLanguageValue().empty());
}

TEST (PlatformRules, NetworkNeedsAnInterfaceBesidesLoopback)
{
    // After the name come four flags; the copies below clear up, running and hasAddress one at a
    // time. The third flag is set only on lo.
    InterfaceState lo{"lo", true, true, true, true};
    InterfaceState eth{"eth0", true, true, false, true};
    InterfaceState down = eth;
    down.up = false;
    InterfaceState noCarrier = eth;
    noCarrier.running = false;
    InterfaceState noAddress = eth;
    noAddress.hasAddress = false;
    EXPECT_FALSE (AnyUsableInterface ({}));
    // Each of these lacks something: lo never counts, even with every other flag set, and each eth
    // copy has one required flag cleared.
    EXPECT_FALSE (AnyUsableInterface ({lo, down, noCarrier, noAddress}));
    EXPECT_TRUE (AnyUsableInterface ({lo, noAddress, eth}));
    (void) IsNetworkAlive(); // answers without failing, whatever the machine's network
}

TEST (PlatformObjects, AutoResetEventKeepsOneSignalAndManualStaysSet)
{
    const auto name = Unique ("auto");
    NamedEvent::CreateInfo info;
    // info reports whether the name already existed. A second Create of the same name sets existed
    // and reaches the same event.
    auto a = NamedEvent::Create (name, EventReset::Auto, &info);
    ASSERT_TRUE (a);
    EXPECT_FALSE (info.existed);
    auto again = NamedEvent::Create (name, EventReset::Auto, &info);
    ASSERT_TRUE (again);
    EXPECT_TRUE (info.existed);
    // Five Sets on an auto-reset event leave a single signal. The first wait, through the other
    // handle, consumes it, so the next wait times out after 20 ms.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (a->Set());
    EXPECT_EQ (again->Wait (0), WaitResult::Signalled);
    EXPECT_EQ (a->Wait (20), WaitResult::TimedOut);

    auto m = NamedEvent::Create (Unique ("manual"), EventReset::Manual);
    ASSERT_TRUE (m);
    ASSERT_TRUE (m->Set());
    EXPECT_EQ (m->Wait (0), WaitResult::Signalled);
    // A manual event stays set across waits until Reset clears it.
    EXPECT_EQ (m->Wait (0), WaitResult::Signalled);
    ASSERT_TRUE (m->Reset());
    EXPECT_EQ (m->Wait (0), WaitResult::TimedOut);
}

TEST (PlatformObjects, OpenOfAnEventNobodyHoldsFails)
{
    const auto name = Unique ("gone");
    // Open succeeds only while some handle holds the name. When the created handle is destroyed at
    // the closing brace, the name vanishes and Open fails again.
    EXPECT_FALSE (NamedEvent::Open (name));
    {
        auto e = NamedEvent::Create (name, EventReset::Manual);
        ASSERT_TRUE (e);
        EXPECT_TRUE (NamedEvent::Open (name));
    }
    EXPECT_FALSE (NamedEvent::Open (name));
}

TEST (PlatformObjects, WaitersOnOtherThreadsWakeAndWaitAnyNamesTheEvent)
{
    auto first = NamedEvent::Create (Unique ("first"), EventReset::Auto);
    auto second = NamedEvent::Create (Unique ("second"), EventReset::Manual);
    ASSERT_TRUE (first && second);

    // The index starts at -3, so a waiter that never stored anything is told apart from -1
    // (timeout) and from the indices 0 and 1.
    std::atomic<int> index{-3};
    std::thread waiter ([&] { index = NamedEvent::WaitAny ({first.get(), second.get()}, 20000); });
    // The Set may come before the waiter starts waiting; the event is manual and stays set, so
    // either order ends with index 1.
    second->Set();
    waiter.join();
    EXPECT_EQ (index.load(), 1);
    EXPECT_EQ (second->Wait (0), WaitResult::Signalled) << "a manual event stays set";
    second->Reset();
    // WaitAny returns -1 when no listed event is signalled within the timeout.
    EXPECT_EQ (NamedEvent::WaitAny ({first.get(), second.get()}, 30), -1);

    // first is auto-reset, so the Set from the other thread wakes this wait and is consumed by it;
    // the zero-time wait after that times out.
    std::thread setter ([&] { first->Set(); });
    EXPECT_EQ (first->Wait (20000), WaitResult::Signalled);
    setter.join();
    EXPECT_EQ (first->Wait (0), WaitResult::TimedOut);
}

TEST (PlatformObjects, CancelEndsThisHandlesWaitsOnlyAndLeavesTheEventAsItWas)
{
    const auto name = Unique ("cancel");
    auto watched = NamedEvent::Create (name, EventReset::Manual);
    auto other = NamedEvent::Open (name);
    ASSERT_TRUE (watched && other);

    std::atomic<int> watchedResult{-1}, otherResult{-1};
    std::thread watcher ([&] { watchedResult = (int) watched->Wait (kWaitForever); });
    std::thread bystander ([&] { otherResult = (int) other->Wait (20000); });
    // The sleep lets both threads enter their waits, so Cancel is tested against a wait already
    // underway.
    std::this_thread::sleep_for (std::chrono::milliseconds (50)); // both asleep in their waits
    // Cancel ends only this handle's waits, current and later, with Failed, and neither sets nor
    // resets the event.
    watched->Cancel();
    watcher.join();
    EXPECT_EQ (watchedResult.load(), (int) WaitResult::Failed);
    EXPECT_EQ (watched->Wait (kWaitForever), WaitResult::Failed) << "later waits end at once too";

    // Had Cancel woken the other handle's waiter, its result would be visible by now.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (otherResult.load(), -1) << "another handle still waits";
    // Set through the cancelled handle still signals the shared event, which wakes the bystander
    // with Signalled.
    ASSERT_TRUE (watched->Set()) << "a cancelled handle still sets";
    bystander.join();
    EXPECT_EQ (otherResult.load(), (int) WaitResult::Signalled);
}

TEST (PlatformObjects, MutexIsOwnedByOneHolderAtATime)
{
    const auto name = Unique ("mutex");
    NamedMutex a;
    NamedMutex b;
    // While a owns the name, b's CreateOwned gives AlreadyExists. After Release, b creates the
    // mutex and owns it.
    EXPECT_EQ (a.CreateOwned (name), NamedMutex::Result::Created);
    EXPECT_EQ (b.CreateOwned (name), NamedMutex::Result::AlreadyExists);
    a.Release();
    EXPECT_EQ (b.CreateOwned (name), NamedMutex::Result::Created);
}

TEST (PlatformObjects, UserLockKeepsOtherThreadsOut)
{
    // Dropping the 6-character "Local\\" gives a name like "lock-x-<stamp>".
    const auto name = "lock-" + Unique ("x").substr (6);
    UserLock mine (name);
    ASSERT_TRUE (mine.Enter());
    std::atomic<int> got{-1};
    std::thread other (
        [&]
        {
            UserLock theirs (name);
            // The lock is held by another thread of the same process, and Enter(50) must still
            // fail within 50 ms. Exit is called only after a successful Enter.
            got = theirs.Enter (50) ? 1 : 0;
            if (got == 1)
                theirs.Exit();
        });
    other.join();
    EXPECT_EQ (got.load(), 0);
    mine.Exit();
    std::thread later (
        [&]
        {
            UserLock theirs (name);
            // After mine.Exit, a fresh lock in another thread gets in within 5 s.
            got = theirs.Enter (5000) ? 1 : 0;
            if (got == 1)
                theirs.Exit();
        });
    later.join();
    EXPECT_EQ (got.load(), 1);
}

TEST (PlatformObjects, AnInstanceReleasedRightAfterItWasTakenEnds)
{
    // The listener may not be waiting for a client yet when the instance goes: the release must
    // still end it rather than wait for ever.
    const auto id = "qz-instance-" + Unique ("x").substr (8);
    // Fifty rapid rounds of take, refuse and release, with the release done by the destructors at
    // the end of each round. The test hangs if a release waits for a listener that has not
    // started.
    for (int i = 0; i < 50; ++i)
    {
        SingleInstance first (id);
        ASSERT_TRUE (first.TryAcquire ({}));
        SingleInstance second (id);
        EXPECT_FALSE (second.TryAcquire ({}));
    }
}

TEST (PlatformObjects, ProcessTableSeesThisProgram)
{
    const auto table = MakeSystemProcessTable();
    bool found = false;
    for (const auto& p : table->List())
        found = found || ProcessNamesMatch (p.name, ExeName ("platform_portable_test"));
    EXPECT_TRUE (found);
}

TEST (PlatformObjects, UnpinningALinkThatIsNotPinnedChangesNothing)
{
    // A path that does not exist and an empty path: each call need only return.
    UnpinFromTaskbar ("C:\\no such folder\\SARVIK Wireless Mouse K5.lnk");
    UnpinFromTaskbar ("");
}

// Writers of one file at once each use a temporary file of their own: the file always holds one
// writer's whole content, and no temporary file is left behind.
TEST (PlatformObjects, AtomicWritersOfOneFileNeverTearIt)
{
    namespace fs = std::filesystem;
    const auto folder = fs::temp_directory_path() /
                        ("qz-atomic-" + std::to_string (std::chrono::steady_clock::now().time_since_epoch().count()));
    ASSERT_TRUE (fs::create_directory (folder));
    const auto target = (folder / "state.txt").string();
    // The two contents differ in length, so a partial write or a mix of both writers matches
    // neither.
    const std::string contents[2] = {std::string (200000, 'a'), std::string (100000, 'b')};

    std::atomic<bool> failed{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back (
            [&, w]
            {
                for (int i = 0; i < 50; ++i)
                {
                    std::string error;
                    if (!ReplaceFileAtomically (target, contents[w].data(), contents[w].size(), error))
                        failed = true;
                }
            });
    int reads = 0;
    // The reader races the writers. While the first replace has not yet made the file, open fails
    // and continue skips ++reads, so only successful reads are counted.
    while (reads < 200)
    {
        std::ifstream in (target, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        const auto read = text.str();
        ++reads;
        EXPECT_TRUE (read == contents[0] || read == contents[1]) << "torn file of " << read.size() << " bytes";
    }
    for (auto& t : writers)
        t.join();
    EXPECT_FALSE (failed);
    // Once both writers have joined, the folder must hold exactly one entry, the target, so no
    // temporary file remains.
    EXPECT_EQ (std::distance (fs::directory_iterator (folder), fs::directory_iterator()), 1);
    fs::remove_all (folder);
}

TEST (HttpUrlRule, OnlyHttpsOrLoopbackHttp)
{
    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.com/mouse/sw.json", true},
        {"HTTPS://updates.example.com:8443/x", true},
        {"http://127.0.0.1:8080/sw/update.json", true},
        {"http://localhost/x", true},
        {"http://[::1]:99/x", true},
        {"http://updates.example.com/x", false},
        {"http://127.0.0.1.example/x", false},
        {"http://127.0.0.1@example/x", false},
        {"https://user:pw@example.com/x", false},
        {"http://127.0.0.1:80x/x", false},
        {"file:///etc/passwd", false},
        {"ftp://example.com/x", false},
        {"https:///x", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\r\nHost: evil", false},
        {"https://example.com\\@evil.com/", false},
        {"", false},
        {"127.0.0.1/x", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ (zov::platform::IsAllowedDownloadUrl (c.url), c.allowed) << c.url;
    // UrlHost drops the brackets and port and lowercases the host.
    EXPECT_EQ (zov::platform::UrlHost ("http://[::1]:99/x"), "::1");
    EXPECT_EQ (zov::platform::UrlHost ("https://Example.COM:1/x"), "example.com");
}
