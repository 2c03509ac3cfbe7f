#pragma once

#include "PopupMenuLAF.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace zov
{
// Menu command ids, shared with the application.
enum TrayCommand
{
    kTrayDismissed = 0,
    kTrayQuit = 1,
    kTrayOpenSettings = 2,
    kTrayCheckUpdates = 3
};

// The tray menu, texts in the current language: Open, Check for updates, separator, Quit.
juce::PopupMenu buildTrayMenu();

// What the notification-area icon does, whichever window shows it (on Linux an XEmbedIcon or a
// StatusNotifierItem's host): a right press opens the menu a moment later, a left double click
// opens the settings program. It only reports the chosen command.
class TaskbarComponent : public juce::Component, private juce::Timer
{
public:
    explicit TaskbarComponent (juce::Image logo);
    ~TaskbarComponent() override;

    std::function<void (int)> onMenuCommand;

    const juce::Image& getIconImage() const { return icon; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The icon's clicks, from whatever window shows it.
    void rightPressed();
    void leftDoubleClicked();

    // Opens the menu now, at the given screen point (or the mouse position when null).
    void showMenu (juce::Rectangle<int> target = {});

private:
    void timerCallback() override;
    void openMenu (juce::Rectangle<int> target);
    void report (int command);

    // While a menu is open it takes the display's clicks and keys (once it is on screen), so that
    // Escape and a click outside it close it with no window manager to move the focus; a click
    // outside comes to it and closes it.
    struct MenuWatch : juce::Timer
    {
        juce::Component::SafePointer<juce::Component> menu;
        bool grabbed = false;
        int clicks = 0;
        void Start (juce::Component* shown);
        void Stop();
        void timerCallback() override;
    };

    PopupMenuLAF menuLookAndFeel;
    MenuWatch menuWatch;
    int menuSerial = 0; // the menu now open, so an earlier menu's late answer leaves it alone
    juce::Image icon;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaskbarComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TaskbarComponent)
};
} // namespace zov
