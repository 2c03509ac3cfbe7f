#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov
{
// The tooltip window of an area (a page and everything on it), present only while the pointer is
// over the area: made on the first entry and dropped once the pointer has left, so an idle
// program with the pointer elsewhere pays nothing. While it exists it hears the area's mouse
// events from here rather than as a listener of the whole desktop: the desktop watches the pointer
// with a timer (up to 50 times a second) for as long as it has such a listener, whereas the area's
// events come only when the pointer does something. Its own timer then runs only while a tip
// waits for its delay (toolkit patch), so a pointer resting on a page costs nothing either.
class TooltipOwner : private juce::MouseListener
{
public:
    TooltipOwner (juce::Component& area, juce::LookAndFeel& look, int delayMs = 700);
    ~TooltipOwner() override;

    // Null while the pointer is outside the area.
    juce::TooltipWindow* GetWindow() const { return window.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    // The window as a listener (its callbacks are its own business otherwise).
    juce::MouseListener* Listener() const { return window.get(); }
    bool PointerInside() const;
    void DropUnlessInside();

    juce::Component& area;
    juce::LookAndFeel& look;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;
    juce::WeakReference<TooltipOwner>::Master masterReference;
    friend class juce::WeakReference<TooltipOwner>;
};
} // namespace zov
