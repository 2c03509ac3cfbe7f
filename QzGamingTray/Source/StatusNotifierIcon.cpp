/*
 * Publishes the tray icon as a bus item for Linux desktops. start builds the item from the logo's
 * pixmaps, the translated title and the menu entries, then hands the item's descriptor to the
 * message loop. Every bus callback is posted to the message queue through a weak reference before
 * it reaches onMenuCommand, onContextMenu or onRegistrationChanged. refreshTexts resends the title
 * and menu after a language change, and the destructor stops the descriptor watch.
 */
#include "StatusNotifierIcon.h"

#include "TaskbarComponent.h"

#include <juce_events/juce_events.h>

namespace zov
{
namespace
{
std::string TitleText()
{
    return TRANS ("SARVIK Wireless Mouse K5").toStdString();
}
} // namespace

std::vector<platform::StatusNotifierItem::Pixmap> MakeIconPixmaps (const juce::Image& logo)
{
    std::vector<platform::StatusNotifierItem::Pixmap> pixmaps;
    if (!logo.isValid())
        return pixmaps;
    // Six sizes; each pixmap holds size*size*4 bytes, e.g. 1024 bytes at 16 px.
    for (const int size : {16, 22, 24, 32, 48, 64})
    {
        const auto scaled =
            logo.rescaled (size, size, juce::Graphics::highResamplingQuality).convertedToFormat (juce::Image::ARGB);
        const juce::Image::BitmapData data (scaled, juce::Image::BitmapData::readOnly);
        platform::StatusNotifierItem::Pixmap pixmap{size, size, {}};
        pixmap.argb.reserve ((size_t) size * (size_t) size * 4);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto colour = data.getPixelColour (x, y); // not premultiplied
                // Bytes go out in A, R, G, B order, row by row from the top.
                pixmap.argb.insert (pixmap.argb.end(),
                                    {colour.getAlpha(), colour.getRed(), colour.getGreen(), colour.getBlue()});
            }
        pixmaps.push_back (std::move (pixmap));
    }
    return pixmaps;
}

std::vector<platform::StatusNotifierItem::MenuEntry> MakeMenuEntries (const juce::PopupMenu& menu)
{
    std::vector<platform::StatusNotifierItem::MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& entry = it.getItem();
        // Separators carry id 0 and no text; other items keep their ids, so a chosen entry maps
        // back to a TrayCommand.
        if (entry.isSeparator)
            entries.push_back ({0, {}, true});
        else
            entries.push_back ({entry.itemID, entry.text.toStdString(), false});
    }
    return entries;
}

StatusNotifierIcon::StatusNotifierIcon (juce::Image picture)
    : logo (std::move (picture))
{
}

StatusNotifierIcon::~StatusNotifierIcon()
{
    // Unregisters the descriptor callback before item is destroyed along with the other members.
    watchBus (false);
}

bool StatusNotifierIcon::start (const juce::String& busAddress)
{
    // The program's actions run from the message queue, never inside the bus's handling (a box's
    // modal loop would pump the bus again); this icon may be gone by then.
    juce::WeakReference<StatusNotifierIcon> weak (this);
    // later defers an action to the message queue and drops it if this icon was destroyed before
    // it runs.
    const auto later = [weak] (std::function<void (StatusNotifierIcon&)> action)
    {
        juce::MessageManager::callAsync (
            [weak, action]
            {
                if (auto* self = weak.get())
                    action (*self);
            });
    };
    platform::StatusNotifierItem::Callbacks callbacks;
    callbacks.activate = [later] (int, int)
    {
        // as a double click on the icon
        later ([] (StatusNotifierIcon& self) { self.report (kTrayOpenSettings); });
    };
    callbacks.contextMenu = [later] (int x, int y)
    {
        later (
            [x, y] (StatusNotifierIcon& self)
            {
                if (self.onContextMenu)
                    self.onContextMenu ({x, y});
            });
    };
    callbacks.menuCommand = [later] (int command)
    { later ([command] (StatusNotifierIcon& self) { self.report (command); }); };
    callbacks.registrationChanged = [later] (bool registered)
    {
        later (
            [registered] (StatusNotifierIcon& self)
            {
                if (self.onRegistrationChanged)
                    self.onRegistrationChanged (registered);
            });
    };
    // Retries skip the queue hop because the timer already fires on the message thread; item is
    // checked again at that point.
    callbacks.retryLater = [weak] (int delayMs)
    {
        juce::Timer::callAfterDelay (delayMs,
                                     [weak]
                                     {
                                         if (auto* self = weak.get(); self != nullptr && self->item != nullptr)
                                             self->item->RetryRegistration();
                                     });
    };
    // Stops watching an earlier item's descriptor before that item is replaced.
    watchBus (false);
    item = std::make_unique<platform::StatusNotifierItem> ("WvGamingTray", TitleText(), std::move (callbacks));
    item->SetIcon (MakeIconPixmaps (logo));
    // Built by the same buildTrayMenu as the popup menu, so the command ids match.
    item->SetMenu (MakeMenuEntries (buildTrayMenu()));
    // A failed start leaves item null, so isRegistered, getServiceName and refreshTexts report
    // nothing.
    if (!item->Start (busAddress.toStdString()))
    {
        item.reset();
        return false;
    }
    watchBus (true);
    return true;
}

bool StatusNotifierIcon::isRegistered() const
{
    return item != nullptr && item->IsRegistered();
}

juce::String StatusNotifierIcon::getServiceName() const
{
    return item == nullptr ? juce::String() : juce::String (item->ServiceName());
}

void StatusNotifierIcon::refreshTexts()
{
    if (item == nullptr)
        return;
    item->SetTitle (TitleText());
    item->SetMenu (MakeMenuEntries (buildTrayMenu()));
}

void StatusNotifierIcon::report (int command)
{
    if (onMenuCommand)
        onMenuCommand (command);
}

void StatusNotifierIcon::watchBus (bool watch)
{
#if JUCE_LINUX
    // The old callback is removed first, so the same descriptor is never watched twice.
    if (watchedFd >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (watchedFd);
    // Watch false, or no item, ends the watch with watchedFd at -1.
    watchedFd = watch && item != nullptr ? item->Descriptor() : -1;
    if (watchedFd < 0)
        return;
    juce::WeakReference<StatusNotifierIcon> weak (this);
    // Once the bus went away (the session ends) its closed descriptor is watched no more.
    juce::LinuxEventLoop::registerFdCallback (watchedFd,
                                              [weak] (int)
                                              {
                                                  auto* self = weak.get();
                                                  // A false Process ends the watch from inside its own
                                                  // callback.
                                                  if (self != nullptr && self->item != nullptr &&
                                                      !self->item->Process())
                                                      self->watchBus (false);
                                              });
#else
    juce::ignoreUnused (watch);
#endif
}
} // namespace zov
