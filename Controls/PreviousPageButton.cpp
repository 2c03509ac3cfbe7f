/*
 * A text button with its own look-and-feel, which paints no background, a blue chevron rebuilt on
 * each paint, and the title after the arrow in a font sized from a layout setting. paintButton
 * calls background, arrow, then text. It draws the arrow only while the look-and-feel in use is
 * the button's own. GetBestWidth measures with the same font and offsets as drawButtonText, so
 * laid-out width and painting agree.
 */
#include "PreviousPageButton.h"

#include "ControlSeams.h"

#include <cmath>

namespace zov
{
namespace
{
const juce::Colour titleBlue (0xFF00A8F1);
}

juce::Font PreviousPageButton::PreviousPageButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The size comes from the "Lighting" layout's TitleFontSize, with 48 passed as the default.
    return ControlSeams::GetInterfaceFont ((float) ControlSeams::GetLayoutNumber ("Lighting", "TitleFontSize", 48));
}

void PreviousPageButton::PreviousPageButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                        bool, bool)
{
    g.setColour (titleBlue);
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // The text begins after the arrow and the gap (12 + 16 = 28 pixels) and is kept to one line.
    g.drawFittedText (button.getButtonText(), arrowExtent + textGap, 0, button.getWidth(), button.getHeight(),
                      juce::Justification (33), 1);
}

int PreviousPageButton::PreviousPageButtonLookAndFeel::GetBestWidth (juce::TextButton& button)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    // e.g. a title 100.3 pixels wide gives 101 + 28 = 129.
    return (int) std::ceil (font.getStringWidthFloat (button.getButtonText())) + arrowExtent + textGap;
}

void PreviousPageButton::PreviousPageButtonLookAndFeel::DrawArrow (juce::Graphics& g, juce::Button& button)
{
    // Rebuilt from empty on every paint, so a height change never leaves a second arrow.
    const float cy = (float) (button.getHeight() / 2);
    const float tip = 2.0f, arm = (float) (arrowExtent + 2);
    arrowOutline.clear();
    // Outline: the tip at x 2, arms at x 14 reaching 9 to 11 pixels above and below the centre,
    // and an inner point at x 4. Stroking and then filling it gives a solid arrow.
    arrowOutline.startNewSubPath (tip, cy);
    arrowOutline.lineTo (arm, cy - 11.0f);
    arrowOutline.lineTo (arm, cy - 9.0f);
    arrowOutline.lineTo (4.0f, cy);
    arrowOutline.lineTo (arm, cy + 9.0f);
    arrowOutline.lineTo (arm, cy + 11.0f);
    arrowOutline.closeSubPath();
    g.setColour (titleBlue);
    g.strokePath (arrowOutline, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.fillPath (arrowOutline);
}

PreviousPageButton::PreviousPageButton (const juce::String& title)
    : juce::TextButton (title)
{
    // The look-and-feel is a member, so it is set here and must be cleared in the destructor.
    setLookAndFeel (&feel);
}

PreviousPageButton::~PreviousPageButton()
{
    // Cleared in the destructor body, which runs before the member look-and-feel is destroyed, so
    // the component never points at a destroyed look-and-feel.
    setLookAndFeel (nullptr);
}

int PreviousPageButton::GetBestWidth()
{
    return feel.GetBestWidth (*this);
}

void PreviousPageButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    auto& lf = getLookAndFeel();
    lf.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), isMouseOver,
                             isButtonDown);
    // When another look-and-feel has replaced the member, the button draws no arrow.
    if (auto* own = dynamic_cast<PreviousPageButtonLookAndFeel*> (&lf))
        own->DrawArrow (g, *this);
    lf.drawButtonText (g, *this, isMouseOver, isButtonDown);
}
} // namespace zov
