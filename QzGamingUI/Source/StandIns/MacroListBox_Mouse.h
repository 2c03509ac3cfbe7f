// Stand-in until the macro editor's list lands: the interface the macro page uses.
#pragma once

#include "MacroListComponent_Mouse.h"

#include <memory>
#include <vector>

// Owns its rows and relays any change message it hears as its own.
class MacroListBox_Mouse : public juce::Component, public juce::ChangeBroadcaster, private juce::ChangeListener
{
public:
    MacroListBox_Mouse() = default;
    // The pointers do not own the rows and stay valid only until ClearMacros destroys them.
    std::vector<MacroListComponent_Mouse*> GetRows() const
    {
        std::vector<MacroListComponent_Mouse*> out;
        for (auto& r : rows)
            out.push_back (r.get());
        return out;
    }
    void ClearMacros() { rows.clear(); }
    void AddSavedMacro (const juce::String&) {}
    void ReplaceSavedMacro (const juce::String&) {}

private:
    // Forwards a change from any source it listens to, so a listener on the box hears it.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { sendChangeMessage(); }
    std::vector<std::unique_ptr<MacroListComponent_Mouse>> rows;
};
