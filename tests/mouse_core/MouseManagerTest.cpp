/*
 * Tests the mouse manager singleton. They cover its list of mice and its arrival, removal and
 * notification listeners, and the static callbacks that copy library device records. They also
 * check the command wrappers against a simulated mouse: retry counts, byte layouts and key
 * conversion. The last tests cover threading: per-mouse event order across threads, removal
 * waiting for a running call, and arrivals, removals, start and end kept off the message thread.
 * Some tests plug a simulated mouse with StartWith before the manager exists; others take the
 * instance with no mouse. Results are read from the simulated mouse's state and written reports,
 * and from the fixture's sleep counter.
 */
#include "CoreDeviceFixture.h"
#include "HeldMouse.h"

#include <Common/Mouse/DeviceText.h>
#include <Common/Mouse/MouseSubscription.h>

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>

using namespace mousecoretest;
using zov::SarvikMouseInfo;
using zov::SarvikMouseManager;

namespace
{
// Builds a manager record that differs from the others only in path and connection type, so these
// tests tell mice apart by path alone.
SarvikMouseInfo Mouse (const juce::String& path, int type = 0)
{
    SarvikMouseInfo m;
    m.vendorId = 0x2E8B;
    m.productId = 0x0A01;
    m.connectionType = type;
    m.devicePath = path;
    return m;
}

// Builds the record a library callback would pass. The empty braces zero every field, so the part
// of devicePath after the copied text units stays zero.
tagQzMouseInfoStruct DeviceRecord (const juce::String& path)
{
    tagQzMouseInfoStruct r{};
    r.vendorId = 0x2E8B;
    r.productId = 0x0A02;
    r.usage = 1;
    r.usagePage = 0xFF00;
    r.connectionType = 1;
    // The units are copied back out by the callbacks; the é path in LibraryRecordsAreCopiedWhole
    // checks that non-ASCII text survives both conversions.
    const auto units = zov::ToDeviceText (path);
    std::copy (units.begin(), units.end(), r.devicePath);
    r.lightingNotice = 1;
    r.buttonIndex = 6;
    return r;
}

using ManagerTest = CoreDeviceTest;
} // namespace

// The mouse is plugged before the manager exists, so the listing must be done by the time the
// instance is handed out; the fixture's `device` is what the manager listed.
TEST_F (ManagerTest, MicePresentAtStartAreListedBeforeGetInstanceReturns)
{
    StartWith (SimKind::Cable);
    EXPECT_EQ (device.devicePath, "/dev/hidraw1");
    EXPECT_EQ (device.productId, 0x0A01);
    EXPECT_EQ (device.usagePage, 0xFF00);
    EXPECT_EQ (device.connectionType, 0);
    // An index past the end of the list gives an empty record rather than failing.
    EXPECT_TRUE (manager->GetMouseInfo (5).IsEmpty());
    EXPECT_EQ (SarvikMouseManager::GetInstance(), manager);

    // The registration table is checked row by row by index, so reordering its rows breaks these
    // expectations.
    const auto rows = SarvikMouseManager::GetRegistrationTable();
    EXPECT_EQ (rows[2].productId, 0x0A03);
    EXPECT_EQ (rows[2].usagePage, 0xFF05);
    EXPECT_EQ (rows[4].connectionType, 3);
}

