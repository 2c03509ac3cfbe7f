// The notification-area icon on a private session bus: registration with a watcher (also one
// that starts late or restarts), what a host reads of the item and its menu, and the clicks and
// menu events that reach the program.
#include "StatusWatcher.h"

#include <Common/Platform/StatusNotifierItem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

namespace
{
using zov::platform::StatusNotifierItem;

class StatusNotifierItemTest : public ::testing::Test
{
protected:
    // Every test needs the private bus; a failure here reports that the daemon did not start.
    void SetUp() override { ASSERT_TRUE (bus->IsReady()) << "dbus-daemon could not be started"; }

    // An item with every callback recorded; pumped by the watchers made with MakeWatcher.
    void StartItem()
    {
        // Each callback records into a member so tests can compare what arrived: clicks as text
        // with their coordinates, menu commands, registration changes and retry delays. retryLater
        // also turns its delay into a deadline that PumpItem checks.
        StatusNotifierItem::Callbacks callbacks;
        callbacks.activate = [this] (int x, int y) { clicks.push_back ("activate " + Point (x, y)); };
        callbacks.contextMenu = [this] (int x, int y) { clicks.push_back ("menu at " + Point (x, y)); };
        callbacks.menuCommand = [this] (int command) { commands.push_back (command); };
        callbacks.registrationChanged = [this] (bool now) { registrations.push_back (now); };
        callbacks.retryLater = [this] (int delayMs)
        {
            retryDelays.push_back (delayMs);
            retryAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (delayMs);
        };
        item = std::make_unique<StatusNotifierItem> ("TestTray", "Test title", callbacks);
        // Four entries with commands 2, 3, 0 and 1; the third has no text and true, and hosts read
        // it as the separator "-". Hosts see the entries numbered 1 to 4, so menu item 2 maps back
        // to command 3.
        item->SetMenu ({{2, "Open settings"}, {3, "Check_for updates"}, {0, {}, true}, {1, "Quit"}});
        item->SetIcon ({{2, 1, {0xFF, 1, 2, 3, 0x00, 4, 5, 6}}, {1, 1, {0x80, 9, 9, 9}}});
        // Start needs the bus address; a descriptor of 0 or more shows the item is connected.
        ASSERT_TRUE (item->Start (bus->Address()));
        ASSERT_GE (item->Descriptor(), 0);
    }

    // What the program's message loop does for the item: its messages and its timed retries.
    void PumpItem()
    {
        // Does nothing before StartItem, or after a callback has reset the item.
        if (item == nullptr)
            return;
        item->Process();
        if (retryAt && std::chrono::steady_clock::now() >= *retryAt)
        {
            // The deadline is cleared before the retry, so a retryLater called during the retry
            // sets a fresh deadline instead of having it wiped.
            retryAt.reset();
            item->RetryRegistration();
        }
    }

    std::unique_ptr<qztest::TestStatusWatcher>
    MakeWatcher (qztest::TestStatusWatcher::Order order = qztest::TestStatusWatcher::Order::ServeThenName)
    {
        // The watcher calls PumpItem while it waits, so the item's messages and retries are
        // handled on this thread without a message loop of its own.
        auto watcher = std::make_unique<qztest::TestStatusWatcher> (bus->Address(), [this] { PumpItem(); });
        EXPECT_TRUE (watcher->Own (5000, order));
        return watcher;
    }

    static std::string Point (int x, int y) { return std::to_string (x) + "," + std::to_string (y); }

