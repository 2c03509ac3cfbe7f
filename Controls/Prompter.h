#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// How a page, dialog or recorder shows a box: a message with OK, or a question answered with
// OK (true) or Cancel (false). By default both are the program's box (zov::Boxes: one after
// another, centred on the window of the component the prompter was made with); tests replace the
// members.
//
// Neither waits: Message shows the box (or queues it behind the open one) and returns, Confirm
// hands the answer to `answered` later, on the message thread, at most once. Only the user
// answers: OK, Cancel, Return (OK), Escape or the window's close (Cancel for a question, OK for a
// message); a box hidden or minimised stays unanswered and open, and a box that goes away
// unanswered (the program quits first) answers nothing. The page that asked may be gone by the
// time the answer comes: an answer touches it through a SafePointer only.
struct Prompter
{
    using Answer = std::function<void (bool ok)>;

    explicit Prompter (juce::Component& owner);

    std::function<void (const juce::String& title, const juce::String& text)> Message;
    std::function<void (const juce::String& title, const juce::String& text, Answer answered)> Confirm;
    // A message whose closing matters (the program restarts after it, say): `closed` runs once
    // the box is dismissed, under the same terms as Confirm's answer.
    std::function<void (const juce::String& title, const juce::String& text, std::function<void()> closed)> Acknowledge;

    // Asks through Confirm, or answers Cancel at once when there is none.
    void Ask (const juce::String& title, const juce::String& text, Answer answered) const;

    // The real boxes, for whoever needs them without a prompter.
    static void ShowMessageBox (juce::Component* owner, const juce::String& title, const juce::String& text,
                                std::function<void()> closed = nullptr);
    static void ShowConfirmBox (juce::Component* owner, const juce::String& title, const juce::String& text,
                                Answer answered);
};
} // namespace zov
