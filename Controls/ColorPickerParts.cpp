// The picker's parts: its fields, wheel, marker, favourite cells and look-and-feel.
#include "ColorPicker.h"

#include "ControlPictures.h"
#include "TypedNumber.h"

#include <cmath>

namespace zov
{
int RGBLabel::ComponentValue (const juce::String& text)
{
    // A minus sign or a long pasted number must not wrap to another component: keep 0..255.
    return juce::jlimit (0, 255, zov::ReadTypedNumber (text));
}

// Caps the text only while the user is editing, so text set by code passes through unchanged.
void RGBLabel::textEditorTextChanged (juce::TextEditor& editor)
{
    if (isBeingEdited())
    {
        // Typing 300 becomes 255. Setting the text without a change message keeps this handler
        // from running again for the replacement.
        const auto capped = juce::String (ComponentValue (editor.getText()));
        if (editor.getText() != capped)
            editor.setText (capped, false);
    }
    // The base handler still runs so the label sees the capped text.
    juce::Label::textEditorTextChanged (editor);
}

ColorPicker::ColorWheel::ColourSpaceMarker::ColourSpaceMarker()
{
    // The marker lets presses fall through to the wheel beneath it, so dragging can start on the
    // marker.
    setInterceptsMouseClicks (false, false);
}

// Draws three concentric discs: a faint halo, a white ring at 60% of the size, and the picked
// colour at 45%.
void ColorPicker::ColorWheel::ColourSpaceMarker::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (0x19cccccc));
    g.fillEllipse (0.0f, 0.0f, w, h);
    g.setColour (juce::Colours::white);
    g.fillEllipse (0.2f * w, 0.2f * h, 0.6f * w, 0.6f * h);
    g.setColour (colour);
    g.fillEllipse (0.275f * w, 0.275f * h, 0.45f * w, 0.45f * h);
}

ColorPicker::ColorWheel::ColorWheel()
    : image (zov::ControlPictures::Get (zov::PictureId::ColourWheel))
{
    addAndMakeVisible (marker);
}

// Even-odd filling of a rectangle plus an inner ellipse covers only the corners and the 6-pixel
// rim. For a 200x200 wheel, (100,3) lies in that rim, so it gives false, while (100,100) is in
// both shapes, so it counts as outside the path and gives true.
bool ColorPicker::ColorWheel::IsInPickArea (int x, int y, int width, int height)
{
    juce::Path outside;
    outside.addRectangle (0.0f, 0.0f, (float) width, (float) height);
    outside.addEllipse (6.0f, 6.0f, (float) width - 12.0f, (float) height - 12.0f);
    outside.setUsingNonZeroWinding (false);
    return !outside.contains ((float) x, (float) y, 1.0f);
}

// Centres the 20-pixel marker on the point: x 100 puts its left edge at 90.
void ColorPicker::ColorWheel::SetMarkerPosition (int x, int y)
{
    marker.setBounds ((int) ((float) x - markerSize * 0.5f), (int) ((float) y - markerSize * 0.5f), (int) markerSize,
                      (int) markerSize);
}

void ColorPicker::ColorWheel::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // Border pixels get the normal cursor. Before the first paint the hit path is empty, so every
    // point does.
    const bool onEdge = p.x == 0 || p.y == 0 || p.x == getWidth() || p.y == getHeight();
    setMouseCursor (hitPath.contains (p.toFloat(), 1.0f) && !onEdge ? juce::MouseCursor::CrosshairCursor
                                                                    : juce::MouseCursor::NormalCursor);
}

void ColorPicker::ColorWheel::mouseDown (const juce::MouseEvent& e)
{
    mouseDrag (e);
}

