#include "TaskbarComponent.h"

#include <Common/Interface/InterfaceFont.h>
#include <Controls/WindowSystem.h>

namespace zov
{
juce::PopupMenu buildTrayMenu()
{
    juce::PopupMenu menu;
    menu.addItem (kTrayOpenSettings, TRANS ("Open SARVIK Wireless Mouse K5"));
    menu.addItem (kTrayCheckUpdates, TRANS ("Check for updates"));
    menu.addSeparator();
    menu.addItem (kTrayQuit, TRANS ("Quit SARVIK Wireless Mouse K5"));
    return menu;
}

TaskbarComponent::TaskbarComponent (juce::Image logo)
    : menuLookAndFeel (24.0f)
    , icon (std::move (logo))
{
}

TaskbarComponent::~TaskbarComponent()
{
    stopTimer();
    menuWatch.Stop();
}

void TaskbarComponent::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        rightPressed();
}

void TaskbarComponent::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (event.mods.isLeftButtonDown())
        leftDoubleClicked();
}

void TaskbarComponent::rightPressed()
{
    // The menu closes at once while none of our windows has the focus (the toolkit takes that
    // for a switch to another program): a window of ours that was clicked takes it; otherwise
    // the menu takes it when it opens.
    if (auto* peer = getPeer())
        peer->grabFocus();
    startTimer (25);
}

void TaskbarComponent::leftDoubleClicked()
{
    report (kTrayOpenSettings);
}

void TaskbarComponent::timerCallback()
{
    stopTimer();
    showMenu();
}

void TaskbarComponent::showMenu (juce::Rectangle<int> target)
{
    // The menu is written with the interface font: a click that comes while the font still
    // loads opens the menu once it is there, never waiting for it here.
    juce::WeakReference<TaskbarComponent> weak (this);
    sarvik::AfterInterfaceFont (
        [weak, target]
        {
            if (auto* self = weak.get())
                self->openMenu (target);
        });
}

void TaskbarComponent::openMenu (juce::Rectangle<int> target)
{
    // One menu at a time: another right click on the icon replaces the open one.
    juce::PopupMenu::dismissAllActiveMenus();
    auto menu = buildTrayMenu();
    menu.setLookAndFeel (&menuLookAndFeel);
    auto options = juce::PopupMenu::Options();
    if (!target.isEmpty() || target.getPosition() != juce::Point<int>())
        options = options.withTargetScreenArea (target);
    juce::WeakReference<TaskbarComponent> weak (this);
    const int serial = ++menuSerial;
    menu.showMenuAsync (options,
                        [weak, serial] (int chosen)
                        {
                            if (auto* self = weak.get())
                            {
                                if (serial == self->menuSerial)
                                    self->menuWatch.Stop();
                                self->report (chosen);
                            }
                        });
    auto* shown = juce::Component::getCurrentlyModalComponent();
    // Opened from an icon window that is not the toolkit's, or for a host over the bus, no window
    // of ours has the focus and the menu would close at once: the menu takes it.
    if (!juce::Process::isForegroundProcess() && shown != nullptr)
        if (auto* peer = shown->getPeer())
            peer->grabFocus();
    menuWatch.Start (shown);
}

void TaskbarComponent::MenuWatch::Start (juce::Component* shown)
{
    Stop();
    menu = shown;
    if (menu != nullptr)
        startTimer (20);
}

void TaskbarComponent::MenuWatch::Stop()
{
    stopTimer();
    if (grabbed)
        WindowSystem::Release();
    grabbed = false;
    menu = nullptr;
}

void TaskbarComponent::MenuWatch::timerCallback()
{
    if (menu == nullptr || !menu->isShowing())
    {
        Stop();
        return;
    }
    auto& desktop = juce::Desktop::getInstance();
    if (!grabbed)
    {
        // The menu must be on screen first; another program may hold the pointer a moment longer.
        grabbed = WindowSystem::Grab (*menu);
        clicks = desktop.getMouseButtonClickCounter();
        return;
    }
    if (desktop.getMouseButtonClickCounter() == clicks)
        return;
    clicks = desktop.getMouseButtonClickCounter();
    if (!menu->getScreenBounds().contains (desktop.getMainMouseSource().getScreenPosition().roundToInt()))
        juce::PopupMenu::dismissAllActiveMenus();
}

void TaskbarComponent::report (int command)
{
    if (onMenuCommand)
        onMenuCommand (command);
}
} // namespace zov
