#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::bg
{
// The background program's window, never made visible. On Linux it stays off the desktop: the
// toolkit runs a display-rate timer for every native window, visible or not, which kept the
// idle program waking a hundred times a second.
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace zov::bg
