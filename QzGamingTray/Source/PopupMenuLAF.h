#pragma once

#include <Common/Interface/SarvikAssetManager.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zov
{
// The tray menu's look: the toolkit's, in the program font. The font is made when the menu first
// asks for it: the tray's start does not wait for the interface font.
class PopupMenuLAF : public juce::LookAndFeel_V4
{
public:
    explicit PopupMenuLAF (float menuFontHeight)
        : height (menuFontHeight)
    {
    }
    juce::Font getPopupMenuFont() override
    {
        if (!font)
            font = sarvik::SarvikAssetManager::GetInstance()->GetFont (height);
        return *font;
    }

private:
    float height;
    std::optional<juce::Font> font;
};
} // namespace zov
