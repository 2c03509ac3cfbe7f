#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// Flat 3-pixel scroll bars in the program's blue.
class LookAndFeel_Scrollbar : public juce::LookAndFeel_V4
{
public:
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 3; }
};

// A call-out box that draws only its drop shadow, computed once, so its content shows alone.
class LookAndFeel_CallOutBox : public juce::LookAndFeel_V4
{
public:
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&,
                                   juce::Image& cachedImage) override;
};

// The toolkit's label drawing, limited to two lines.
class MultilineLabelLookAndFeel : public juce::LookAndFeel_V4
{
public:
    MultilineLabelLookAndFeel() = default;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    const int maximumLines = 2;
};
} // namespace zov