TEST_F (ManagerTest, ListAndListenerBehaviour)
{
    // No StartWith here, so the manager starts with an empty list.
    manager = SarvikMouseManager::GetInstance();
    ASSERT_EQ (manager->GetMouseCount(), 0u);
    EXPECT_TRUE (manager->GetFirstMouseInfo().IsEmpty());

    std::vector<std::pair<char, juce::String>> seen;
    const auto arrival = manager->AddArrivalListener ([&] (auto& m) { seen.push_back ({'a', m.devicePath}); });
    const auto removal = manager->AddRemovalListener ([&] (auto& m) { seen.push_back ({'r', m.devicePath}); });
    const auto notice = manager->AddNotificationListener ([&] (auto& m) { seen.push_back ({'n', m.devicePath}); });
    // A null callback is refused, and the empty key tells the caller so.
    EXPECT_TRUE (manager->AddArrivalListener (nullptr).isEmpty());

    manager->AddMouse (Mouse ("/dev/hidraw7"));
    manager->AddMouse (Mouse ("/dev/hidraw8"));
    // Arrivals are not deduplicated: the same path twice gives two entries.
    manager->AddMouse (Mouse ("/dev/hidraw7"));
    EXPECT_EQ (manager->GetMouseCount(), 3u) << "a repeated arrival is listed again";
    // Notification listeners are called, but the list is left alone.
    manager->NotifyListeners (Mouse ("/dev/hidraw8"));
    EXPECT_EQ (manager->GetMouseCount(), 3u);

    // Paths match without regard to case, and one removal drops both hidraw7 entries, leaving 3 −
    // 2 = 1.
    manager->RemoveMouse (Mouse ("/DEV/HIDRAW7"));
    ASSERT_EQ (manager->GetMouseCount(), 1u) << "one removal takes every match";
    EXPECT_EQ (manager->GetMouseInfo (0).devicePath, "/dev/hidraw8");
    // A path that matches nothing leaves the list as it is, but the removal listeners are still
    // told.
    manager->RemoveMouse (Mouse ("/dev/none"));
    EXPECT_EQ (manager->GetMouseCount(), 1u);

    // Listeners get the record as it was passed, upper-case path included, in call order.
    const std::vector<std::pair<char, juce::String>> expected{{'a', "/dev/hidraw7"}, {'a', "/dev/hidraw8"},
                                                              {'a', "/dev/hidraw7"}, {'n', "/dev/hidraw8"},
                                                              {'r', "/DEV/HIDRAW7"}, {'r', "/dev/none"}};
    EXPECT_EQ (seen, expected);

    EXPECT_TRUE (manager->RemoveArrivalListener (arrival));
    EXPECT_FALSE (manager->RemoveArrivalListener (arrival));
    // Each listener kind has its own key map, so a removal key is unknown to the arrival map.
    EXPECT_FALSE (manager->RemoveArrivalListener (removal)) << "keys belong to one map";
    EXPECT_TRUE (manager->RemoveRemovalListener (removal));
    EXPECT_TRUE (manager->RemoveNotificationListener (notice));
}

TEST_F (ManagerTest, LibraryRecordsAreCopiedWhole)
{
    manager = SarvikMouseManager::GetInstance();
    SarvikMouseInfo got;
    manager->AddNotificationListener ([&] (auto& m) { got = m; });

    auto record = DeviceRecord (juce::String::fromUTF8 ("/dev/hidraw9-é"));
    SarvikMouseManager::OnDeviceNotification (&record);
    // Overwriting the record after the call proves that the listener got a copy and holds no
    // pointer into it.
    std::memset (&record, 0xAB, sizeof (record)); // the library's copy is gone after the call

    EXPECT_EQ (got.devicePath, juce::String::fromUTF8 ("/dev/hidraw9-é"));
    EXPECT_EQ (got.productId, 0x0A02);
    EXPECT_EQ (got.connectionType, 1);
    EXPECT_EQ (got.lightingNotice, 1);
    EXPECT_EQ (got.buttonIndex, 6);
    // A notification reaches listeners without adding the mouse to the list.
    EXPECT_EQ (manager->GetMouseCount(), 0u);

    auto arrival = DeviceRecord ("/dev/hidraw9");
    SarvikMouseManager::OnDeviceArrived (&arrival);
    EXPECT_EQ (manager->GetMouseCount(), 1u);
    SarvikMouseManager::OnDeviceRemoved (&arrival);
    EXPECT_EQ (manager->GetMouseCount(), 0u);
}

