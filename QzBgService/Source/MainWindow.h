#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::bg
{
// The background program's window: on the desktop, never made visible.
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace zov::bg
