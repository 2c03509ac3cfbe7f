#pragma once

#include <Common/Mouse/MouseWork.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// Shows that the program waits on the mouse for the user: once an action the user started
// (MouseWorkClient::RunForUser) has not come back within kDelayMs, the pointer is a busy
// pointer anywhere over the window, until no such action is left (its result, or the box that
// tells of it) or the sign goes with its window. Nothing else changes: the window takes input as
// before, and a quick action shows nothing.
//
// Each control picks its own pointer (most keep the plain arrow, a text field its I-beam), so
// the sign lends the busy pointer to the control under the pointer, and gives the control its
// own back when the pointer leaves it or the wait ends. Message thread only.
class WaitSign : private juce::Timer, private juce::MouseListener
{
public:
    static constexpr int kDelayMs = 500;

    explicit WaitSign (juce::Component& window, MouseWork& work = MouseWork::GetInstance());
    ~WaitSign() override;

    bool IsShown() const { return shown; }

private:
    void Follow();
    void Show (bool on);
    void Cover (juce::Component* under);
    void Uncover();

    void timerCallback() override;
    void mouseEnter (const juce::MouseEvent& e) override { Cover (e.eventComponent); }
    void mouseMove (const juce::MouseEvent& e) override { Cover (e.eventComponent); }
    void mouseExit (const juce::MouseEvent& e) override;

    juce::Component& window;
    MouseWork& work;
    juce::String listenerKey;
    bool shown = false;
    juce::Component::SafePointer<juce::Component> covered; // wears the busy pointer now
    juce::MouseCursor coveredOwn;                          // what it wore before

    JUCE_DECLARE_NON_COPYABLE (WaitSign)
};
} // namespace zov
