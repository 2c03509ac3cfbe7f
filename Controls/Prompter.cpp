#include "Prompter.h"

#include "CustomAlertWindow.h"

namespace zov
{
namespace
{
void showBox (juce::Component* owner, const juce::String& title, const juce::String& text, bool withCancel,
              Prompter::Answer answered)
{
    juce::Component* parent = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    // The modal manager owns the box from here and deletes it once it is dismissed.
    auto* box = new CustomAlertWindow (title, text, TRANS ("OK"), withCancel ? TRANS ("Cancel") : juce::String(), {},
                                       withCancel ? juce::MessageBoxIconType::QuestionIcon
                                                  : juce::MessageBoxIconType::InfoIcon,
                                       parent);
    box->setAlwaysOnTop (true);
    juce::ModalComponentManager::Callback* callback = nullptr;
    if (answered)
        callback = juce::ModalCallbackFunction::create ([answered = std::move (answered)] (int result)
                                                        { answered (result == 1); });
    box->enterModalState (true, callback, true);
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
    if (Confirm)
        Confirm (title, text, std::move (answered));
    else if (answered)
        answered (false);
}

void Prompter::ShowMessageBox (juce::Component* owner, const juce::String& title, const juce::String& text,
                               std::function<void()> closed)
{
    Answer answered;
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
