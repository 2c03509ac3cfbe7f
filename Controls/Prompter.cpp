/*
 * Builds the program's alert boxes and wires the function members of Prompter to them. Message,
 * Confirm and Acknowledge capture the owner through a SafePointer and read it only when called, so
 * an owner that has been deleted is passed on as null. All three end in showBox, which varies only
 * the Cancel button and the icon.
 */
#include "Prompter.h"

#include "CustomAlertWindow.h"

namespace zov
{
namespace
{
void showBox (juce::Component* owner, const juce::String& title, const juce::String& text, bool withCancel,
              Prompter::Answer answered)
{
    auto box = std::make_unique<CustomAlertWindow> (
        title, text, TRANS ("OK"), withCancel ? TRANS ("Cancel") : juce::String(), juce::String(),
        withCancel ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::InfoIcon,
        owner != nullptr ? owner->getTopLevelComponent() : nullptr);
    std::function<void (int)> handOn;
    // Only result 1 counts as OK; every other result answers false. Without a callback, Boxes gets
    // an empty function.
    if (answered)
        handOn = [answered = std::move (answered)] (int result) { answered (result == 1); };
    Boxes::Open (std::move (box), owner, std::move (handOn));
}
} // namespace

Prompter::Prompter (juce::Component& owner)
{
    juce::Component::SafePointer<juce::Component> safe (&owner);
    Message = [safe] (const juce::String& title, const juce::String& text)
    { ShowMessageBox (safe.getComponent(), title, text); };
    Confirm = [safe] (const juce::String& title, const juce::String& text, Answer answered)
    { ShowConfirmBox (safe.getComponent(), title, text, std::move (answered)); };
    Acknowledge = [safe] (const juce::String& title, const juce::String& text, std::function<void()> closed)
    { ShowMessageBox (safe.getComponent(), title, text, std::move (closed)); };
}

void Prompter::Ask (const juce::String& title, const juce::String& text, Answer answered) const
{
    // With Confirm cleared, the answer is false at once.
    if (Confirm)
        Confirm (title, text, std::move (answered));
    else if (answered)
        answered (false);
}

void Prompter::ShowMessageBox (juce::Component* owner, const juce::String& title, const juce::String& text,
                               std::function<void()> closed)
{
    Answer answered;
    // `closed` is wrapped as an Answer that ignores the bool.
    if (closed)
        answered = [closed = std::move (closed)] (bool) { closed(); };
    showBox (owner, title, text, false, std::move (answered));
}

void Prompter::ShowConfirmBox (juce::Component* owner, const juce::String& title, const juce::String& text,
                               Answer answered)
{
    showBox (owner, title, text, true, std::move (answered));
}
} // namespace zov
