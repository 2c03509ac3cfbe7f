#include "Prompter.h"

#include "CustomAlertWindow.h"

namespace zov
{
namespace
{
int runBox (juce::Component* owner, const juce::String& title, const juce::String& text, bool withCancel)
{
    juce::Component* parent = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    CustomAlertWindow box (title, text, TRANS ("OK"), withCancel ? TRANS ("Cancel") : juce::String(), {},
                           withCancel ? juce::MessageBoxIconType::QuestionIcon : juce::MessageBoxIconType::InfoIcon,
                           parent);
    box.setAlwaysOnTop (true);
#if JUCE_MODAL_LOOPS_PERMITTED
    return box.runModalLoop();
#else
    return 0;
#endif
}
} // namespace

Prompter::Prompter (juce::Component& owner)
{
    juce::Component::SafePointer<juce::Component> safe (&owner);
    Message = [safe] (const juce::String& title, const juce::String& text)
    { ShowMessageBox (safe.getComponent(), title, text); };
    Confirm = [safe] (const juce::String& title, const juce::String& text)
    { return ShowConfirmBox (safe.getComponent(), title, text); };
}

void Prompter::ShowMessageBox (juce::Component* owner, const juce::String& title, const juce::String& text)
{
    runBox (owner, title, text, false);
}

bool Prompter::ShowConfirmBox (juce::Component* owner, const juce::String& title, const juce::String& text)
{
    return runBox (owner, title, text, true) == 1;
}
} // namespace zov