// Up to 6 attempts with one sleep after each failed one for the two reads; every other wrapper
// makes one attempt.
TEST_F (ManagerTest, RetryContract)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState (
        [] (SimState& s)
        {
            // One stored macro event, so a successful GetMacroData returns exactly one entry.
            s.macros[0].count = 1;
            const uint8_t event[6] = {1, 0, 4, 0, 0, 0};
            std::copy (event, event + 6, s.macros[0].events.begin());
        });

    // Worked cases: 0 failures succeeds at once; 1 gives 2 attempts and 1 sleep; 5 gives 6
    // attempts and 5 sleeps and still succeeds; 6 and 9 both stop at min(failures+1, 6) = 6
    // attempts with 6 sleeps and fail.
    for (int failures : {0, 1, 5, 6, 9})
    {
        SCOPED_TRACE ("failures " + std::to_string (failures));
        const int expectedAttempts = std::min (failures + 1, 6);
        const bool expectSuccess = failures < 6;

        // The first failure is armed now, and each sleep arms the next one while any remain.
        // `left` is copied into the sleep hook, so each run counts down from `failures` again.
        auto script = [&]
        {
            int left = failures;
            if (left > 0)
                mouse->FailNext (5);
            onSleep = [mouse, left]() mutable
            {
                // With 9 failures, the sixth sleep brings `left` to 3 and still arms a failure
                // that no read uses; the call at the end of the loop spends it.
                if (--left > 0)
                    mouse->FailNext (5);
            };
        };

        script();
        mouse->ClearWritten();
        sleeps = 0;
        const auto info = SarvikMouseManager::GetButtonInfo (device.devicePath);
        EXPECT_EQ (info[0] == 1, expectSuccess);
        // Each attempt writes one read command, so this counts attempts; the sleep count then
        // tells whether the loop stopped on success or after the sixth failure.
        EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x02), expectedAttempts);
        EXPECT_EQ (sleeps.load(), expectSuccess ? failures : 6);

        script();
        mouse->ClearWritten();
        sleeps = 0;
        zov::MacroKeyData events;
        EXPECT_EQ (SarvikMouseManager::GetMacroData (device.devicePath, 1, events), expectSuccess);
        EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x20), expectedAttempts);
        EXPECT_EQ (sleeps.load(), expectSuccess ? failures : 6);
        EXPECT_EQ (events.size(), expectSuccess ? 1u : 0u);

        // A leftover failure from the scripts is used up here.
        onSleep = nullptr;
        SarvikMouseManager::GetButtonsRedefinedKeyInfo (device.devicePath);
    }

    // With the hook cleared, every other wrapper gets one armed failure and must report it without
    // a retry.
    onSleep = nullptr;
    sleeps = 0;
    mouse->ClearWritten();
    mouse->FailNext (5);
    EXPECT_FALSE (SarvikMouseManager::SetButtonFunction (device.devicePath, 0, 1, 0));
    mouse->FailNext (5);
    EXPECT_EQ (SarvikMouseManager::GetButtonsRedefinedKeyInfo (device.devicePath)[0], 0);
    mouse->FailNext (5);
    EXPECT_FALSE (SarvikMouseManager::StoreLighting (device.devicePath, device.productId));
    mouse->FailNext (5);
    EXPECT_FALSE (SarvikMouseManager::SetMacroData (device.devicePath, 2, {{1, 0, 0x41, 0, 0, 0}}));
    EXPECT_EQ (sleeps.load(), 0);
    // Four wrappers and four reports: one attempt each, and no sleeps.
    EXPECT_EQ (mouse->WrittenReports().size(), 4u);
}

TEST_F (ManagerTest, ButtonInfoIsDeinterleaved)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState (
        [] (SimState& s)
        {
            for (int b = 0; b < 7; ++b)
            {
                s.buttons[(size_t) b].function = (uint8_t) (b + 1);
                s.buttons[(size_t) b].key = (uint8_t) (10 + b);
                s.buttons[(size_t) b].redefined[0] = (uint8_t) (20 + b);
                s.buttons[(size_t) b].redefined[1] = (uint8_t) (30 + b);
                s.buttons[(size_t) b].redefined[2] = (uint8_t) (40 + b);
            }
            s.buttons[6].function = 0x42; // DPI up, read back as 16
            s.buttons[5].key = 225;       // left shift, read back as 202
        });

    // The mouse keeps each button's function and key together; the result puts a leading 1 first,
    // then all seven functions, then all seven keys.
    const auto info = SarvikMouseManager::GetButtonInfo (device.devicePath);
    const std::array<uint8_t, 15> expected{1, 1, 2, 3, 4, 5, 6, 16, 10, 11, 12, 13, 14, 202, 16};
    EXPECT_EQ (info, expected);

    // The redefined bytes come back in three runs of seven after a leading 1: redefined[0] of
    // buttons 0 to 6 at indices 1 to 7, redefined[1] at 8 to 14, and redefined[2] at 15 to 21
    // (button 6 gives 40 + 6 = 46).
    const auto redefined = SarvikMouseManager::GetButtonsRedefinedKeyInfo (device.devicePath);
    EXPECT_EQ (redefined[0], 1);
    EXPECT_EQ (redefined[1], 20);
    EXPECT_EQ (redefined[7], 26);
    EXPECT_EQ (redefined[8], 30);
    EXPECT_EQ (redefined[15], 40);
    EXPECT_EQ (redefined[21], 46);
}

