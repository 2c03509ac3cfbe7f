#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace qztest
{
// Drives a component the way a person would, through its window's peer, so mouse and
// keyboard events take the same road as real ones (hit testing, focus, listeners).
class UiDriver
{
public:
    // Puts the component on the desktop as its own window at the given size and shows it.
    explicit UiDriver (juce::Component& component, int width = -1, int height = -1);
    ~UiDriver();

    juce::ComponentPeer& peer() const;

    // Positions are in the coordinates of the driven component.
    void click (juce::Point<int> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void click (const juce::Component& target); // at the centre of a child
    void press (juce::Point<int> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void release (juce::Point<int> position);
    void hover (juce::Point<int> position);
    // Presses at one point, moves there in steps with the button held, releases at the other
    // (a drag-and-drop goes through the toolkit's own drag machinery).
    void drag (juce::Point<int> from, juce::Point<int> to, int steps = 10);

    // Sends one key press to the focused component; each character of text as its own key.
    void key (const juce::KeyPress& keyPress);
    void type (const juce::String& text);

    // Runs the message loop for a while so that async updates, timers and repaints happen.
    static void pump (int milliseconds = 20);

    // Paints the component into an image (its own size, scale 1).
    juce::Image snapshot() const;

private:
    juce::Point<float> toPeer (juce::Point<int> position) const;
    void mouseEvent (juce::Point<int> position, juce::ModifierKeys mods);

    juce::Component& comp;
    juce::int64 time = 0;
};

// What a window manager does when it minimises a window (iconic) or gives it back: the WM_STATE
// property the toolkit reads, and the window unmapped or mapped again, on the window of `window`'s
// peer (Xvfb runs no window manager).
void SetWindowManagerState (juce::Component& window, bool iconic);

// The point at the centre of a child, in the coordinates of an ancestor.
juce::Point<int> CentreIn (const juce::Component& ancestor, const juce::Component& child);
} // namespace qztest
