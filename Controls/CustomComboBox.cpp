/*
 * Draws the drop-down list's box, arrow and popup menu through a look-and-feel the combo box owns
 * and installs on itself. The text label is placed left of a fixed arrow room (kArrowRoom), and
 * GetWidthToFit uses the same 7-pixel offset, 22-point interface font and arrow room, so the width
 * it returns matches what the label can show. The look-and-feel is installed in the constructor
 * and removed in the destructor. The display text is stored on its own and changes neither the
 * items nor the selection.
 */
#include "CustomComboBox.h"

#include "ControlSeams.h"
#include "CustomTextEditor.h"

#include <cmath>

namespace zov
{
// The whole menu is filled first, then a 2-pixel outline is drawn inside the same bounds so the
// outline lies over the fill.
void CustomComboBox::LookAndFeel_CustomComboBox::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (menuBackground);
    g.fillRect (0, 0, width, height);
    g.setColour (boxOutline);
    g.drawRect (0, 0, width, height, 2);
}

void CustomComboBox::LookAndFeel_CustomComboBox::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                                    bool, bool, bool isHighlighted, bool, bool,
                                                                    const juce::String& text, const juce::String&,
                                                                    const juce::Drawable*, const juce::Colour*)
{
    // Only the highlighted row gets a fill. Separators, ticks, submenus, shortcuts, icons and text
    // colours are ignored, so every item is drawn as plain white text.
    if (isHighlighted)
    {
        g.setColour (juce::Colour (0xff00b1ff));
        g.fillRect (area);
    }
    auto textArea = area;
    // Each margin is capped at the width that is left. For a 20-wide item, 12 comes off the left
    // and then only 8 off the right, leaving 0 rather than a negative width.
    textArea.removeFromLeft (juce::jmin (12, textArea.getWidth()));
    textArea.removeFromRight (juce::jmin (12, textArea.getWidth()));
    g.setColour (juce::Colours::white);
    g.setFont (zov::ControlSeams::GetInterfaceFont (22.0f));
    // With a one-line limit, text too long for the row is squeezed or cut to fit a single line.
    g.drawFittedText (text, textArea, juce::Justification::centredLeft, 1);
}

void CustomComboBox::LookAndFeel_CustomComboBox::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                            int standardMenuItemHeight, int& idealWidth,
                                                                            int& idealHeight)
{
    // A separator is 50 wide and a tenth of the standard height. It falls back to 10 when there is
    // no standard height or the tenth rounds to 0 (for example a standard height of 8).
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        if (idealHeight <= 0)
            idealHeight = 10;
        return;
    }
    auto font = getPopupMenuFont();
    // The font is capped so that 1.3 times its height fits the standard row. A 26-pixel row caps
    // it at 20.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight / 1.3f)
        font.setHeight ((float) standardMenuItemHeight / 1.3f);
    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt (font.getHeight() * 1.3f) + 4;
    // The width is the text width rounded up plus twice the row height. Text 100.2 wide in a
    // 26-high row gives 101 + 52 = 153.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + idealHeight * 2;
}

void CustomComboBox::LookAndFeel_CustomComboBox::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int,
                                                               int, int, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled(); // also false under a disabled parent
    const auto grey = juce::Colour (0xff525252);
    // The chamfered path is inset by 2. The 4-wide stroke is centred on it, and the fill then
    // covers its inner half, so a 2-pixel outline remains right up to the bounds. When disabled,
    // outline and fill share one grey, so no outline shows.
    const auto shape = zov::MakeChamferedBox (width, height);
    g.setColour (enabled ? boxOutline : grey);
    g.strokePath (shape, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour (enabled ? boxFill : grey);
    g.fillPath (shape);

    juce::Path triangle;
    // The arrow is 12 wide and 8 tall and points down to (width - 20, 22). Its left corner sits 26
    // from the right edge, inside the kArrowRoom reserved for it.
    triangle.addTriangle ((float) width - 26.0f, 14.0f, (float) width - 20.0f, 22.0f, (float) width - 14.0f, 14.0f);
    g.setColour (enabled ? arrow : juce::Colour (0xff949494));
    g.fillPath (triangle);
}

void CustomComboBox::LookAndFeel_CustomComboBox::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text ends well before the arrow (which starts 26 from the right), also when squeezed to fit.
    label.setBounds (7, 0, juce::jmax (0, box.getWidth() - 7 - kArrowRoom), box.getHeight() - 2);
    // The font is set here as well as in GetWidthToFit, so the label and the width calculation use
    // the same 22-point face.
    label.setFont (zov::ControlSeams::GetInterfaceFont (22.0f));
}

int CustomComboBox::GetWidthToFit (int minimumWidth) const
{
    // The shown text: its label's border (5 each side) inside the room left of the arrow.
    const auto font = zov::ControlSeams::GetInterfaceFont (22.0f);
    int widest = 0;
    // With no items, widest stays 0 and the result is the larger of minimumWidth and 51.
    for (int i = 0; i < getNumItems(); ++i)
        widest = juce::jmax (widest, juce::roundToInt (std::ceil (font.getStringWidthFloat (getItemText (i)))));
    // The width is the label's 7 offset, 10 for its border, the widest text and the arrow room. A
    // widest item of 120 gives 171, so a minimum of 316 still wins.
    return juce::jmax (minimumWidth, 7 + 10 + widest + kArrowRoom);
}

CustomComboBox::CustomComboBox()
    : juce::ComboBox (juce::String())
{
    setSize (316, 36);
    // Passing true also delivers mouse events from the children, such as the text label, to this
    // component.
    addMouseListener (this, true);
    setLookAndFeel (&feel);
}

CustomComboBox::~CustomComboBox()
{
    // The look-and-feel is detached here because the feel member is destroyed after this body
    // runs.
    setLookAndFeel (nullptr);
}

void CustomComboBox::SetDisplayText (const juce::String& text)
{
    // Only the stored string changes, followed by a repaint. The item list and the selected id are
    // untouched.
    displayText = text;
    repaint();
}
} // namespace zov
