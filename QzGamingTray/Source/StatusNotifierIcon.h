#pragma once

#include <Common/Platform/StatusNotifierItem.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zov
{
// The tray's icon and menu as most Linux desktops show them: an item on the session bus with the
// logo, the title and the tray menu's entries in the current language. The message loop pumps
// the bus; nothing polls.
class StatusNotifierIcon
{
public:
    explicit StatusNotifierIcon (juce::Image logo);
    ~StatusNotifierIcon();

    std::function<void (int command)> onMenuCommand;             // the exported menu; Activate opens the settings
    std::function<void (juce::Point<int> screen)> onContextMenu; // hosts that show no exported menu
    std::function<void (bool registered)> onRegistrationChanged; // a desktop lists the icon, or no longer

    // Connects to the bus (empty: the session's) and registers whenever a watcher runs. False
    // without a bus.
    bool start (const juce::String& busAddress = {});
    bool isRegistered() const;
    juce::String getServiceName() const;

    // After a language change: the hosts read the title and the menu again.
    void refreshTexts();

private:
    void watchBus (bool watch);
    void report (int command);

    juce::Image logo;
    std::unique_ptr<platform::StatusNotifierItem> item;
    int watchedFd = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (StatusNotifierIcon)
    JUCE_DECLARE_NON_COPYABLE (StatusNotifierIcon)
};

// The logo at the sizes panels use, as the item's pixmaps.
std::vector<platform::StatusNotifierItem::Pixmap> MakeIconPixmaps (const juce::Image& logo);
// A menu's entries (ids and texts; separators), as the item exports them.
std::vector<platform::StatusNotifierItem::MenuEntry> MakeMenuEntries (const juce::PopupMenu& menu);
} // namespace zov
