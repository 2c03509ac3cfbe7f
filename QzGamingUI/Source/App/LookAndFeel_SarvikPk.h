#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The main window's look: a black title bar with its own close and minimise buttons, and every
// message box opened from the window's components as the program's CustomAlertWindow.
class LookAndFeel_SarvikPk : public juce::LookAndFeel_V4
{
public:
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
};
} // namespace zov
