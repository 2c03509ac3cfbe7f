#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The tray menu's look: the toolkit's, in the program font.
class PopupMenuLAF : public juce::LookAndFeel_V4
{
public:
    explicit PopupMenuLAF (juce::Font menuFont)
        : font (std::move (menuFont))
    {
    }
    juce::Font getPopupMenuFont() override { return font; }

private:
    juce::Font font;
};
} // namespace zov
