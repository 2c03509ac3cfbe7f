// Stand-in until the macro editor's dialog lands: the interface the common-function panel uses.
#pragma once

#include <Common/Sarvik/MacroSet.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MacroEditComponent_Mouse : public juce::Component
{
public:
    MacroEditComponent_Mouse (const juce::String& title, const zov::sarvik::MacroSet& r,
                              const std::vector<zov::sarvik::MacroSet>& existing)
        : record (r)
    {
        setName (title);
        juce::ignoreUnused (existing);
    }
    zov::sarvik::MacroSet GetMacro() const { return record; }

private:
    zov::sarvik::MacroSet record;
};
