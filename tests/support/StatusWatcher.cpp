/*
 * Gives end-to-end tests a private D-Bus session bus and a tray watcher on it. PrivateSessionBus
 * runs dbus-daemon on a socket in its own temporary folder and keeps the address the daemon
 * prints. TestStatusWatcher connects to that address as a client, can serve the watcher object and
 * take the watcher's well-known name, records each item that registers, and asks items for their
 * text properties, icon pixmaps and menu, or sends them clicks. Every call goes through Call,
 * which sends asynchronously and waits in PumpUntil, so this connection's own incoming calls and
 * the pump given at construction keep running while it waits.
 */
#include "StatusWatcher.h"

#include <chrono>
#include <cstring>
#include <poll.h>
#include <systemd/sd-bus.h>

namespace qztest
{
namespace
{
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Reads the one string argument, hands it to the watcher passed as userdata by Serve, and answers
// with an empty reply; a failed read returns the negative error so sd-bus answers with an error
// instead.
int OnRegister (sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const char* service = nullptr;
    if (const int r = sd_bus_message_read (m, "s", &service); r < 0)
        return r;
    static_cast<TestStatusWatcher*> (userdata)->Record (service);
    return sd_bus_reply_method_return (m, "");
}

// Getter for the host property: it answers true for any object and caller.
int OnQuery (sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*)
{
    return sd_bus_message_append (reply, "b", 1);
}

// One method and one read-only property; SD_BUS_VTABLE_UNPRIVILEGED lets any peer on the bus call
// the method.
const sd_bus_vtable kWatcherVtable[] = {
    SD_BUS_VTABLE_START (0),
    SD_BUS_METHOD ("RegisterStatusNotifierItem", "s", "", OnRegister, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY ("IsStatusNotifierHostRegistered", "b", OnQuery, 0, 0), SD_BUS_VTABLE_END};

// Reads one (ia{sv}av) menu item: its id and its label ("-" for a separator); children skipped.
bool ReadMenuItem (sd_bus_message* m, std::pair<int, std::string>& item)
{
    // Entering the struct returns 0 when none is left, so "<= 0" ends the caller's loop at the
    // array's end as well as on an error.
    if (sd_bus_message_enter_container (m, 'r', "ia{sv}av") <= 0 || sd_bus_message_read (m, "i", &item.first) < 0 ||
        sd_bus_message_enter_container (m, 'a', "{sv}") < 0)
        return false;
    while (sd_bus_message_enter_container (m, 'e', "sv") > 0)
    {
        const char* key = nullptr;
        const char* value = nullptr;
        if (sd_bus_message_read (m, "s", &key) < 0)
            return false;
        // A "label" gives the text, a "type" of "separator" gives "-"; either is read as a string
        // variant, and any other key's variant is skipped unread.
        if ((std::strcmp (key, "label") == 0 || std::strcmp (key, "type") == 0) &&
            sd_bus_message_read (m, "v", "s", &value) >= 0)
            item.second = std::strcmp (key, "type") == 0 && std::strcmp (value, "separator") == 0 ? "-" : value;
        else if (sd_bus_message_skip (m, "v") < 0)
            return false;
        sd_bus_message_exit_container (m);
    }
    // The containers nest (struct, then a{sv}, then av), so the dictionary is closed, the children
    // array skipped and the struct closed in that order; children are never read.
    return sd_bus_message_exit_container (m) >= 0 && sd_bus_message_skip (m, "av") >= 0 &&
           sd_bus_message_exit_container (m) >= 0;
}
} // namespace

//==============================================================================
PrivateSessionBus::PrivateSessionBus()
{
    // Output is captured so the address printed by --print-address can be read below.
    ChildOptions options;
    options.captureOutput = true;
    // --nofork keeps the daemon as this child; on a failed start the address stays empty.
    if (!daemon.Start ({"/usr/bin/env", "dbus-daemon", "--session", "--nofork", "--print-address",
                        "--address=unix:path=" + temp.file ("bus")},
                       options))
        return;
    // Waits up to 10 s for the first line and takes it only when it begins with "unix:" (rfind at
    // 0 is a prefix test); otherwise the address stays empty.
    if (const auto line = daemon.ReadLine (10000); line && line->rfind ("unix:", 0) == 0)
        address = *line;
}

PrivateSessionBus::~PrivateSessionBus() = default;

//==============================================================================
TestStatusWatcher::TestStatusWatcher (const std::string& busAddress, std::function<void()> pumpItem)
    : pump (std::move (pumpItem))
{
    if (sd_bus_new (&bus) < 0)
        return;
    // Bus-client mode makes sd_bus_start say Hello to the daemon; on any failure sd_bus_unref
    // returns null, and a null bus is what every other method checks.
    if (sd_bus_set_address (bus, busAddress.c_str()) < 0 || sd_bus_set_bus_client (bus, 1) < 0 ||
        sd_bus_start (bus) < 0)
        bus = sd_bus_unref (bus);
}

TestStatusWatcher::~TestStatusWatcher()
{
    // The vtable slot goes before the bus it belongs to; a null slot is accepted.
    sd_bus_slot_unref (watcherSlot);
    // Flushing sends any queued replies before the connection closes.
    if (bus != nullptr)
        sd_bus_flush_close_unref (bus);
}

bool TestStatusWatcher::Serve()
{
    // Serving twice adds nothing and returns true; with no bus it returns false.
    if (bus == nullptr || watcherSlot != nullptr)
        return bus != nullptr;
    // this becomes the userdata OnRegister receives.
    return sd_bus_add_object_vtable (bus, &watcherSlot, "/StatusNotifierWatcher", kWatcherName, kWatcherVtable,
                                     this) >= 0;
}

bool TestStatusWatcher::Own (int timeoutMs, Order order)
{
    // With ServeThenName the object is in place before the name is asked for, so a peer that sees
    // the name's owner finds the object; any other order only asks for the name.
    if (bus == nullptr || (order == Order::ServeThenName && !Serve()))
        return false;
    sd_bus_message* call = nullptr;
    sd_bus_message_new_method_call (bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName");
    sd_bus_message_append (call, "su", kWatcherName, 4u); // do not queue
    auto* reply = Call (call, timeoutMs);
    std::uint32_t outcome = 0;
    // RequestName answers 1 only for a new primary owner; already owning, queued or taken
    // elsewhere all count as not owned.
    const bool owned = reply != nullptr && sd_bus_message_read (reply, "u", &outcome) >= 0 && outcome == 1;
    sd_bus_message_unref (reply);
    return owned;
}

bool TestStatusWatcher::WaitForRegistrations (size_t count, int timeoutMs)
{
    // True once at least count services were recorded: with count 2 and one registration it pumps
    // until the timeout.
    return PumpUntil ([&] { return registered.size() >= count; }, timeoutMs);
}

bool TestStatusWatcher::PumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        // Dispatches every pending message, including our own object's calls and replies, until
        // sd_bus_process reports nothing more.
        while (bus != nullptr && sd_bus_process (bus, nullptr) > 0)
        {
        }
        if (pump)
            pump();
        // The condition is checked at least once even with a zero timeout.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // Woken by our own messages; the pump's side gets a look every few milliseconds.
        pollfd watched{bus == nullptr ? -1 : sd_bus_get_fd (bus), POLLIN, 0};
        ::poll (&watched, 1, 5);
    }
}

sd_bus_message* TestStatusWatcher::Call (sd_bus_message* call, int timeoutMs)
{
    // Lives on this frame; the callback fills it while PumpUntil runs.
    struct Answer
    {
        bool done = false;
        sd_bus_message* reply = nullptr;
    } answer;
    // The slot is kept so the call can be dropped before Answer goes out of scope, keeping a late
    // reply from reaching a dead frame.
    sd_bus_slot* slot = nullptr;
    const int r = sd_bus_call_async (
        bus, &slot, call,
        [] (sd_bus_message* m, void* userdata, sd_bus_error*)
        {
            auto& a = *static_cast<Answer*> (userdata);
            a.done = true;
            // An error reply still ends the wait but leaves the reply null.
            if (!sd_bus_message_is_method_error (m, nullptr))
                a.reply = sd_bus_message_ref (m);
            return 0;
        },
        &answer, 0);
    // Call owns the message it is given and releases it whether or not it was sent.
    sd_bus_message_unref (call);
    // Only a sent call is waited for; otherwise the reply stays null. The caller must release a
    // non-null reply.
    if (r >= 0)
        PumpUntil ([&] { return answer.done; }, timeoutMs);
    sd_bus_slot_unref (slot); // drops an unanswered call
    return answer.reply;
}

sd_bus_message* TestStatusWatcher::NewCall (const std::string& service, const std::string& path,
                                            const std::string& interface, const std::string& method)
{
    sd_bus_message* call = nullptr;
    // Null when there is no bus or the message cannot be made; the caller appends arguments and
    // passes it to Call.
    if (bus == nullptr || sd_bus_message_new_method_call (bus, &call, service.c_str(), path.c_str(), interface.c_str(),
                                                          method.c_str()) < 0)
        return nullptr;
    return call;
}

std::optional<std::string> TestStatusWatcher::GetText (const std::string& service, const std::string& property)
{
    auto* call = NewCall (service, kItemPath, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr)
        return std::nullopt;
    sd_bus_message_append (call, "ss", kItemInterface, property.c_str());
    auto* reply = Call (call);
    std::optional<std::string> text;
    char type = 0;
    const char* contents = nullptr;
    const char* value = nullptr;
    // The Get answer is a variant; only a string or object path is accepted, anything else gives
    // no text.
    if (reply != nullptr && sd_bus_message_peek_type (reply, &type, &contents) > 0 && contents != nullptr &&
        (std::strcmp (contents, "s") == 0 || std::strcmp (contents, "o") == 0) &&
        sd_bus_message_read (reply, "v", contents, &value) >= 0)
        text = value;
    // value points into the reply and was copied into text before the reply is released.
    sd_bus_message_unref (reply);
    return text;
}

std::vector<std::string> TestStatusWatcher::ListedItems()
{
    std::vector<std::string> items;
    auto* call = NewCall (kWatcherName, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr)
        return items;
    sd_bus_message_append (call, "ss", kWatcherName, "RegisteredStatusNotifierItems");
    // A fixed 2 s bound; any failure or a wrong type gives an empty list.
    auto* reply = Call (call, 2000);
    if (reply != nullptr && sd_bus_message_enter_container (reply, 'v', "as") > 0 &&
        sd_bus_message_enter_container (reply, 'a', "s") > 0)
    {
        const char* item = nullptr;
        while (sd_bus_message_read (reply, "s", &item) > 0)
            items.emplace_back (item);
    }
    sd_bus_message_unref (reply);
    return items;
}

std::vector<TestStatusWatcher::PixmapInfo> TestStatusWatcher::GetPixmaps (const std::string& service)
{
    std::vector<PixmapInfo> pixmaps;
    auto* call = NewCall (service, kItemPath, "org.freedesktop.DBus.Properties", "Get");
    if (call == nullptr)
        return pixmaps;
    sd_bus_message_append (call, "ss", kItemInterface, "IconPixmap");
    auto* reply = Call (call);
    if (reply != nullptr && sd_bus_message_enter_container (reply, 'v', "a(iiay)") > 0 &&
        sd_bus_message_enter_container (reply, 'a', "(iiay)") > 0)
    {
        while (sd_bus_message_enter_container (reply, 'r', "iiay") > 0)
        {
            PixmapInfo info;
            const void* data = nullptr;
            size_t size = 0;
            if (sd_bus_message_read (reply, "ii", &info.width, &info.height) < 0 ||
                sd_bus_message_read_array (reply, 'y', &data, &size) < 0)
                break;
            // Each pixmap must hold four bytes a pixel: 22 x 22 needs 1936 bytes. The size_t casts
            // keep the product from overflowing int, and zero or negative sides are never sized.
            info.sized = info.width > 0 && info.height > 0 && size == (size_t) info.width * (size_t) info.height * 4;
            // Looks at the first byte of each four-byte pixel and notes whether any is 0xFF.
            for (size_t i = 0; i < size; i += 4)
                info.opaqueSomewhere = info.opaqueSomewhere || static_cast<const std::uint8_t*> (data)[i] == 0xFF;
            pixmaps.push_back (info);
            sd_bus_message_exit_container (reply);
        }
    }
    sd_bus_message_unref (reply);
    return pixmaps;
}

std::vector<std::pair<int, std::string>> TestStatusWatcher::GetMenu (const std::string& service,
                                                                     const std::string& menuPath)
{
    std::vector<std::pair<int, std::string>> entries;
    auto* call = NewCall (service, menuPath, "com.canonical.dbusmenu", "GetLayout");
    if (call == nullptr)
        return entries;
    // Layout from the root (id 0), depth -1 for all levels, and an empty property list (the 0 is
    // the array's count).
    sd_bus_message_append (call, "iias", 0, -1, 0);
    auto* reply = Call (call);
    std::uint32_t revision = 0;
    std::pair<int, std::string> root;
    // The root's header, then its children one variant each.
    if (reply != nullptr && sd_bus_message_read (reply, "u", &revision) >= 0 &&
        sd_bus_message_enter_container (reply, 'r', "ia{sv}av") > 0 &&
        sd_bus_message_read (reply, "i", &root.first) >= 0 && sd_bus_message_skip (reply, "a{sv}") >= 0 &&
        sd_bus_message_enter_container (reply, 'a', "v") > 0)
    {
        // Each child is a variant wrapping a struct; the first malformed one ends the list,
        // keeping what was read.
        while (sd_bus_message_enter_container (reply, 'v', "(ia{sv}av)") > 0)
        {
            std::pair<int, std::string> item;
            if (!ReadMenuItem (reply, item))
                break;
            entries.push_back (item);
            sd_bus_message_exit_container (reply);
        }
    }
    sd_bus_message_unref (reply);
    return entries;
}

bool TestStatusWatcher::CallClick (const std::string& service, const std::string& method, int x, int y)
{
    auto* call = NewCall (service, kItemPath, kItemInterface, method);
    if (call == nullptr)
        return false;
    sd_bus_message_append (call, "ii", x, y);
    auto* reply = Call (call);
    const bool answered = reply != nullptr;
    sd_bus_message_unref (reply);
    return answered;
}

bool TestStatusWatcher::ClickMenuItem (const std::string& service, const std::string& menuPath, int item)
{
    auto* call = NewCall (service, menuPath, "com.canonical.dbusmenu", "Event");
    if (call == nullptr)
        return false;
    // The dbusmenu Event: the item's id, "clicked", an int variant 0 as data and a zero timestamp;
    // any non-error reply counts as answered.
    sd_bus_message_append (call, "isvu", item, "clicked", "i", 0, 0u);
    auto* reply = Call (call);
    const bool answered = reply != nullptr;
    sd_bus_message_unref (reply);
    return answered;
}
} // namespace qztest
