/*
 * Publishes a notification-area item and its menu on D-Bus through sd-bus: the item's properties
 * and click methods live at one object path, and a two-level dbusmenu tree lives at another. Start
 * connects to the bus, adds both vtables, requests a name made from the pid and a counter, and
 * watches NameOwnerChanged for the watcher before sending the first registration. Process drains
 * the bus. Every handler only updates Impl and queues the user's callbacks in pending, which
 * Process runs last, so a callback may reenter or destroy the item. The setters change state and
 * emit the signals that make hosts read it again.
 */
#include "StatusNotifierItem.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <unistd.h>

#if QZ_HAVE_SD_LOGIN
#include <systemd/sd-bus.h>
#endif

namespace zov::platform
{
#if QZ_HAVE_SD_LOGIN
namespace
{
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// The error name sent for a menu item id that is neither 0 nor in 1..entries.size().
constexpr const char* kUnknownItem = "com.canonical.dbusmenu.Error.UnknownId";

// A menu item's property: text, or a flag when flag >= 0.
struct MenuProperty
{
    const char* key;
    std::string text;
    // 0 or 1 is sent as a boolean variant; the default -1 selects the text instead.
    int flag = -1;
};

// Writes an a(iiay) array, with each pixmap as a struct of width, height and bytes. After the
// first failing step r stays negative, the remaining steps are skipped and that error is returned.
// An empty vector gives an empty array.
int AppendPixmaps (sd_bus_message* m, const std::vector<StatusNotifierItem::Pixmap>& pixmaps)
{
    int r = sd_bus_message_open_container (m, 'a', "(iiay)");
    for (const auto& pixmap : pixmaps)
    {
        if (r >= 0)
            r = sd_bus_message_open_container (m, 'r', "iiay");
        if (r >= 0)
            r = sd_bus_message_append (m, "ii", pixmap.width, pixmap.height);
        if (r >= 0)
            r = sd_bus_message_append_array (m, 'y', pixmap.argb.data(), pixmap.argb.size());
        if (r >= 0)
            r = sd_bus_message_close_container (m);
    }
    return r < 0 ? r : sd_bus_message_close_container (m);
}

int AppendVariant (sd_bus_message* m, const MenuProperty& property)
{
    // sd-bus takes a "b" argument as an int, so the 0 or 1 in flag goes in directly.
    if (property.flag >= 0)
        return sd_bus_message_append (m, "v", "b", property.flag);
    return sd_bus_message_append (m, "v", "s", property.text.c_str());
}

// Menu hosts read "_" as the mark of an access key.
std::string MenuLabel (const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        out += c;
        // Doubling each underscore, as in "A_B" becoming "A__B", makes the host show one literal
        // underscore instead of an access key.
        if (c == '_')
            out += '_';
    }
    return out;
}
// Answers a method call with what `fill` appends to the reply.
template <typename Fill>
int Reply (sd_bus_message* call, Fill&& fill)
{
    // The reply is released on every path; sd_bus_send with a null bus sends on the bus the call
    // came from. A negative result is returned to sd-bus as the handler's result.
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return (call, &reply);
    if (r >= 0)
        r = fill (reply);
    if (r >= 0)
        r = sd_bus_send (nullptr, reply, nullptr);
    sd_bus_message_unref (reply);
    return r;
}
} // namespace

struct StatusNotifierItem::Impl
{
    std::string id;
    std::string title;
    Callbacks callbacks;
    std::vector<Pixmap> pixmaps;
    std::vector<MenuEntry> entries;
    // Starts at 1 and rises with each SetMenu; GetLayout and LayoutUpdated carry it so a host can
    // tell whether its layout is current.
    std::uint32_t menuRevision = 1;

    // Owned by Impl: Close releases the slots and then the bus.
    sd_bus* bus = nullptr;
    sd_bus_slot* itemSlot = nullptr;
    sd_bus_slot* menuSlot = nullptr;
    sd_bus_slot* watcherSlot = nullptr;
    sd_bus_slot* registerSlot = nullptr;
    // Set in Start; it is the name passed to RegisterStatusNotifierItem.
    std::string service;
    bool registered = false;
    int refusals = 0; // registrations a running watcher refused in a row
    // Callbacks waiting for the end of message handling.
    std::vector<std::function<void()>> pending;

