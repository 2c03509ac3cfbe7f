#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace qztest
{
// A session bus of the test's own (dbus-daemon), so no desktop's watcher or host is reached.
class PrivateSessionBus
{
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus (const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator= (const PrivateSessionBus&) = delete;

    bool IsReady() const { return !address.empty(); }
    const std::string& Address() const { return address; }

private:
    TempDir temp;
    ChildProcess daemon;
    std::string address;
};

// The desktop's side of notification-area icons, as small as a test needs: it owns the watcher's
// name, records every item registered with it, and reads and calls those items as a host would.
// It runs on the test's thread; every wait also runs `pump` (the item under test, when it lives
// in the test's process) and ends at its deadline.
class TestStatusWatcher
{
public:
    TestStatusWatcher (const std::string& busAddress, std::function<void()> pump = {});
    ~TestStatusWatcher(); // leaves the bus, which tells the items
    TestStatusWatcher (const TestStatusWatcher&) = delete;
    TestStatusWatcher& operator= (const TestStatusWatcher&) = delete;

    // The order in which a watcher starts. Real ones differ: some serve their object before they
    // take the name, others take the name first and serve a moment later (the items that register
    // in between are refused).
    enum class Order
    {
        ServeThenName,
        NameThenServe
    };
    // Takes the watcher's name, serving its object first or not (Serve then); false when the bus
    // refused either.
    bool Own (int timeoutMs = 5000, Order order = Order::ServeThenName);
    bool Serve();

    // Bus names the items registered with, in order (one per registration).
    const std::vector<std::string>& Registered() const { return registered; }
    bool WaitForRegistrations (size_t count, int timeoutMs);

    // The items the watcher on the bus (this one or the desktop's) lists.
    std::vector<std::string> ListedItems();

    // An item's text property ("s" or "o"), nothing on an error.
    std::optional<std::string> GetText (const std::string& service, const std::string& property);
    // The icon pixmaps' sizes and whether each holds width * height * 4 bytes.
    struct PixmapInfo
    {
        int width = 0;
        int height = 0;
        bool sized = false;
        bool opaqueSomewhere = false;
    };
    std::vector<PixmapInfo> GetPixmaps (const std::string& service);
    // The exported menu's entries below its root: (item id, label), "-" for a separator.
    std::vector<std::pair<int, std::string>> GetMenu (const std::string& service, const std::string& menuPath);

    // Calls a method with (int, int) arguments, as the item's clicks are; true when answered
    // without an error.
    bool CallClick (const std::string& service, const std::string& method, int x, int y);
    // Sends a menu event ("clicked") for an item of the exported menu.
    bool ClickMenuItem (const std::string& service, const std::string& menuPath, int item);

    // Handles messages and runs the pump until the condition holds or the deadline passes.
    bool PumpUntil (const std::function<bool()>& condition, int timeoutMs);

    // Records a registration (the watcher's method).
    void Record (const std::string& service) { registered.push_back (service); }

private:
    // Sends a call and waits for its answer; null on a timeout or error answer.
    sd_bus_message* Call (sd_bus_message* call, int timeoutMs = 5000);
    sd_bus_message* NewCall (const std::string& service, const std::string& path, const std::string& interface,
                             const std::string& method);

    sd_bus* bus = nullptr;
    sd_bus_slot* watcherSlot = nullptr;
    std::function<void()> pump;
    std::vector<std::string> registered;
};
} // namespace qztest