void ColorPicker::ColorWheel::mouseDrag (const juce::MouseEvent& e)
{
    const int x = e.getPosition().x, y = e.getPosition().y;
    // The point must be strictly inside the component and within the image so that getPixelAt
    // stays in range. The pixel is read at component coordinates without scaling.
    if (IsInPickArea (x, y, getWidth(), getHeight()) && x > 0 && x < getWidth() && y > 0 && y < getHeight() &&
        x < image.getWidth() && y < image.getHeight())
    {
        SetMarkerPosition (x, y);
        wheelColour = image.getPixelAt (x, y);
        marker.colour = wheelColour;
        marker.repaint();
    }
    // Listeners are told even when the point is rejected, and then wheelColour is unchanged.
    sendChangeMessage();
}

void ColorPicker::ColorWheel::paint (juce::Graphics& g)
{
    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
    // The hit path is rebuilt on each paint to follow the current size.
    hitPath.clear();
    hitPath.addEllipse (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
}

ColorPicker::GridItemPanel::GridItemPanel (juce::Colour c)
    : colour (c)
{
}

void ColorPicker::GridItemPanel::SetSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    // clickCount follows the selection: 1 when selected, 0 when not.
    clickCount = selected ? 1 : 0;
    ringColour = juce::Colour (selected ? 0xff484848 : 0xffffffff);
    repaint();
}

void ColorPicker::GridItemPanel::mouseDown (const juce::MouseEvent&)
{
    // Toggle on the selection itself, so a cell deselected by the add action selects again on
    // the next press.
    SetSelected (!selected);
    // onClick fires only when a press selects the cell, not when it deselects it.
    if (selected && onClick)
        onClick (colour);
}

void ColorPicker::GridItemPanel::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (colour);
    g.fillEllipse (0.0f, 0.0f, w, h);
    g.setColour (ringColour);
    // A half-pixel inset keeps the 1-pixel ring inside the bounds. jmax stops the size going
    // negative below 1 pixel.
    g.drawEllipse (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 1.0f);
}

juce::Slider::SliderLayout ColorPicker::CPLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // Width 100 gives w 92 and bounds from x 6 with width 90. Width 5 gives w 0 and an empty track
    // at x 4.
    const int w = juce::jmax (0, slider.getWidth() - 8);
    juce::Slider::SliderLayout layout;
    layout.sliderBounds = {4 + juce::jmin (2, w), 0, w - juce::jmin (2, w), juce::jmax (0, slider.getHeight())};
    return layout;
}

void ColorPicker::CPLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                   float sliderPos, float minSliderPos, float maxSliderPos,
                                                   juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // A 6-pixel bar, centred horizontally in the slider and vertically in the given height, filled
    // with a black-to-white ramp.
    const juce::Rectangle<int> bar (slider.getWidth() / 2 - width / 2, height / 2 - 3, width, 6);
    juce::ColourGradient gradient;
    gradient.point1 = {(float) x, (float) y};
    gradient.point2 = {(float) width, (float) height};
    gradient.isRadial = false;
    for (float t = 0.0f; t <= 1.0f; t += 0.01f)
        gradient.addColour (t, juce::Colour (0.0f, 0.0f, t, (juce::uint8) 255));
    g.setGradientFill (gradient);
    g.fillRect (bar);
    g.setColour (juce::Colour (0xff565656));
    g.drawRect (bar, 1);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void ColorPicker::CPLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int, int, int, int, float sliderPos, float,
                                                        float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const float sw = (float) slider.getWidth(), sh = (float) slider.getHeight();
    g.setColour (juce::Colour (0xff00b1ff));
    // The thumb is about 1.6% of the slider width wide and two thirds of its height tall, starting
    // one sixth down, just left of sliderPos.
    g.fillRect ((int) (sliderPos - sw * 0.0138888f), (int) (sh * 0.16666666f), (int) (sw * 0.015873009f),
                (int) (sh * 0.6666667f));
}

void ColorPicker::CPLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // While editing, the editor shows the text. A disabled label draws at half alpha and fits as
    // many lines as the height allows, at least 1.
    if (!label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(),
                          juce::jmax (1, (int) ((float) label.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
    }
    // Editable labels such as the colour fields get a 2-pixel frame.
    if (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick())
    {
        g.setColour (juce::Colour (0xff003345));
        g.drawRect (label.getLocalBounds(), 2);
    }
}
} // namespace zov
