#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// Colours of an image button's label for its normal, over and down states.
struct LabelTextColours
{
    juce::uint32 normal = 0, over = 0, down = 0;

    juce::Colour For (const juce::Button& button) const;
};

// The home page's large navigation button: image and label centred as one group above a
// blue glow whose shape depends on the style (0, 1 or any other value).
class ShadowImageLabelButton : public juce::ImageButton
{
public:
    ShadowImageLabelButton (const juce::String& text, int style);

    void SetLabelFont (const juce::Font& font)
    {
        labelFont = font;
        repaint();
    }
    void SetTextColours (juce::uint32 normal, juce::uint32 over, juce::uint32 down);

    // Left edge of the image-and-label group for the given widths.
    static int GroupX (int width, int labelWidth, int imageWidth, bool hasImage, bool hasLabel);

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    juce::Image shadow;
    juce::Font labelFont;
    LabelTextColours colours;
};

// A small image with its label to the right; draws nothing without an image.
class ImageLabelButton : public juce::ImageButton
{
public:
    explicit ImageLabelButton (const juce::String& text);

    void SetLabelFont (const juce::Font& font)
    {
        labelFont = font;
        repaint();
    }
    void SetTextColours (juce::uint32 normal, juce::uint32 over, juce::uint32 down);
    int GetBestWidth() const;

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    const int marginTop = 1, marginLeft = 5, marginBottom = 1, marginRight = 5;
    juce::Font labelFont;
    LabelTextColours colours;
};
} // namespace zov