    ~Impl() { Close(); }

    void Close()
    {
        // Releasing the slots first removes the vtables, the match and any outstanding
        // registration call. sd_bus_slot_unref returns null, so a second Close finds only nulls.
        for (auto** slot : {&itemSlot, &menuSlot, &watcherSlot, &registerSlot})
            *slot = sd_bus_slot_unref (*slot);
        if (bus != nullptr)
            bus = sd_bus_flush_close_unref (bus);
    }

    void Report (bool now)
    {
        // registered changes at once, while the callback waits in pending until Process has
        // finished handling messages.
        registered = now;
        if (callbacks.registrationChanged)
            pending.push_back ([report = callbacks.registrationChanged, now] { report (now); });
    }

    void Register()
    {
        // Dropping the previous call's slot cancels it, so only the newest registration's reply
        // reaches OnRegistered.
        registerSlot = sd_bus_slot_unref (registerSlot);
        sd_bus_message* call = nullptr;
        int r = sd_bus_message_new_method_call (bus, &call, kWatcherName, kWatcherPath, kWatcherName,
                                                "RegisterStatusNotifierItem");
        if (r >= 0)
            r = sd_bus_message_set_auto_start (call, 0); // a watcher is the desktop's to start
        if (r >= 0)
            r = sd_bus_message_append (call, "s", service.c_str());
        if (r >= 0)
            r = sd_bus_call_async (bus, &registerSlot, call, OnRegistered, this, 0);
        sd_bus_message_unref (call);
        // If the call cannot be built or queued, the failure is reported at once, like a refusal
        // without a retry.
        if (r < 0)
            Report (false);
    }

    void Flush()
    {
        // Writes queued messages out now instead of at the next Process; skipped when nothing
        // waits to be written.
        if (bus != nullptr && (sd_bus_get_events (bus) & POLLOUT) != 0)
            sd_bus_flush (bus);
    }

    void Emit (const char* path, const char* interface, const char* member)
    {
        // Before Start, or after the bus closed, the state still changes but no signal goes out.
        if (bus == nullptr)
            return;
        sd_bus_emit_signal (bus, path, interface, member, "");
        Flush();
    }

    // With three entries, the ids 1, 2 and 3 are items; 0 is the root, which callers accept
    // separately.
    bool IsMenuItem (int item) const { return item >= 1 && item <= (int) entries.size(); }

    // Item 0 is the root; entry i is item i + 1.
    std::vector<MenuProperty> MenuItemProperties (int item) const
    {
        if (item == 0)
            return {{"children-display", "submenu"}};
        const auto& entry = entries[(size_t) item - 1];
        // A separator has no label; a normal entry is always enabled and visible.
        if (entry.separator)
            return {{"type", "separator"}, {"visible", {}, 1}};
        return {{"label", MenuLabel (entry.label)}, {"enabled", {}, 1}, {"visible", {}, 1}};
    }

    int AppendMenuProperties (sd_bus_message* m, int item) const
    {
        int r = sd_bus_message_open_container (m, 'a', "{sv}");
        for (const auto& property : MenuItemProperties (item))
        {
            if (r >= 0)
                r = sd_bus_message_open_container (m, 'e', "sv");
            if (r >= 0)
                r = sd_bus_message_append (m, "s", property.key);
            if (r >= 0)
                r = AppendVariant (m, property);
            if (r >= 0)
                r = sd_bus_message_close_container (m);
        }
        // Closes the a{sv} only if every property was written.
        return r < 0 ? r : sd_bus_message_close_container (m);
    }

