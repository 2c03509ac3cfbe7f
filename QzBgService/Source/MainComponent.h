#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::bg
{
// The content of the hidden window (never seen).
class MainComponent final : public juce::Component
{
public:
    MainComponent();
    void resized() override {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
} // namespace zov::bg
