#pragma once

#include "KeyNameLabelLookAndFeel.h"

#include "Common/Sarvik/MacroSet.h"
#include "Controls/GUIButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace zov
{
// The single-key recorder of the custom macro page: shows the stored key combination, one row
// per modifier class and one for the main key. Without the keyboard capture it records
// nothing: Record stays "Record" and a WARNING says why.
class NewMacroKeystroke_Mouse : public juce::Component
{
public:
    // Takes the key downs of a keystroke macro (other events carry no key of the combination).
    explicit NewMacroKeystroke_Mouse (const std::vector<sarvik::MacroEvent>& events);
    ~NewMacroKeystroke_Mouse() override;

    // The recorded key downs in order, then a release of each in reverse order.
    std::vector<sarvik::MacroEvent> GetMacroEvents() const;
    void ToggleRecording();
    bool IsRecording() const { return false; }

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<sarvik::MacroEvent> keys;
    KeyNameLabelLookAndFeel rowFeel;
    std::vector<std::unique_ptr<juce::Label>> rows;
    GUIButton recordButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewMacroKeystroke_Mouse)
};
} // namespace zov