    int AppendMenuItem (sd_bus_message* m, int item, bool withChildren) const
    {
        int r = sd_bus_message_open_container (m, 'r', "ia{sv}av");
        if (r >= 0)
            r = sd_bus_message_append (m, "i", item);
        if (r >= 0)
            r = AppendMenuProperties (m, item);
        if (r >= 0)
            r = sd_bus_message_open_container (m, 'a', "v");
        // Children appear only under the root and only when asked for. Each child is wrapped in a
        // variant and written without its own children, so the tree is the root with a flat list
        // of entries.
        for (int child = 1; r >= 0 && item == 0 && withChildren && child <= (int) entries.size(); ++child)
        {
            r = sd_bus_message_open_container (m, 'v', "(ia{sv}av)");
            if (r >= 0)
                r = AppendMenuItem (m, child, false);
            if (r >= 0)
                r = sd_bus_message_close_container (m);
        }
        if (r >= 0)
            r = sd_bus_message_close_container (m);
        return r < 0 ? r : sd_bus_message_close_container (m);
    }

    // A menu event from a host; false for an item we do not have.
    bool OnMenuEvent (int item, const char* event)
    {
        // An unknown id returns false, so Event answers with the error and EventGroup lists the
        // id.
        if (!IsMenuItem (item))
            return false;
        const auto& entry = entries[(size_t) item - 1];
        // Events other than "clicked", and clicks on a separator, are accepted but do nothing.
        if (std::strcmp (event, "clicked") == 0 && !entry.separator && callbacks.menuCommand)
            pending.push_back ([report = callbacks.menuCommand, command = entry.command] { report (command); });
        return true;
    }

    // userdata is the Impl that was passed when the vtables, the match and the async call were
    // added.
    static Impl& From (void* userdata) { return *static_cast<Impl*> (userdata); }

    //==============================================================================
    static int OnRegistered (sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        auto& self = From (userdata);
        if (!sd_bus_message_is_method_error (m, nullptr))
        {
            // A success clears the refusal count, so a later refusal starts again from the
            // shortest delay.
            self.refusals = 0;
            self.Report (true);
            return 0;
        }
        self.Report (false);
        // No watcher at all: its start (NameOwnerChanged) brings the next try. A watcher that
        // owns its name but does not serve yet is asked again shortly.
        if (sd_bus_message_is_method_error (m, "org.freedesktop.DBus.Error.ServiceUnknown") ||
            sd_bus_message_is_method_error (m, "org.freedesktop.DBus.Error.NameHasNoOwner"))
            return 0;
        constexpr int kMaxRefusals = 10;
        if (self.refusals >= kMaxRefusals || !self.callbacks.retryLater)
            return 0;
        // refusals 0, 1, 2 give 100, 200 and 400 ms; from 3 on the shift exceeds 800 and is
        // capped. After 10 refusals in a row no retry is asked until the watcher's owner changes.
        const int delayMs = std::min (100 << self.refusals, 800); // 100, 200, 400, then 800 ms
        ++self.refusals;
        self.pending.push_back ([retry = self.callbacks.retryLater, delayMs] { retry (delayMs); });
        return 0;
    }

    static int OnWatcherOwner (sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        auto& self = From (userdata);
        const char* name = nullptr;
        const char* before = nullptr;
        const char* after = nullptr;
        // The match rule already filters on arg0; this check also drops a message whose arguments
        // do not read as three strings.
        if (sd_bus_message_read (m, "sss", &name, &before, &after) < 0 || std::strcmp (name, kWatcherName) != 0)
            return 0;
        // A new or departed watcher gets the full series of retries again.
        self.refusals = 0;
        if (after != nullptr && after[0] != '\0')
            self.Register(); // a watcher started or took over: it knows nothing of us
        else if (self.registered)
            self.Report (false);
        return 0;
    }

