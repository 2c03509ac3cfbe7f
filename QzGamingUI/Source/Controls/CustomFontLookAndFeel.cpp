#include "CustomFontLookAndFeel.h"

#include "ControlSeams.h"

namespace
{
juce::Font interfaceFont()
{
    return zov::ControlSeams::GetInterfaceFont (14.0f);
}
} // namespace

CustomFontLookAndFeel::CustomFontLookAndFeel()
{
    setDefaultSansSerifTypeface (juce::Typeface::createSystemTypefaceFor (interfaceFont()));
}

juce::Typeface::Ptr CustomFontLookAndFeel::getTypefaceForFont (const juce::Font&)
{
    return juce::Typeface::createSystemTypefaceFor (interfaceFont());
}

juce::Font CustomFontLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return zov::ControlSeams::GetInterfaceFont ((float) ((double) buttonHeight * 0.6));
}