// The key bytes travel as HID usages and come back as virtual keys.
TEST_F (ManagerTest, MacroDataConversionBothWays)
{
    auto mouse = StartWith (SimKind::Cable);
    const zov::MacroKeyData written{
        {1, 0x05, 0x41, 0xA5, 0x10, 0x27}, // A and right alt: usages 4 and 230; the wait stays
        {1, 0x00, 0x70, 0x00, 0x32, 0x00}, // F1
        {2, 0xE2, 0x00, 0x07, 0x09, 0x09}, // media: bytes 1 to 3 kept
        {3, 1, 2, 3, 4, 5},                // unknown type: dropped
        {1, 0x00, 0xA6, 0x00, 0x00, 0x00}, // a key without a usage goes out as 0
        {0, 0x0F, 0x02, 0x03, 0x04, 0x05}, // mouse button: only byte 1 kept
    };
    // Macro number 4 lands in stored slot 3, so slots are numbered from one. Six entries are sent;
    // the unknown type is dropped, which leaves a count of 5.
    ASSERT_TRUE (SarvikMouseManager::SetMacroData (device.devicePath, 4, written));

    const auto stored = mouse->State().macros[3];
    ASSERT_EQ (stored.count, 5);
    // Six bytes per entry. Virtual keys become usages (0x41 to 4, 0xA5 to 230, 0x70 to 58). The
    // media entry keeps bytes 1 to 3, and the mouse-button entry keeps only byte 1.
    const uint8_t expectedBytes[] = {1, 0x05, 4, 230, 0x10, 0x27, 1, 0, 58, 0, 0x32, 0, 2, 0xE2, 0,
                                     7, 0,    0, 1,   0,    0,    0, 0, 0,  0, 0x0F, 0, 0, 0,    0};
    EXPECT_TRUE (std::equal (std::begin (expectedBytes), std::end (expectedBytes), stored.events.begin()));

    zov::MacroKeyData read{{9, 9, 9, 9, 9, 9}};
    // Reading maps usages back to virtual keys, so 4, 230 and 58 return as 0x41, 0xA5 and 0x70;
    // the zeroed media bytes stay zero.
    ASSERT_TRUE (SarvikMouseManager::GetMacroData (device.devicePath, 4, read));
    const zov::MacroKeyData expectedRead{
        {9, 9, 9, 9, 9, 9}, // appended to what the list held
        {1, 0x05, 0x41, 0xA5, 0x10, 0x27},
        {1, 0x00, 0x70, 0x00, 0x32, 0x00},
        {2, 0xE2, 0x00, 0x07, 0x00, 0x00},
        {1, 0x00, 0x00, 0x00, 0x00, 0x00},
        // the mouse ends a list at a type-0 entry
    };
    EXPECT_EQ (read, expectedRead);

    mouse->ClearWritten();
    // When every entry is dropped, or the list is empty, the call fails before anything is
    // written.
    EXPECT_FALSE (SarvikMouseManager::SetMacroData (device.devicePath, 4, {{3, 1, 1, 1, 1, 1}}));
    EXPECT_FALSE (SarvikMouseManager::SetMacroData (device.devicePath, 4, {}));
    EXPECT_TRUE (mouse->WrittenReports().empty()) << "nothing to send, nothing sent";
}

