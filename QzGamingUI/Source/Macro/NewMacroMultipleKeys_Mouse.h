#pragma once

#include "MultipleKeysListBoxComponent.h"

#include "Common/Sarvik/MacroSet.h"
#include "Controls/GUIButton.h"

#include <vector>

namespace zov
{
// The key-sequence recorder of the custom macro page: the stored sequence, one row per key
// press with its delay, editable in place; the fixed-delay settings of the page. Without the
// keyboard capture it records nothing: Record stays "Record" and a WARNING says why.
class NewMacroMultipleKeys_Mouse : public juce::Component
{
public:
    explicit NewMacroMultipleKeys_Mouse (const std::vector<sarvik::MacroEvent>& events);

    bool IsRecording() const { return false; }
    void ToggleRecording();
    std::vector<sarvik::MacroEvent> GetEvents() const { return events; }

    bool IsFixedDelayEnabled() const { return fixedDelayEnabled; }
    void SetFixedDelayEnabled (bool enabled) { fixedDelayEnabled = enabled; }
    uint16_t GetFixedDelay() const { return fixedDelay; }
    void SetFixedDelay (uint16_t ms) { fixedDelay = ms; }

    // Sets the delay before row's key (the row-th delay event, counted from 1); nothing for
    // row 0, which no delay precedes.
    void SetRowDelay (int row, int ms);

    MultipleKeysListBoxComponent& GetList() { return list; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    MultipleKeysListBoxComponent list;
    GUIButton recordButton;
    std::vector<sarvik::MacroEvent> events;
    bool fixedDelayEnabled = false;
    uint16_t fixedDelay = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewMacroMultipleKeys_Mouse)
};
} // namespace zov
