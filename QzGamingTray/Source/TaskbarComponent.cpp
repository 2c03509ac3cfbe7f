#include "TaskbarComponent.h"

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
    auto menu = buildTrayMenu();
    menu.setLookAndFeel (&menuLookAndFeel);
    auto options = juce::PopupMenu::Options();
    if (!target.isEmpty() || target.getPosition() != juce::Point<int>())
        options = options.withTargetScreenArea (target);
    juce::WeakReference<TaskbarComponent> weak (this);
    menu.showMenuAsync (options,
                        [weak] (int chosen)
                        {
                            if (auto* self = weak.get())
                                self->report (chosen);
                        });
    // Opened from an icon window that is not the toolkit's, or for a host over the bus, no window
    // of ours has the focus and the menu would close at once: the menu takes it.
    if (!juce::Process::isForegroundProcess())
        if (auto* shown = juce::Component::getCurrentlyModalComponent())
            if (auto* peer = shown->getPeer())
                peer->grabFocus();
}

void TaskbarComponent::report (int command)
{
    if (onMenuCommand)
        onMenuCommand (command);
}
} // namespace zov
