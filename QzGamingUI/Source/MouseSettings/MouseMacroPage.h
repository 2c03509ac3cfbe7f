#pragma once

#include "RowDrag.h"

#include <Macro/MacroListBox_Mouse.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace zov
{
class MouseComponent;

// The macro page: the shared mouse picture above the macro library. It starts the drags of the
// library's rows onto the picture's buttons and keeps the picture's marks and the list in step
// with the library through the hub (channels 0 and 7 to 11).
class MouseMacroPage : public juce::Component, public juce::ChangeListener, public juce::DragAndDropContainer
{
public:
    MouseMacroPage();
    ~MouseMacroPage() override;

    // Takes the shared picture into this page at its place.
    void ShowMouseComponent();

    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void ClearMacros();
    void OnMacroAdded (const juce::String& name);
    void OnMacroRenamed (const juce::String& oldName, const juce::String& newName);
    void OnMacroDeleted (const juce::String& name);
    void OnMacroSavedToLocal (const juce::String& name);
    void OnMacroReplaced (const juce::String& name);

    // Starts the drag of a library row; tests record it instead.
    zov::RowDragStarter startRowDrag;

    zov::MacroListBox_Mouse& GetList() { return list; }

private:
    zov::MouseComponent& picture;
    zov::MacroListBox_Mouse list;
    std::array<juce::String, 6> listenerKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseMacroPage)
};
} // namespace zov
