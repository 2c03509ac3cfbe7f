#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>

namespace zov::tray
{
// The tray's icon in an XEmbed tray area (the system tray of panels that know no
// StatusNotifierItem): a small window of its own on a private X connection, so the toolkit's
// display and its repaint timers are never involved. It asks to dock whenever it is wanted and a
// tray area owns "_NET_SYSTEM_TRAY_S<screen>", and again whenever a new area takes over (a panel
// restart); it learns of both from the X server, nothing polls. It draws the picture at the size
// the area gives it and reports clicks.
//
// Make it, call it and destroy it on the message thread.
class XEmbedIcon
{
public:
    // picture(size): the logo drawn at size x size pixels.
    XEmbedIcon (std::function<juce::Image (int size)> picture, const std::string& title);
    ~XEmbedIcon();
    XEmbedIcon (const XEmbedIcon&) = delete;
    XEmbedIcon& operator= (const XEmbedIcon&) = delete;

    std::function<void()> onRightPress;
    std::function<void()> onLeftDoubleClick;

    // Whether the icon should sit in a tray area (while none runs it waits for one).
    void SetWanted (bool wanted);

    bool IsTrayAreaRunning() const { return manager != 0; }
    // Taken in by a tray area (its window has the area's for parent).
    bool IsDocked() const { return docked; }
    unsigned long Window() const { return window; }

    // The size hints tray areas read: the smallest size worth drawing and the usual one.
    static constexpr int kMinimumSize = 16;
    static constexpr int kBaseSize = 24;
    static constexpr int kMaximumSize = 64;

private:
    void WatchManager (unsigned long newManager);
    void Dock();
    void Undock();
    void AskForSize (int minimum, int base);
    void HandleEvents();
    void Handle (void* event);
    void Paint();

    std::function<juce::Image (int)> picture;
    std::string title;
    void* display = nullptr;
    unsigned long root = 0;
    unsigned long selection = 0;
    unsigned long managerAtom = 0;
    unsigned long opcodeAtom = 0;
    unsigned long manager = 0;
    unsigned long window = 0;
    int width = kBaseSize;
    int height = kBaseSize;
    int askedSize = kMinimumSize;
    bool wanted = false;
    bool docked = false;
    unsigned long lastLeftPress = 0;
    bool hasLeftPress = false;
    juce::Image drawn; // the picture at drawnSize
    int drawnSize = 0;
    int fd = -1;
};
} // namespace zov::tray