    static int GetItemProperty (sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                                void* userdata, sd_bus_error*)
    {
        // One getter serves every property in the item vtable, chosen by name. Category and Status
        // are fixed values, and the names not matched here fall to the empty string at the end.
        auto& self = From (userdata);
        const std::string name = property;
        if (name == "Category")
            return sd_bus_message_append (reply, "s", "Hardware");
        if (name == "Id")
            return sd_bus_message_append (reply, "s", self.id.c_str());
        if (name == "Title")
            return sd_bus_message_append (reply, "s", self.title.c_str());
        if (name == "Status")
            return sd_bus_message_append (reply, "s", "Active");
        if (name == "WindowId")
            return sd_bus_message_append (reply, "i", 0);
        if (name == "ItemIsMenu")
            return sd_bus_message_append (reply, "b", 0);
        if (name == "Menu")
            return sd_bus_message_append (reply, "o", kMenuPath);
        if (name == "IconPixmap")
            return AppendPixmaps (reply, self.pixmaps);
        if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
            return AppendPixmaps (reply, {});
        if (name == "ToolTip")
        {
            // The tooltip struct holds an empty icon name, no pixmaps, the title as its text and
            // an empty body.
            int r = sd_bus_message_open_container (reply, 'r', "sa(iiay)ss");
            if (r >= 0)
                r = sd_bus_message_append (reply, "s", "");
            if (r >= 0)
                r = AppendPixmaps (reply, {});
            if (r >= 0)
                r = sd_bus_message_append (reply, "ss", self.title.c_str(), "");
            return r < 0 ? r : sd_bus_message_close_container (reply);
        }
        return sd_bus_message_append (reply, "s", ""); // the icon names: the picture is the pixmap
    }

    static int OnClick (sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        // Serves both Activate and ContextMenu, told apart by the member name.
        auto& self = From (userdata);
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (const int r = sd_bus_message_read (m, "ii", &x, &y); r < 0)
            return r;
        const auto& report = std::strcmp (sd_bus_message_get_member (m), "Activate") == 0 ? self.callbacks.activate
                                                                                          : self.callbacks.contextMenu;
        // report refers into callbacks; the lambda copies it, so the queued call has its own
        // function.
        if (report)
            self.pending.push_back ([report, x, y] { report (x, y); });
        // The host is answered at once; the user's callback runs later from Process.
        return sd_bus_reply_method_return (m, "");
    }

    // SecondaryActivate and Scroll get an empty success reply and have no other effect.
    static int OnIgnored (sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return (m, ""); }

    //==============================================================================
    static int GetMenuProperty (sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*,
                                sd_bus_error*)
    {
        // Version is 3, IconThemePath is an empty string array (count 0), TextDirection is "ltr",
        // and every other name, that is Status, is "normal".
        const std::string name = property;
        if (name == "Version")
            return sd_bus_message_append (reply, "u", 3u);
        if (name == "IconThemePath")
            return sd_bus_message_append (reply, "as", 0);
        return sd_bus_message_append (reply, "s", name == "TextDirection" ? "ltr" : "normal");
    }

    static int OnGetLayout (sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        auto& self = From (userdata);
        std::int32_t parent = 0;
        std::int32_t depth = 0;
        // The requested property names (the "as") are not read; every property of each item is
        // returned.
        int r = sd_bus_message_read (m, "ii", &parent, &depth);
        if (r < 0)
            return r;
        // Any nonzero depth, including -1, includes the root's entries; depth 0 gives the item
        // alone.
        if (parent != 0 && !self.IsMenuItem (parent))
            return sd_bus_error_setf (error, kUnknownItem, "no menu item %d", parent);
        return Reply (m,
                      [&] (sd_bus_message* reply)
                      {
                          const int appended = sd_bus_message_append (reply, "u", self.menuRevision);
                          return appended < 0 ? appended : self.AppendMenuItem (reply, parent, depth != 0);
                      });
    }

