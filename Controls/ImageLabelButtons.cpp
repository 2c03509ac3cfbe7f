/*
 * Draws two kinds of image button that pair a picture with a text label. Both pick their picture
 * through currentImageOf, which follows the image button's own down, over, normal order. Both
 * colour the label through LabelTextColours::For, which uses the same order.
 * ShadowImageLabelButton first draws a glow at the bottom edge, then centres image and label as
 * one group using GroupX. ImageLabelButton puts the image at the left and the label after it,
 * inside fixed margins. The colour and font setters store the value and repaint.
 */
#include "ImageLabelButtons.h"

#include "ControlPictures.h"

#include <cmath>

namespace zov
{
namespace
{
bool isDown (const juce::Button& b)
{
    // A toggled-on button counts as down, so a toggle keeps its down picture and down colour while
    // it is on.
    return b.isDown() || b.getToggleState();
}

// The image button's own rule for its current picture, reachable from outside the class.
juce::Image currentImageOf (juce::ImageButton& b)
{
    // Each state falls back to the next when its picture is missing: down, then over, then normal.
    if (isDown (b))
        if (auto d = b.getDownImage(); d.isValid())
            return d;
    if (b.isOver())
        if (auto o = b.getOverImage(); o.isValid())
            return o;
    return b.getNormalImage();
}

int lineCount (float height, const juce::Font& font)
{
    // At least one line, even when the area is shorter than the font; e.g. height 40 with a
    // 16-high font gives 2 lines.
    return juce::jmax (1, (int) (height / font.getHeight()));
}

int widthOf (const juce::Font& font, const juce::String& text)
{
    // Rounded up so the label is never measured a fraction narrower than it draws.
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

juce::Colour LabelTextColours::For (const juce::Button& button) const
{
    if (isDown (button))
        return juce::Colour (down);
    if (button.isOver())
        return juce::Colour (over);
    return juce::Colour (normal);
}

ShadowImageLabelButton::ShadowImageLabelButton (const juce::String& text, int style)
    : juce::ImageButton (text)
{
    setButtonText (text);
    using zov::PictureId;
    // Styles 0 and 1 have their own glows; every other value gets Glow2.
    shadow = zov::ControlPictures::Get (style == 0   ? PictureId::Glow0
                                        : style == 1 ? PictureId::Glow1
                                                     : PictureId::Glow2);
}

void ShadowImageLabelButton::SetTextColours (juce::uint32 normal, juce::uint32 over, juce::uint32 down)
{
    colours = {normal, over, down};
    repaint();
}

int ShadowImageLabelButton::GroupX (int width, int labelWidth, int imageWidth, bool hasImage, bool hasLabel)
{
    int used = 0;
    if (hasImage)
        used += imageWidth;
    if (hasLabel)
        used += labelWidth;
    // Half the free width, clamped so an overfull group starts at 0; e.g. width 200, image 40,
    // label 60 gives x = 50.
    return juce::jmax (0, width - used) / 2;
}

void ShadowImageLabelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    if (shadow.isValid())
        g.drawImageAt (shadow, 0, shadow.getHeight() > h ? 0 : h - shadow.getHeight());

    const auto image = currentImageOf (*this);
    const auto label = getButtonText();
    const int labelWidth = widthOf (labelFont, label);
    int x = GroupX (w, labelWidth, image.getWidth(), image.isValid(), label.isNotEmpty());

    if (image.isValid())
    {
        // Centred vertically, or at the top when the image is taller than the button.
        const int y = juce::jmax (0, (h - image.getHeight()) / 2);
        getLookAndFeel().drawImageButton (g, const_cast<juce::Image*> (&image), x, y, image.getWidth(),
                                          image.getHeight(), juce::Colours::transparentBlack, 1.0f, *this);
        x += image.getWidth();
    }
    if (label.isNotEmpty())
    {
        g.setColour (colours.For (*this));
        g.setFont (labelFont);
        g.drawFittedText (label, x, 0, w - x, h, juce::Justification (33), lineCount ((float) h, labelFont));
    }
}

ImageLabelButton::ImageLabelButton (const juce::String& text)
    : juce::ImageButton (text)
{
    setButtonText (text);
}

void ImageLabelButton::SetTextColours (juce::uint32 normal, juce::uint32 over, juce::uint32 down)
{
    colours = {normal, over, down};
    repaint();
}

int ImageLabelButton::GetBestWidth() const
{
    // currentImageOf takes a non-const button, but it only calls getters on it.
    auto image = currentImageOf (const_cast<ImageLabelButton&> (*this));
    if (!image.isValid())
        return 0;
    // Returns 0 without an image, matching paintButton, which then draws nothing; e.g. image 16
    // and text 40 give 16 + 40 + 5 + 5 + 8 = 74.
    return image.getWidth() + widthOf (labelFont, getButtonText()) + marginRight + marginLeft + 8;
}

void ImageLabelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto image = currentImageOf (*this);
    if (!image.isValid())
        return;
    const int h = getHeight();
    // Centred vertically, or at the top when the image is taller than the button.
    const int y = image.getHeight() <= h ? (h - image.getHeight()) / 2 : 0;
    getLookAndFeel().drawImageButton (g, const_cast<juce::Image*> (&image), 0, y, image.getWidth(), image.getHeight(),
                                      juce::Colours::transparentBlack, 1.0f, *this);

    // Text height is the button height less the top and bottom margins, e.g. 24 gives 22.
    const int textH = h - marginBottom - marginTop;
    g.setColour (colours.For (*this));
    g.setFont (labelFont);
    // The label starts at the left margin plus the image width plus an 8-pixel gap. Its width
    // subtracts that gap and both margins.
    g.drawFittedText (getButtonText(), marginLeft + image.getWidth() + 8, marginTop,
                      getWidth() - image.getWidth() - 8 - marginRight - marginLeft, textH, juce::Justification (33),
                      lineCount ((float) textH, labelFont));
}
} // namespace zov