TEST_F (ManagerTest, ButtonAndStoreWrappersSendTheirArguments)
{
    auto mouse = StartWith (SimKind::Cable);
    const auto& path = device.devicePath;
    const uint16_t pid = device.productId;

    // For StoreButton, the flag decides whether the button index also fills the byte before the
    // last one; otherwise that byte is 0.
    const struct
    {
        std::function<bool()> call;
        Bytes payload; // offsets 5 to 11 of the store command
    } stores[] = {
        {[&] { return SarvikMouseManager::StoreProfile (path, pid); }, {0x01, 0x0A, 1, 0, 0, 0, 0}},
        {[&] { return SarvikMouseManager::StoreLighting (path, pid); }, {0x01, 0x0A, 0, 1, 0, 0, 0}},
        {[&] { return SarvikMouseManager::StoreButton (path, pid, 3, true); }, {0x01, 0x0A, 0, 0, 1, 3, 3}},
        {[&] { return SarvikMouseManager::StoreButton (path, pid, 3, false); }, {0x01, 0x0A, 0, 0, 1, 0, 3}},
        {[&] { return SarvikMouseManager::StoreButtons (path, pid); }, {0x01, 0x0A, 0, 0, 1, 0, 0}},
    };
    for (const auto& s : stores)
    {
        ASSERT_TRUE (s.call());
        const auto report = LastCommand (*mouse, 0x40, 0x60);
        ASSERT_GE (report.size(), 12u);
        EXPECT_EQ (Bytes (report.begin() + 5, report.begin() + 12), s.payload);
    }

    // In the button command the first payload byte is the button index plus one, e.g. button 5
    // gives 6.
    const struct
    {
        std::function<bool()> call;
        Bytes payload; // offsets 5 to 11 of the button command
    } buttons[] = {
        {[&] { return SarvikMouseManager::SetButtonFunction (path, 1, 3, 2); }, {2, 3, 0, 2, 0, 0, 0}},
        {[&] { return SarvikMouseManager::SetButtonMouseFunction (path, 0, 4); }, {1, 0x40, 0, 0, 0, 4, 0}},
        {[&] { return SarvikMouseManager::SetButtonMouseFunction (path, 5, 6); }, {6, 0x42, 0, 0, 0, 6, 0}},
        {[&] { return SarvikMouseManager::SetButtonMouseFunction (path, 6, 7); }, {7, 0x43, 0, 0, 0, 7, 0}},
        {[&] { return SarvikMouseManager::ResetButton (path, 4); }, {5, 0xFF, 0, 0, 0, 0, 0}},
    };
    for (const auto& b : buttons)
    {
        ASSERT_TRUE (b.call());
        const auto report = LastCommand (*mouse, 0x40, 0x1A);
        ASSERT_GE (report.size(), 12u);
        EXPECT_EQ (Bytes (report.begin() + 5, report.begin() + 12), b.payload);
    }
}

TEST_F (ManagerTest, ModifierBits)
{
    // Modifier usages 224 to 231 map to bits 0 to 7, e.g. 226 gives 1 << 2 = 4.
    for (int u = 224; u <= 231; ++u)
        EXPECT_EQ (SarvikMouseManager::HidModifierUsageToBit (u), std::optional<uint8_t> ((uint8_t) (1 << (u - 224))));
    // Usages outside that range, such as the A key's 4, have no modifier bit.
    EXPECT_FALSE (SarvikMouseManager::HidModifierUsageToBit (223).has_value());
    EXPECT_FALSE (SarvikMouseManager::HidModifierUsageToBit (4).has_value());
}

// Events from several threads while listeners come and go, some removing themselves and some
// asking the manager for its list: each mouse's events arrive in the order they were raised.
TEST_F (ManagerTest, EventsFromSeveralThreadsReachListenersInOrder)
{
    manager = SarvikMouseManager::GetInstance();
    std::mutex seenMutex;
    std::map<juce::String, std::string> seen;
    auto record = [&] (char kind, const SarvikMouseInfo& m)
    {
        // Calling the manager from inside a listener must not deadlock with the dispatch that
        // called it.
        manager->GetMouseCount(); // listeners may use the manager
        std::lock_guard<std::mutex> lock (seenMutex);
        seen[m.devicePath] += kind;
    };
    manager->AddArrivalListener ([&] (auto& m) { record ('a', m); });
    manager->AddNotificationListener ([&] (auto& m) { record ('n', m); });
    manager->AddRemovalListener ([&] (auto& m) { record ('r', m); });

    std::atomic<bool> stop{false};
    std::thread churn (
        [&]
        {
            while (!stop)
            {
                // The key is set under the lock, before the listener can read it.
                auto self = std::make_shared<std::pair<std::mutex, juce::String>>();
                {
                    std::lock_guard<std::mutex> lock (self->first);
                    // The listener can run on another thread before Add returns its key. Holding
                    // the pair's mutex across the Add makes such a call wait until the key is
                    // stored.
                    self->second = manager->AddNotificationListener (
                        [this, self] (auto&)
                        {
                            juce::String key;
                            {
                                std::lock_guard<std::mutex> inner (self->first);
                                key = self->second;
                            }
                            // Not under the lock: removal waits for calls on other threads.
                            manager->RemoveNotificationListener (key);
                        });
                }
                // Adding and removing an empty arrival listener keeps the arrival map changing
                // while arrivals are dispatched.
                const auto key = manager->AddArrivalListener ([] (auto&) {});
                manager->RemoveArrivalListener (key);
                std::this_thread::yield();
            }
        });

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (
            [&, t]
            {
                for (int round = 0; round < 50; ++round)
                {
                    // 4 threads × 50 rounds give 200 unique paths. Each path raises arrival, two
                    // notifications and removal from one thread, so its expected sequence is
                    // "annr".
                    auto r = DeviceRecord ("/dev/t" + juce::String (t) + "-" + juce::String (round));
                    SarvikMouseManager::OnDeviceArrived (&r);
                    SarvikMouseManager::OnDeviceNotification (&r);
                    SarvikMouseManager::OnDeviceNotification (&r);
                    SarvikMouseManager::OnDeviceRemoved (&r);
                }
            });
    for (auto& th : threads)
        th.join();
    stop = true;
    churn.join();

    EXPECT_EQ (manager->GetMouseCount(), 0u);
    // On failure, the message lists every path whose sequence is not "annr".
    ASSERT_EQ (seen.size(), 200u) << [&]
    {
        juce::String all;
        for (auto& [p, e] : seen)
            if (e != "annr")
                all << p << "=" << e << " ";
        return all.toStdString();
    }();
    for (const auto& [path, events] : seen)
        EXPECT_EQ (events, "annr") << path;
}