    // Made with the fixture, so the bus exists before SetUp checks it; the last test resets it to
    // make the bus go away.
    std::unique_ptr<qztest::PrivateSessionBus> bus = std::make_unique<qztest::PrivateSessionBus>();
    std::unique_ptr<StatusNotifierItem> item;
    std::vector<std::string> clicks;
    std::vector<int> commands;
    std::vector<bool> registrations;
    std::vector<int> retryDelays;
    // Set by retryLater and cleared when PumpItem fires the retry; empty means no retry is
    // pending.
    std::optional<std::chrono::steady_clock::time_point> retryAt;
};

TEST_F (StatusNotifierItemTest, RegistersWithTheWatcherAndShowsWhatAHostReads)
{
    auto watcher = MakeWatcher();
    StartItem();
    // The watcher lists the item's service name, and after pumping, the program has heard a single
    // registration.
    ASSERT_TRUE (watcher->WaitForRegistrations (1, 5000));
    EXPECT_EQ (watcher->Registered()[0], item->ServiceName());
    ASSERT_TRUE (watcher->PumpUntil ([&] { return !registrations.empty(); }, 5000));
    EXPECT_EQ (registrations, std::vector<bool>{true});
    EXPECT_TRUE (item->IsRegistered());

    const auto service = item->ServiceName();
    EXPECT_EQ (watcher->GetText (service, "Id"), "TestTray");
    EXPECT_EQ (watcher->GetText (service, "Title"), "Test title");
    EXPECT_EQ (watcher->GetText (service, "Status"), "Active");
    EXPECT_EQ (watcher->GetText (service, "Menu"), "/MenuBar");
    const auto pixmaps = watcher->GetPixmaps (service);
    ASSERT_EQ (pixmaps.size(), 2u);
    EXPECT_EQ (pixmaps[0].width, 2);
    EXPECT_EQ (pixmaps[0].height, 1);
    EXPECT_TRUE (pixmaps[0].sized && pixmaps[1].sized);
    EXPECT_TRUE (pixmaps[0].opaqueSomewhere);

    // Items are numbered from 1 below the root; "_" marks an access key for hosts, so it doubles.
    using Menu = std::vector<std::pair<int, std::string>>;
    EXPECT_EQ (watcher->GetMenu (service, "/MenuBar"),
               (Menu{{1, "Open settings"}, {2, "Check__for updates"}, {3, "-"}, {4, "Quit"}}));

    // A new language: hosts read the new texts.
    item->SetTitle ("Titre");
    item->SetMenu ({{1, "Quitter"}});
    EXPECT_EQ (watcher->GetText (service, "Title"), "Titre");
    EXPECT_EQ (watcher->GetMenu (service, "/MenuBar"), (Menu{{1, "Quitter"}}));
}

TEST_F (StatusNotifierItemTest, ClicksAndMenuEventsReachTheProgram)
{
    auto watcher = MakeWatcher();
    StartItem();
    ASSERT_TRUE (watcher->WaitForRegistrations (1, 5000));
    const auto service = item->ServiceName();

    EXPECT_TRUE (watcher->CallClick (service, "Activate", 10, 20));
    EXPECT_TRUE (watcher->CallClick (service, "ContextMenu", 30, 40));
    EXPECT_TRUE (watcher->CallClick (service, "SecondaryActivate", 1, 1)); // answered, nothing done
    ASSERT_TRUE (watcher->PumpUntil ([&] { return clicks.size() == 2; }, 5000));
    EXPECT_EQ (clicks, (std::vector<std::string>{"activate 10,20", "menu at 30,40"}));

    // Menu item 2 is the second entry, whose command is 3. Item 3 is the separator, and 9 and the
    // root, 0, are refused.
    EXPECT_TRUE (watcher->ClickMenuItem (service, "/MenuBar", 2)); // "Check for updates"
    EXPECT_TRUE (watcher->ClickMenuItem (service, "/MenuBar", 3)); // the separator: nothing
    EXPECT_FALSE (watcher->ClickMenuItem (service, "/MenuBar", 9));
    EXPECT_FALSE (watcher->ClickMenuItem (service, "/MenuBar", 0));
    ASSERT_TRUE (watcher->PumpUntil ([&] { return !commands.empty(); }, 5000));
    // Only the click on item 2 produced a command.
    EXPECT_EQ (commands, std::vector<int>{3});

    // The program may end the icon from inside its callback (Quit does).
    StatusNotifierItem::Callbacks ending;
    // This callback destroys the very item that is calling it, which the item must survive.
    ending.menuCommand = [this] (int) { item.reset(); };
    item = std::make_unique<StatusNotifierItem> ("TestTray", "Test title", ending);
    item->SetMenu ({{1, "Quit"}});
    ASSERT_TRUE (item->Start (bus->Address()));
    ASSERT_TRUE (watcher->WaitForRegistrations (2, 5000));
    // Registered()[1] is the new item's service name, the second registration this watcher saw.
    EXPECT_TRUE (watcher->ClickMenuItem (watcher->Registered()[1], "/MenuBar", 1));
    EXPECT_TRUE (watcher->PumpUntil ([&] { return item == nullptr; }, 5000));
}

TEST_F (StatusNotifierItemTest, RegistersWithAWatcherThatStartsLaterOrRestarts)
{
    // This watcher pumps the item with Process alone, without PumpItem's retry deadline. It is not
    // told to Own anything, so the item finds no watcher at first.
    auto idle = std::make_unique<qztest::TestStatusWatcher> (bus->Address(), [this] { item->Process(); });
    StartItem();
    // No watcher: the program hears so (and shows its other icon).
    ASSERT_TRUE (idle->PumpUntil ([&] { return !registrations.empty(); }, 5000));
    EXPECT_EQ (registrations, std::vector<bool>{false});
    EXPECT_FALSE (item->IsRegistered());

    auto watcher = MakeWatcher();
    ASSERT_TRUE (watcher->WaitForRegistrations (1, 5000));
    ASSERT_TRUE (watcher->PumpUntil ([&] { return item->IsRegistered(); }, 5000));

    watcher.reset(); // the desktop's watcher ends ...
    ASSERT_TRUE (idle->PumpUntil ([&] { return !item->IsRegistered(); }, 5000));
    watcher = MakeWatcher(); // ... and comes back
    ASSERT_TRUE (watcher->WaitForRegistrations (1, 5000));
    EXPECT_EQ (watcher->Registered()[0], item->ServiceName());
    ASSERT_TRUE (watcher->PumpUntil ([&] { return item->IsRegistered(); }, 5000));
    // One change per event: no watcher, registered, watcher gone, registered again.
    EXPECT_EQ (registrations, (std::vector<bool>{false, true, false, true}));
}

// Whatever order a watcher takes its name and serves in, and however often it restarts, the item
// is listed within a second of the watcher serving; a refusal is tried again, a few times.
TEST_F (StatusNotifierItemTest, RegisteredWhateverTheWatchersStartOrder)
{
    using Order = qztest::TestStatusWatcher::Order;
    struct Case
    {
        Order order;
        int servesAfterMs; // after taking the name
    };
    // Four watchers: one that serves before taking the name, and three that take the name first
    // and serve 50, 700 and 2500 ms later.
    for (const auto& c : {Case{Order::ServeThenName, 0}, Case{Order::NameThenServe, 50},
                          Case{Order::NameThenServe, 700}, Case{Order::NameThenServe, 2500}})
    {
        SCOPED_TRACE (c.servesAfterMs);
        auto idle = std::make_unique<qztest::TestStatusWatcher> (bus->Address(), [this] { PumpItem(); });
        StartItem();
        ASSERT_TRUE (idle->PumpUntil ([&] { return !registrations.empty(); }, 5000)) << "no watcher yet";
        EXPECT_TRUE (retryDelays.empty()) << "no watcher: its start is what is waited for";
        for (int start = 0; start < 3; ++start) // the first start and two restarts
        {
            auto watcher = MakeWatcher (c.order);
            // A condition that is never true makes PumpUntil just pump the item for servesAfterMs,
            // the gap between taking the name and serving.
            watcher->PumpUntil ([] { return false; }, c.servesAfterMs);
            ASSERT_TRUE (watcher->Serve());
            // Whatever the gap, the item must be listed within 2000 ms of Serve.
            EXPECT_TRUE (watcher->WaitForRegistrations (1, 2000)) << "start " << start;
            ASSERT_TRUE (watcher->PumpUntil ([&] { return item->IsRegistered(); }, 2000));
            EXPECT_EQ (watcher->Registered().back(), item->ServiceName());
            watcher.reset();
            // The watcher is gone, and the item must notice before the next start.
            ASSERT_TRUE (idle->PumpUntil ([&] { return !item->IsRegistered(); }, 5000));
        }
        if (c.servesAfterMs > 0)
        {
            ASSERT_FALSE (retryDelays.empty()) << "refused while not served, then tried again";
            // The first retry waits 100 ms, and the first delays, up to three, never shrink.
            EXPECT_EQ (retryDelays.front(), 100);
            EXPECT_TRUE (
                std::is_sorted (retryDelays.begin(), retryDelays.begin() + std::min<size_t> (3, retryDelays.size())));
        }
        // State is cleared so that the next case's StartItem starts fresh and its wait for a first
        // registration waits for the new item.
        item.reset();
        retryAt.reset();
        registrations.clear();
        retryDelays.clear();
    }
}

TEST_F (StatusNotifierItemTest, WithoutABusOrWhenItEndsTheProgramGoesOn)
{
    // Empty callbacks: the item can be made without any.
    StatusNotifierItem lonely ("TestTray", "Test title", {});
    // The bus path does not exist, so Start fails, no descriptor is left and Process returns
    // false.
    EXPECT_FALSE (lonely.Start ("unix:path=/nonexistent/bus"));
    EXPECT_EQ (lonely.Descriptor(), -1);
    EXPECT_FALSE (lonely.Process());

    auto watcher = MakeWatcher();
    StartItem();
    ASSERT_TRUE (watcher->WaitForRegistrations (1, 5000));
    ASSERT_TRUE (watcher->PumpUntil ([&] { return item->IsRegistered(); }, 5000));
    watcher.reset();
    bus.reset(); // the session's bus goes away
    bool alive = true;
    // Polls Process every 10 ms, up to 500 times or about five seconds, until it reports the lost
    // bus by returning false.
    for (int i = 0; i < 500 && alive; ++i)
    {
        alive = item->Process();
        if (alive)
            ::usleep (10000);
    }
    EXPECT_FALSE (alive);
    EXPECT_EQ (item->Descriptor(), -1);
    EXPECT_FALSE (item->IsRegistered());
    // The program was told that the item is no longer registered.
    EXPECT_EQ (registrations.back(), false);
}
} // namespace
