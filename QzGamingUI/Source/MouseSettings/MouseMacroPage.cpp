/*
 * Builds the macro page around the shared mouse picture and the macro library list. A change
 * message from the list becomes a drag of the row that asked for one, and hub signals about macros
 * are passed on to the picture's saved marks and to the list. The hub keys are kept so the
 * destructor can remove each listener. The picture is held by reference and is only detached in
 * the destructor, never deleted.
 */
#include "MouseMacroPage.h"

#include "MouseComponent.h"
#include "RowDrag.h"

#include <Common/Mouse/SignalHub.h>

namespace zov
{
MouseMacroPage::MouseMacroPage()
    : picture (*zov::MouseComponent::GetInstance())
{
    // The drag description is the row's index as a var and the row is the drag source; no image,
    // no offset, and the drag stays inside this window.
    startRowDrag = [this] (int index, zov::MacroListComponent_Mouse& row)
    { startDragging (juce::var (index), &row, juce::ScaledImage(), false, nullptr, nullptr); };

    list.setBounds (0, 553, 1716, 284);
    list.addChangeListener (this);
    addAndMakeVisible (list);

    auto& hub = zov::SignalHub::GetInstance();
    // One key per subscription, matching the six slots of listenerKeys. The rename listener is the
    // only one registered without a channel.
    listenerKeys = {
        hub.AddMouseInfoListener (zov::FactoryReset, [this] (const zov::SarvikMouseInfo&) { ClearMacros(); }),
        hub.AddTextListener (zov::MacroCreated, [this] (const juce::String& n) { OnMacroAdded (n); }),
        hub.AddTextPairListener ([this] (const juce::String& o, const juce::String& n) { OnMacroRenamed (o, n); }),
        hub.AddTextListener (zov::MacroDeleted, [this] (const juce::String& n) { OnMacroDeleted (n); }),
        hub.AddTextListener (zov::MacroSavedToLocal, [this] (const juce::String& n) { OnMacroSavedToLocal (n); }),
        hub.AddTextListener (zov::MacroReplaced, [this] (const juce::String& n) { OnMacroReplaced (n); }),
    };
}

MouseMacroPage::~MouseMacroPage()
{
    auto& hub = zov::SignalHub::GetInstance();
    for (const auto& key : listenerKeys)
        hub.RemoveListener (key);
    list.removeChangeListener (this);
    // The picture is shared and outlives the page.
    if (picture.getParentComponent() == this)
        removeChildComponent (&picture);
}

void MouseMacroPage::ShowMouseComponent()
{
    picture.setBounds (408, 27, zov::MouseComponent::kWidth, zov::MouseComponent::kHeight);
    picture.setVisible (true);
    // The picture may still sit in another page. Adding it here moves it, since a JUCE component
    // has only one parent.
    addChildComponent (picture);
}

void MouseMacroPage::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Any row's change message may be a drag request. StartFirstRequestedRowDrag gets the list's
    // rows and the starter to call.
    zov::StartFirstRequestedRowDrag (list.GetRows(), startRowDrag);
}

void MouseMacroPage::ClearMacros()
{
    list.ClearMacros();
}

void MouseMacroPage::OnMacroAdded (const juce::String& name)
{
    picture.RefreshMacroSavedState (name);
}

void MouseMacroPage::OnMacroRenamed (const juce::String& oldName, const juce::String& newName)
{
    picture.OnMacroRenamed (oldName, newName);
}

void MouseMacroPage::OnMacroDeleted (const juce::String& name)
{
    picture.MarkMacroUnsaved (name);
}

void MouseMacroPage::OnMacroSavedToLocal (const juce::String& name)
{
    picture.MarkMacroSaved (name);
    // A macro saved locally marks the picture and also enters the library list. A replaced one,
    // below, updates its entry instead.
    list.AddSavedMacro (name);
}

void MouseMacroPage::OnMacroReplaced (const juce::String& name)
{
    picture.MarkMacroSaved (name);
    list.ReplaceSavedMacro (name);
}
} // namespace zov
