#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::bg
{
// The background program's window, never made visible. On Linux it stays off the desktop: a
// native window there would only cost an X window and its buffers.
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (const juce::String& name);
    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
} // namespace zov::bg