// Removing a listener waits for its call on another thread, so the object it points to can go
// right after; a listener that removes itself during its call is not called again.
TEST_F (ManagerTest, NothingRunsOnARemovedListener)
{
    manager = SarvikMouseManager::GetInstance();
    struct Page
    {
        std::atomic<int> calls{0};
        // The data is read on every call, so a call that runs after the page is freed touches
        // freed memory.
        std::vector<int> data = std::vector<int> (16, 1);
    };

    std::atomic<bool> stop{false};
    std::thread notifier (
        [&]
        {
            auto r = DeviceRecord ("/dev/hidraw5");
            while (!stop)
                SarvikMouseManager::OnDeviceNotification (&r);
        });

    for (int i = 0; i < 200; ++i)
    {
        auto page = std::make_unique<Page>();
        Page* raw = page.get();
        const auto key = manager->AddNotificationListener (
            [raw] (auto&)
            {
                ++raw->calls;
                int sum = 0;
                for (int v : raw->data) // touches the page: use after free shows under the sanitizers
                    sum += v;
                EXPECT_EQ (sum, 16);
            });
        // Waiting for a first call makes the removal overlap a steady stream of notifications from
        // the other thread.
        while (raw->calls == 0)
            std::this_thread::yield();
        // Removal returns only after any call already running has finished, so the page can be
        // freed on the next line.
        EXPECT_TRUE (manager->RemoveNotificationListener (key));
        page.reset();
    }

    stop = true;
    notifier.join();

    int selfCalls = 0;
    juce::String selfKey;
    // The key is stored before any notification is raised, since both notifications come later
    // from this thread and the notifier has stopped.
    selfKey = manager->AddNotificationListener (
        [&] (auto&)
        {
            ++selfCalls;
            EXPECT_TRUE (manager->RemoveNotificationListener (selfKey));
        });
    auto r = DeviceRecord ("/dev/hidraw6");
    SarvikMouseManager::OnDeviceNotification (&r);
    SarvikMouseManager::OnDeviceNotification (&r);
    // The listener removes itself during the first call, so the second notification finds no
    // listener.
    EXPECT_EQ (selfCalls, 1);
}

