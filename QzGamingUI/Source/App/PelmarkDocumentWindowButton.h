#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// A title-bar button of the main window: a white shape on black, black on white under the mouse.
class PelmarkDocumentWindowButton : public juce::Button
{
public:
    PelmarkDocumentWindowButton (const juce::String& name, juce::Path normal, juce::Path toggled);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::Path normalShape, toggledShape;
};
} // namespace zov