    static int OnGetGroupProperties (sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        auto& self = From (userdata);
        const void* data = nullptr;
        size_t size = 0;
        // size counts bytes, so 12 bytes become three ids; the property-name filter is not read.
        int r = sd_bus_message_read_array (m, 'i', &data, &size);
        if (r < 0)
            return r;
        std::vector<std::int32_t> items (size / sizeof (std::int32_t));
        if (!items.empty())
            std::memcpy (items.data(), data, items.size() * sizeof (std::int32_t));
        // An empty id list means every item: 0 through entries.size().
        if (items.empty()) // all of them
            for (int item = 0; item <= (int) self.entries.size(); ++item)
                items.push_back (item);
        return Reply (m,
                      [&] (sd_bus_message* reply)
                      {
                          int filled = sd_bus_message_open_container (reply, 'a', "(ia{sv})");
                          for (const auto item : items)
                          {
                              // Unknown ids are skipped silently instead of failing the whole
                              // reply.
                              if (filled < 0 || (item != 0 && !self.IsMenuItem (item)))
                                  continue;
                              filled = sd_bus_message_open_container (reply, 'r', "ia{sv}");
                              if (filled >= 0)
                                  filled = sd_bus_message_append (reply, "i", item);
                              if (filled >= 0)
                                  filled = self.AppendMenuProperties (reply, item);
                              if (filled >= 0)
                                  filled = sd_bus_message_close_container (reply);
                          }
                          return filled < 0 ? filled : sd_bus_message_close_container (reply);
                      });
    }

    static int OnGetMenuItemProperty (sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        auto& self = From (userdata);
        std::int32_t item = 0;
        const char* name = nullptr;
        if (const int r = sd_bus_message_read (m, "is", &item, &name); r < 0)
            return r;
        if (item != 0 && !self.IsMenuItem (item))
            return sd_bus_error_setf (error, kUnknownItem, "no menu item %d", item);
        for (const auto& property : self.MenuItemProperties (item))
        {
            if (std::strcmp (property.key, name) != 0)
                continue;
            // Answers with the first property of that item whose key matches; a name the item
            // lacks, such as "label" on a separator, gets InvalidArgs.
            return Reply (m, [&] (sd_bus_message* reply) { return AppendVariant (reply, property); });
        }
        return sd_bus_error_setf (error, SD_BUS_ERROR_INVALID_ARGS, "no property %s", name);
    }

    static int OnEvent (sd_bus_message* m, void* userdata, sd_bus_error* error)
    {
        std::int32_t item = 0;
        const char* event = nullptr;
        int r = sd_bus_message_read (m, "is", &item, &event);
        if (r >= 0)
            r = sd_bus_message_skip (m, "vu");
        if (r < 0)
            return r;
        if (!From (userdata).OnMenuEvent (item, event))
            return sd_bus_error_setf (error, kUnknownItem, "no menu item %d", item);
        return sd_bus_reply_method_return (m, "");
    }

    static int OnEventGroup (sd_bus_message* m, void* userdata, sd_bus_error*)
    {
        auto& self = From (userdata);
        std::vector<std::int32_t> unknown;
        int r = sd_bus_message_enter_container (m, 'a', "(isvu)");
        while (r >= 0)
        {
            r = sd_bus_message_enter_container (m, 'r', "isvu");
            // A return of 0 marks the end of the array; a negative return is an error and stops
            // the loop.
            if (r <= 0)
                break;
            std::int32_t item = 0;
            const char* event = nullptr;
            r = sd_bus_message_read (m, "is", &item, &event);
            if (r >= 0)
                r = sd_bus_message_skip (m, "vu");
            if (r >= 0)
                r = sd_bus_message_exit_container (m);
            if (r >= 0 && !self.OnMenuEvent (item, event))
                unknown.push_back (item);
        }
        if (r < 0)
            return r;
        return Reply (m,
                      [&] (sd_bus_message* reply)
                      {
                          // The reply lists the ids that were not known; events on known items are
                          // queued like single events.
                          return sd_bus_message_append_array (reply, 'i', unknown.data(),
                                                              unknown.size() * sizeof (std::int32_t));
                      });
    }

    // The menu never changes when it opens.
    static int OnAboutToShow (sd_bus_message* m, void*, sd_bus_error*)
    {
        return sd_bus_reply_method_return (m, "b", 0);
    }

    static int OnAboutToShowGroup (sd_bus_message* m, void*, sd_bus_error*)
    {
        // Answers with no items to update and no unknown ids.
        return sd_bus_reply_method_return (m, "aiai", 0, 0);
    }

