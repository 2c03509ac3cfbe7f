#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The main window's look: a black title bar with its own close and minimise buttons.
class LookAndFeel_SarvikPk : public juce::LookAndFeel_V4
{
public:
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
};
} // namespace zov
