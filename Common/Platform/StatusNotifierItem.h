#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zov::platform
{
// A notification-area icon as most Linux desktops show it: a StatusNotifierItem with its menu
// on the session bus, registered with the desktop's StatusNotifierWatcher whenever one runs (also
// one that starts or restarts later). Windows shows the toolkit's own icon: there the item never
// starts.
//
// Not thread-safe: make it, call it and pump it on one thread. The callbacks run from Process(),
// after every pending message was handled and answered, so they may open modal loops (which pump
// the descriptor again) or destroy the item.
class StatusNotifierItem
{
public:
    // ARGB32, one pixel after another, each in network byte order, alpha not premultiplied.
    struct Pixmap
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> argb;
    };
    struct MenuEntry
    {
        int command = 0; // reported by menuCommand
        std::string label;
        bool separator = false;
    };
    struct Callbacks
    {
        std::function<void (int x, int y)> activate;    // the icon's primary click
        std::function<void (int x, int y)> contextMenu; // a host that shows no exported menu
        std::function<void (int command)> menuCommand;  // an entry of the exported menu clicked
        // After every answer of a watcher to a registration, and when the watcher or the bus
        // goes away: whether a desktop now lists the icon.
        std::function<void (bool registered)> registrationChanged;
        // A watcher refused the registration (one that owns its name before it serves, say):
        // call RetryRegistration after the delay. Asked a few times, each delay longer.
        std::function<void (int delayMs)> retryLater;
    };

    // id: the program's stable name for hosts; title: also the tooltip.
    StatusNotifierItem (std::string id, std::string title, Callbacks callbacks);
    ~StatusNotifierItem();
    StatusNotifierItem (const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator= (const StatusNotifierItem&) = delete;

    // Connects to the bus at the address (empty: the session's bus), exports the item and its
    // menu and registers them when a watcher runs. False without a bus (nothing else to do then).
    bool Start (const std::string& busAddress = {});

    // Readable while messages wait (hand it to the event loop); -1 before Start or after the bus
    // went away.
    int Descriptor() const;
    // Handles every waiting message, then runs the callbacks. False once the bus went away (stop
    // watching the descriptor then).
    bool Process();

    bool IsRegistered() const;
    // Registers again unless registered (see Callbacks::retryLater).
    void RetryRegistration();
    // The bus name the item is exported under.
    std::string ServiceName() const;

    // Tell the hosts (who read them again).
    void SetTitle (const std::string& title);
    void SetIcon (std::vector<Pixmap> pixmaps);
    void SetMenu (std::vector<MenuEntry> entries);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
} // namespace zov::platform
