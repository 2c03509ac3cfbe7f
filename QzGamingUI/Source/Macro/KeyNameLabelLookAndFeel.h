#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The key name of a recorder row: a dark box with a blue frame over the top 36 pixels, the
// name in white, centred on one line and squeezed rather than cut.
class KeyNameLabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawLabel (juce::Graphics&, juce::Label&) override;
};
} // namespace zov
