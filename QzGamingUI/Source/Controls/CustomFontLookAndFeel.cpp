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
    return zov::ControlSeams::GetInterfaceFont ((float) ((double) buttonHeight * 0.6));
}