// A receiver's arrival asks it for its mouse, and a removal waits for the interface's reader:
// both happen on the manager's own thread, so a receiver whose mouse does not answer holds that
// thread and never the message thread; arrivals and removals come without a message loop.
TEST_F (ManagerTest, ArrivalsAndRemovalsAreHandledOffTheMessageThread)
{
    manager = SarvikMouseManager::GetInstance(); // before the message thread: its start waits on the mice
    // The toolkit makes this thread the message thread, yet the test never runs its loop; arrivals
    // and removals must still arrive.
    juce::ScopedJuceInitialiser_GUI toolkit;
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
    std::mutex seenMutex;
    std::condition_variable seenChanged;
    std::vector<std::string> seen; // "a"/"r", and "!" for a call on the message thread
    auto record = [&] (const char* kind)
    {
        std::lock_guard<std::mutex> lock (seenMutex);
        seen.push_back (juce::MessageManager::existsAndIsCurrentThread() ? "!" : kind);
        seenChanged.notify_all();
    };
    manager->AddArrivalListener ([&] (auto&) { record ("a"); });
    manager->AddRemovalListener ([&] (auto&) { record ("r"); });
    // Waits on this thread without running its message loop.
    auto waitForSeen = [&] (size_t count)
    {
        std::unique_lock<std::mutex> lock (seenMutex);
        return seenChanged.wait_for (lock, std::chrono::seconds (10), [&] { return seen.size() >= count; });
    };

    auto receiver = SimMouse::Create (SimKind::Receiver, PathOf (SimKind::Receiver));
    {
        // While the mouse is held, the arrival must wait; once the scope ends the mouse answers
        // and the arrival listener runs.
        HeldMouse held (*receiver);
        bus->Plug (receiver);
        ASSERT_TRUE (held.WaitForACommand()) << "the arrival did not ask the receiver for its mouse";
        EXPECT_TRUE (MessageThreadAnswersWithin (100)) << "the arrival's read holds the message thread";
        std::lock_guard<std::mutex> lock (seenMutex);
        EXPECT_TRUE (seen.empty()) << "a receiver counts only once its mouse answered";
    }
    ASSERT_TRUE (waitForSeen (1));
    EXPECT_EQ (manager->GetMouseCount(), 1u);

    // The removal is reported from the manager's thread too; a call on the message thread would
    // have pushed "!" instead of "r".
    bus->Unplug (PathOf (SimKind::Receiver));
    ASSERT_TRUE (waitForSeen (2));
    EXPECT_EQ (manager->GetMouseCount(), 0u);
    std::lock_guard<std::mutex> lock (seenMutex);
    EXPECT_EQ (seen, (std::vector<std::string>{"a", "r"}));
}

// How the programs start and end the manager: on the device worker. A receiver whose mouse does
// not answer at the start holds the worker, never the message thread; the owner's listeners come
// once the start has ended (the mouse it listed reaches `started`, not the arrival listener), an
// owner that goes first hears nothing, and the manager ends there as the worker's last job.
TEST_F (ManagerTest, TheProgramsStartAndEndTheManagerOnTheDeviceWorker)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    zov::MouseWork work;
    auto receiver = SimMouse::Create (SimKind::Receiver, PathOf (SimKind::Receiver));
    bus->Plug (receiver);
    HeldMouse held (*receiver);

    std::atomic<int> listedAtStart{-1}, arrivals{0}, goneOwnerCalls{0};
    // The four Listeners entries are the arrival callback, two empty callbacks and the one called
    // once the start has ended. This owner is destroyed while the start is held, so neither of its
    // callbacks may run.
    auto gone = std::make_unique<zov::MouseSubscription> (
        zov::MouseSubscription::Listeners{
            [&] (auto&) { ++goneOwnerCalls; }, {}, {}, [&] (SarvikMouseManager&) { ++goneOwnerCalls; }},
        work);
    // The last callback records how many mice the start listed, and the first counts arrivals
    // heard after it.
    zov::MouseSubscription owner (zov::MouseSubscription::Listeners{[&] (auto&) { ++arrivals; },
                                                                    {},
                                                                    {},
                                                                    [&] (SarvikMouseManager& m)
                                                                    { listedAtStart = (int) m.GetMouseCount(); }},
                                  work);
    ASSERT_TRUE (held.WaitForACommand()) << "the start asks the receiver for its mouse";
    EXPECT_TRUE (MessageThreadAnswersWithin (100)) << "the start holds the message thread";
    // The owner goes while the worker is still blocked in the start.
    gone.reset();
    held.Release();

    // The test runs the message loop while it waits for the start to be reported.
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return listedAtStart >= 0; }, 10000));
    // The receiver listed at the start counts here and not as an arrival, so the cable below must
    // bring arrivals to exactly 1.
    EXPECT_EQ (listedAtStart, 1);
    bus->Plug (SimKind::Cable, PathOf (SimKind::Cable));
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return arrivals == 1; }, 10000)) << "a later arrival is heard";
    EXPECT_EQ (goneOwnerCalls, 0);

    // The manager is ended on the worker. Afterwards no instance exists and the worker refuses new
    // jobs.
    EXPECT_TRUE (SarvikMouseManager::EndWithWorker (work, 1000, 1000));
    EXPECT_EQ (SarvikMouseManager::GetInstanceWithoutCreating(), nullptr);
    EXPECT_FALSE (work.Post ([] {})) << "the worker has stopped";
}
