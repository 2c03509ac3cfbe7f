#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The program's drop-down list: a dark chamfered box with a blue arrow, and a menu in the
// same colours.
class CustomComboBox : public juce::ComboBox
{
public:
    class LookAndFeel_CustomComboBox : public juce::LookAndFeel_V4
    {
    public:
        void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;
        void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                        int& idealWidth, int& idealHeight) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    private:
        const juce::Colour boxFill{0xff13191c};
        const juce::Colour boxOutline{0xff004f6c};
        const juce::Colour arrow{0xff00b1ff};
        const juce::Colour menuBackground{0xff13191c};
    };

    CustomComboBox();
    ~CustomComboBox() override;

    void SetDisplayText (const juce::String& text);
    // The width at which every item's text fits beside the arrow, at least `minimumWidth`.
    int GetWidthToFit (int minimumWidth) const;
    static constexpr int kArrowRoom = 34;
    const juce::String& GetDisplayText() const { return displayText; }

private:
    juce::String displayText;
    LookAndFeel_CustomComboBox feel;
};
} // namespace zov
