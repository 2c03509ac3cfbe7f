/*
 * Routes the look-and-feel's text through the interface font from ControlSeams: as the default
 * sans-serif typeface, as the answer to every typeface request, for text buttons and for tooltips.
 * Tooltips are laid out by a single helper that is used both to size the tooltip window and to
 * draw into it, so the measured box and the drawn text agree.
 */
#include "CustomFontLookAndFeel.h"

#include "ControlSeams.h"

namespace zov
{
namespace
{
juce::Font interfaceFont()
{
    return zov::ControlSeams::GetInterfaceFont (14.0f);
}

constexpr float kTooltipFontHeight = 16.0f;
constexpr float kTooltipMaxWidth = 400.0f;

juce::TextLayout layoutTooltip (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, zov::ControlSeams::GetInterfaceFont (kTooltipFontHeight), colour);
    juce::TextLayout layout;
    // Lines are balanced in length and wrap at 400 pixels, so a long tooltip breaks into even
    // lines instead of one long line and a short remainder.
    layout.createLayoutWithBalancedLineLengths (s, kTooltipMaxWidth);
    return layout;
}
} // namespace

CustomFontLookAndFeel::CustomFontLookAndFeel()
{
    // Set once at construction, so text that asks for the default sans-serif face also gets the
    // interface typeface.
    setDefaultSansSerifTypeface (interfaceFont().getTypefacePtr());
}

// The interface font carries its own typeface (loaded from its file), so it is handed out as
// it is; looking it up again by name would miss faces the toolkit cannot find by name.
juce::Typeface::Ptr CustomFontLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return interfaceFont().getTypefacePtr();
}

juce::Font CustomFontLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font grows with the button: a 36-high button gets a 21.6-point font.
    return zov::ControlSeams::GetInterfaceFont ((float) ((double) buttonHeight * 0.6));
}

juce::Rectangle<int> CustomFontLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> screenPos,
                                                              juce::Rectangle<int> parentArea)
{
    // The colour does not affect the size, so black is used just to measure.
    const auto layout = layoutTooltip (text, juce::Colours::black);
    // Padding is 7 pixels left and right and 4 top and bottom, rounded up to whole pixels.
    const int w = (int) std::ceil (layout.getWidth() + 14.0f);
    const int h = (int) std::ceil (layout.getHeight() + 8.0f);
    // The tooltip opens left of or above the cursor when the cursor is past the parent's centre,
    // otherwise right of or below it, and is then pushed inside the parent. With the cursor at x
    // 1500 in a 1920-wide area and w 200, x is 1288.
    return juce::Rectangle<int> (screenPos.x > parentArea.getCentreX() ? screenPos.x - (w + 12) : screenPos.x + 24,
                                 screenPos.y > parentArea.getCentreY() ? screenPos.y - (h + 6) : screenPos.y + 6, w, h)
        .constrainedWithin (parentArea);
}

void CustomFontLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds, 5.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 5.0f, 1.0f);
    // The same layout as in getTooltipBounds is drawn over the full bounds, centred.
    layoutTooltip (text, findColour (juce::TooltipWindow::textColourId)).draw (g, bounds);
}
} // namespace zov
