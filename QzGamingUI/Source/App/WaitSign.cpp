/*
 * Makes the pointer a busy pointer over a window while MouseWork reports user waits. Follow reacts
 * to each change in the wait count and starts a kDelayMs timer. The timer shows the sign only if
 * waits remain when it fires. Showing listens to the window's mouse events, and Cover lends the
 * busy pointer to one component at a time, remembering its own pointer so that Uncover can restore
 * it.
 */
#include "WaitSign.h"

namespace zov
{
WaitSign::WaitSign (juce::Component& w, MouseWork& mouseWork)
    : window (w)
    , work (mouseWork)
{
    // Also called at once, so that a wait already under way is picked up.
    listenerKey = work.AddUserWaitListener ([this] { Follow(); });
    Follow();
}

WaitSign::~WaitSign()
{
    // The listener is removed first, so Follow cannot run during teardown; Show(false) gives the
    // covered control its pointer back.
    work.RemoveUserWaitListener (listenerKey);
    stopTimer();
    Show (false);
}

void WaitSign::Follow()
{
    if (work.UserWaits() == 0)
    {
        stopTimer();
        Show (false);
    }
    else if (!shown && !isTimerRunning())
    {
        // The timer is not restarted while it runs, so later changes do not push the 500 ms back.
        startTimer (kDelayMs);
    }
}

void WaitSign::timerCallback()
{
    stopTimer();
    // The waits may have ended while the timer ran; then nothing is shown.
    if (work.UserWaits() > 0)
        Show (true);
}

void WaitSign::Show (bool on)
{
    if (on == shown)
        return;
    shown = on;
    if (!on)
    {
        window.removeMouseListener (this);
        Uncover();
        return;
    }
    window.addMouseListener (this, true);
    Cover (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse());
}

void WaitSign::Cover (juce::Component* under)
{
    // Ignores components outside this window, and any component when the sign is not shown.
    if (!shown || under == nullptr || (under != &window && !window.isParentOf (under)))
        return;
    if (under == covered.getComponent())
    {
        // A control that picks its pointer as it moves has picked its own again.
        if (under->getMouseCursor() != juce::MouseCursor::WaitCursor)
            under->setMouseCursor (juce::MouseCursor::WaitCursor);
        return;
    }
    // The previous control gets its own pointer back before another is covered.
    Uncover();
    covered = under;
    coveredOwn = under->getMouseCursor();
    under->setMouseCursor (juce::MouseCursor::WaitCursor);
}

void WaitSign::Uncover()
{
    if (auto* c = covered.getComponent())
        c->setMouseCursor (coveredOwn);
    covered = nullptr;
    coveredOwn = {};
}

void WaitSign::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == covered.getComponent())
        Uncover();
}
} // namespace zov
