/*
 * Drives a component as a desktop window from the test's thread. The constructor puts the
 * component on the desktop, and each action feeds mouse or key events straight into its peer.
 * After each action the driver dispatches messages for a few milliseconds, so the component has
 * reacted before the next step. Mouse events carry their own clock. A last function sets a
 * window's WM_STATE over a separate X connection.
 */
#include "UiDriver.h"

#include "MessagePump.h"

namespace qztest
{
UiDriver::UiDriver (juce::Component& component, int width, int height)
    : comp (component)
{
    if (width > 0 && height > 0)
        comp.setSize (width, height);
    // A component still without a size, whether from the arguments or its own, gets 200 x 100.
    if (comp.getWidth() <= 0 || comp.getHeight() <= 0)
        comp.setSize (200, 100);
    comp.setTopLeftPosition (50, 50);
    comp.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    comp.setVisible (true);
    // Event times start at the wall clock; each mouse event then comes 10 ms after the last,
    // whatever the real time.
    time = juce::Time::currentTimeMillis();
    pump (30);
}

UiDriver::~UiDriver()
{
    if (comp.isOnDesktop())
        comp.removeFromDesktop();
}

juce::ComponentPeer& UiDriver::peer() const
{
    auto* p = comp.getPeer();
    jassert (p != nullptr);
    return *p;
}

juce::Point<float> UiDriver::toPeer (juce::Point<int> position) const
{
    return peer().getComponent().getLocalPoint (&comp, position).toFloat();
}

void UiDriver::mouseEvent (juce::Point<int> position, juce::ModifierKeys mods)
{
    time += 10;
    // The global modifier state is set too, so code that reads it agrees with the event.
    juce::ModifierKeys::currentModifiers = mods;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (position), mods,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
}

void UiDriver::click (juce::Point<int> position, juce::ModifierKeys buttons)
{
    // The hover comes first, so the component sees the mouse move onto it before the press.
    hover (position);
    press (position, buttons);
    release (position);
}

void UiDriver::click (const juce::Component& target)
{
    click (CentreIn (comp, target));
}

void UiDriver::press (juce::Point<int> position, juce::ModifierKeys buttons)
{
    mouseEvent (position, buttons);
    pump (5);
}

void UiDriver::release (juce::Point<int> position)
{
    mouseEvent (position, juce::ModifierKeys());
    pump (5);
}

void UiDriver::hover (juce::Point<int> position)
{
    mouseEvent (position, juce::ModifierKeys());
    pump (5);
}

void UiDriver::drag (juce::Point<int> from, juce::Point<int> to, int steps)
{
    const auto held = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    hover (from);
    press (from, held);
    for (int i = 1; i <= steps; ++i)
    {
        // From (0,0) to (100,50) in 4 steps gives (25,12), (50,25), (75,37) and (100,50), by
        // integer division. With steps of 0 or fewer, the drag presses and then releases at to.
        mouseEvent (from + (to - from) * i / steps, held);
        pump (5);
    }
    release (to);
}

void UiDriver::key (const juce::KeyPress& keyPress)
{
    peer().handleKeyPress (keyPress);
    pump (5);
}

void UiDriver::type (const juce::String& text)
{
    // Each character becomes a key press whose code is the character, with no modifiers. Messages
    // are dispatched once, after the whole text.
    for (auto c : text)
        peer().handleKeyPress (juce::KeyPress (static_cast<int> (c), juce::ModifierKeys(), c));
    pump (5);
}

void UiDriver::pump (int milliseconds)
{
    qztest::DispatchMessagesFor (milliseconds);
}

juce::Image UiDriver::snapshot() const
{
    return comp.createComponentSnapshot (comp.getLocalBounds(), true, 1.0f);
}

juce::Point<int> CentreIn (const juce::Component& ancestor, const juce::Component& child)
{
    // A child at (20,20) that is 80 x 40 gives (60,40) in the ancestor's coordinates.
    return ancestor.getLocalPoint (&child, child.getLocalBounds().getCentre());
}
} // namespace qztest

// Xlib last: its macros would change the toolkit's headers above.
#include <X11/Xlib.h>

namespace qztest
{
void SetWindowManagerState (juce::Component& window, bool iconic)
{
    // The function opens its own connection, so it does nothing without a display. XSync makes the
    // server finish the change before the connection closes.
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    const Atom state = XInternAtom (display, "WM_STATE", 0);
    long data[2] = {iconic ? 3L /* IconicState */ : 1L /* NormalState */, 0L};
    const auto handle = (::Window) (juce::pointer_sized_uint) window.getWindowHandle();
    // As the window manager does: an iconic window is unmapped, and mapped again when it comes back.
    XChangeProperty (display, handle, state, state, 32, PropModeReplace, reinterpret_cast<unsigned char*> (data), 2);
    if (iconic)
        XUnmapWindow (display, handle);
    else
        XMapWindow (display, handle);
    XSync (display, 0);
    XCloseDisplay (display);
}
} // namespace qztest
