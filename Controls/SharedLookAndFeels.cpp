/*
 * Drawing overrides for three look-and-feels: a flat scroll bar whose thumb colour follows the
 * pointer, a call-out box background that is only a cached drop shadow of its outline, and a label
 * drawn within its border with its lines capped at maximumLines. The toolkit calls each method
 * when the owning component paints, and the call-out box passes in an image kept between paints
 * that this code fills once.
 */
#include "SharedLookAndFeels.h"

namespace zov
{
void LookAndFeel_Scrollbar::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                           bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                           bool isMouseOver, bool isMouseDown)
{
    // The whole track is filled first so that the thumb is painted over it.
    g.setColour (juce::Colour (0xFF212121));
    g.fillRect (x, y, width, height);
    // The thumb spans the track's full cross size and moves only along the scroll axis, e.g.
    // vertical with x 0, width 3, start 40 and size 20 gives (0, 40, 3, 20).
    const auto thumb = isScrollbarVertical ? juce::Rectangle<int> (x, thumbStartPosition, width, thumbSize)
                                           : juce::Rectangle<int> (thumbStartPosition, y, thumbSize, height);
    // A press wins over hovering, which wins over the resting colour.
    g.setColour (juce::Colour (isMouseDown ? 0xFF006A99 : isMouseOver ? 0xFF008DCC : 0xFF00B1FF));
    g.fillRect (thumb);
}

void LookAndFeel_CallOutBox::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g,
                                                       const juce::Path& outline, juce::Image& cachedImage)
{
    // The shadow is rendered only while the passed image is empty and then reused on later paints.
    if (cachedImage.isNull())
    {
        // jmax keeps the image at least 1 x 1 when the box has no width or height yet.
        cachedImage =
            juce::Image (juce::Image::ARGB, juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), true);
        juce::Graphics cg (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, {0, 2}).drawForPath (cg, outline);
    }
    // An opaque current colour keeps the image from being faded by the colour's alpha.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);
}

void MultilineLabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is edited its editor shows the text, so only the outline is drawn, and only
    // when the label is enabled.
    if (!label.isBeingEdited())
    {
        // A disabled label draws both its text and its outline at half opacity.
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const juce::Font font (getLabelFont (label));
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        // The text wraps onto at most maximumLines lines and is squeezed down to the label's
        // minimum horizontal scale before it is cut short.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maximumLines,
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }
    g.drawRect (label.getLocalBounds());
}
} // namespace zov
