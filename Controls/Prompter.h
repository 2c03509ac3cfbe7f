#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// How a page, dialog or recorder shows a box: a message with OK, or a question answered with
// OK (true) or Cancel (false). By default both are the program's modal box on the top-level
// window of the component the prompter was made with; tests replace the members.
struct Prompter
{
    explicit Prompter (juce::Component& owner);

    std::function<void (const juce::String& title, const juce::String& text)> Message;
    std::function<bool (const juce::String& title, const juce::String& text)> Confirm;

    // The real boxes, for whoever needs them without a prompter.
    static void ShowMessageBox (juce::Component* owner, const juce::String& title, const juce::String& text);
    static bool ShowConfirmBox (juce::Component* owner, const juce::String& title, const juce::String& text);
};
} // namespace zov