    static const sd_bus_vtable* ItemVtable()
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START (0),
            SD_BUS_PROPERTY ("Category", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("Id", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("Title", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("Status", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("WindowId", "i", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("IconName", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("IconThemePath", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("IconPixmap", "a(iiay)", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("OverlayIconName", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("OverlayIconPixmap", "a(iiay)", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("AttentionIconName", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("AttentionIconPixmap", "a(iiay)", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("AttentionMovieName", "s", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("ToolTip", "(sa(iiay)ss)", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("ItemIsMenu", "b", GetItemProperty, 0, 0),
            SD_BUS_PROPERTY ("Menu", "o", GetItemProperty, 0, 0),
            SD_BUS_METHOD ("Activate", "ii", "", OnClick, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("ContextMenu", "ii", "", OnClick, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("SecondaryActivate", "ii", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("Scroll", "is", "", OnIgnored, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL ("NewTitle", "", 0),
            SD_BUS_SIGNAL ("NewIcon", "", 0),
            SD_BUS_SIGNAL ("NewAttentionIcon", "", 0),
            SD_BUS_SIGNAL ("NewOverlayIcon", "", 0),
            SD_BUS_SIGNAL ("NewToolTip", "", 0),
            SD_BUS_SIGNAL ("NewStatus", "s", 0),
            SD_BUS_VTABLE_END};
        return table;
    }

    static const sd_bus_vtable* MenuVtable()
    {
        static const sd_bus_vtable table[] = {
            SD_BUS_VTABLE_START (0),
            SD_BUS_PROPERTY ("Version", "u", GetMenuProperty, 0, 0),
            SD_BUS_PROPERTY ("TextDirection", "s", GetMenuProperty, 0, 0),
            SD_BUS_PROPERTY ("Status", "s", GetMenuProperty, 0, 0),
            SD_BUS_PROPERTY ("IconThemePath", "as", GetMenuProperty, 0, 0),
            SD_BUS_METHOD ("GetLayout", "iias", "u(ia{sv}av)", OnGetLayout, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("GetGroupProperties", "aias", "a(ia{sv})", OnGetGroupProperties, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("GetProperty", "is", "v", OnGetMenuItemProperty, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("Event", "isvu", "", OnEvent, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("EventGroup", "a(isvu)", "ai", OnEventGroup, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("AboutToShow", "i", "b", OnAboutToShow, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_METHOD ("AboutToShowGroup", "ai", "aiai", OnAboutToShowGroup, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_SIGNAL ("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
            SD_BUS_SIGNAL ("LayoutUpdated", "ui", 0),
            SD_BUS_SIGNAL ("ItemActivationRequested", "iu", 0),
            SD_BUS_VTABLE_END};
        return table;
    }
};

namespace
{
// Process-wide and atomic, so every item made in this process gets a different service name.
std::atomic<int> itemsMade{0};
} // namespace

StatusNotifierItem::StatusNotifierItem (std::string id, std::string title, Callbacks callbacks)
    : impl (std::make_unique<Impl>())
{
    impl->id = std::move (id);
    impl->title = std::move (title);
    impl->callbacks = std::move (callbacks);
}

StatusNotifierItem::~StatusNotifierItem() = default;

bool StatusNotifierItem::Start (const std::string& busAddress)
{
    auto& self = *impl;
    // A second Start on a live item changes nothing.
    if (self.bus != nullptr)
        return true;
    int r = 0;
    if (busAddress.empty())
    {
        // An empty address selects the user's session bus; any other address is opened as a bus
        // client.
        r = sd_bus_open_user (&self.bus);
    }
    else
    {
        r = sd_bus_new (&self.bus);
        if (r >= 0)
            r = sd_bus_set_address (self.bus, busAddress.c_str());
        if (r >= 0)
            r = sd_bus_set_bus_client (self.bus, 1);
        if (r >= 0)
            r = sd_bus_start (self.bus);
    }
    // For pid 1234 and the first item, the name ends in "-1234-1".
    self.service = "org.kde.StatusNotifierItem-" + std::to_string (::getpid()) + "-" + std::to_string (++itemsMade);
    if (r >= 0)
        r = sd_bus_add_object_vtable (self.bus, &self.itemSlot, kItemPath, kItemInterface, Impl::ItemVtable(), &self);
    if (r >= 0)
        r = sd_bus_add_object_vtable (self.bus, &self.menuSlot, kMenuPath, kMenuInterface, Impl::MenuVtable(), &self);
    if (r >= 0)
        r = sd_bus_request_name_async (self.bus, nullptr, self.service.c_str(), 0, nullptr, nullptr);
    // The watch goes to the bus before the first registration, so no watcher start falls between.
    const auto rule = std::string ("type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                   "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='") +
                      kWatcherName + "'";
    if (r >= 0)
        r = sd_bus_add_match_async (self.bus, &self.watcherSlot, rule.c_str(), Impl::OnWatcherOwner, nullptr, &self);
    if (r < 0)
    {
        // Any failure closes everything, so Descriptor returns -1 and the item stays unregistered.
        self.Close();
        return false;
    }
    self.Register();
    return true;
}

int StatusNotifierItem::Descriptor() const
{
    // The descriptor belongs to sd-bus and is valid only until Close.
    return impl->bus == nullptr ? -1 : sd_bus_get_fd (impl->bus);
}

bool StatusNotifierItem::Process()
{
    auto& self = *impl;
    bool alive = self.bus != nullptr;
    while (alive)
    {
        // Loops while sd_bus_process did work; 0 means nothing more is waiting, and a negative
        // value means the connection is lost.
        const int r = sd_bus_process (self.bus, nullptr);
        if (r < 0)
            alive = false;
        if (r <= 0)
            break;
    }
    if (alive)
    {
        self.Flush();
    }
    else if (self.bus != nullptr)
    {
        // On loss the bus and slots are released and a registered item reports false.
        self.Close();
        if (self.registered)
            self.Report (false);
    }
    // The callbacks may open nested loops or destroy this item: nothing of it is used after them.
    auto actions = std::move (self.pending);
    // Leaves pending empty in a known state, ready for callbacks that queue new actions during the
    // loop below.
    self.pending.clear();
    for (auto& action : actions)
        action();
    return alive;
}

bool StatusNotifierItem::IsRegistered() const
{
    return impl->registered;
}

void StatusNotifierItem::RetryRegistration()
{
    auto& self = *impl;
    // The call does nothing before Start, after the bus is lost, or while registered.
    if (self.bus == nullptr || self.registered)
        return;
    self.Register();
    // Sends the call now, since this is called from the caller's timer rather than from Process.
    self.Flush();
}

std::string StatusNotifierItem::ServiceName() const
{
    return impl->service;
}

void StatusNotifierItem::SetTitle (const std::string& title)
{
    impl->title = title;
    impl->Emit (kItemPath, kItemInterface, "NewTitle");
    // The title serves as both the Title and the tooltip text, so hosts are told to reread both.
    impl->Emit (kItemPath, kItemInterface, "NewToolTip");
}

void StatusNotifierItem::SetIcon (std::vector<Pixmap> pixmaps)
{
    impl->pixmaps = std::move (pixmaps);
    impl->Emit (kItemPath, kItemInterface, "NewIcon");
}

void StatusNotifierItem::SetMenu (std::vector<MenuEntry> entries)
{
    auto& self = *impl;
    self.entries = std::move (entries);
    // The revision rises even without a bus, so it never goes backwards across Start.
    ++self.menuRevision;
    if (self.bus == nullptr)
        return;
    // Parent 0 in LayoutUpdated tells hosts that the whole tree changed.
    sd_bus_emit_signal (self.bus, kMenuPath, kMenuInterface, "LayoutUpdated", "ui", self.menuRevision, 0);
    self.Flush();
}

#else // built without libsystemd: no item, the toolkit's icon serves
#include "StatusNotifierItem_absent.inl"
#endif
} // namespace zov::platform
