/*
 * Supplies the controls with their interface font and layout numbers. Each comes from an installed
 * provider function if one is set, and from a built-in default otherwise. Both providers are
 * function-local statics replaced by the Set functions, and an empty function restores the
 * default. The default font is the interface face, located through fontconfig and loaded from its
 * file. If the face is not found, the font is asked for by name instead.
 */
#include "ControlSeams.h"

#include <fontconfig/fontconfig.h>

namespace zov::ControlSeams
{
namespace
{
FontProvider& fontProvider()
{
    static FontProvider provider;
    return provider;
}

LayoutNumberProvider& layoutProvider()
{
    static LayoutNumberProvider provider;
    return provider;
}
// The toolkit only scans single-font files by name, and the interface face ships in a font
// collection, so the face is found through fontconfig and loaded from its file.
juce::Typeface::Ptr loadInterfaceTypeface()
{
    juce::String path;
    if (FcInit() == FcTrue)
    {
        // The face name is parsed as a fontconfig pattern. The two substitution steps fill in the
        // defaults fontconfig needs before it can match.
        if (auto* pattern = FcNameParse (reinterpret_cast<const FcChar8*> (defaultInterfaceFace)))
        {
            FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
            FcDefaultSubstitute (pattern);
            FcResult result = FcResultNoMatch;
            if (auto* match = FcFontMatch (nullptr, pattern, &result))
            {
                FcChar8* file = nullptr;
                FcChar8* family = nullptr;
                int index = -1;
                // The match is taken only if it sits at index 0 of its file and its family is
                // exactly the requested face. A substitute family that fontconfig offers in its
                // place is rejected, and the path stays empty.
                if (FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch &&
                    FcPatternGetString (match, FC_FAMILY, 0, &family) == FcResultMatch &&
                    FcPatternGetInteger (match, FC_INDEX, 0, &index) == FcResultMatch && index == 0 &&
                    juce::String::fromUTF8 (reinterpret_cast<const char*> (family)) == defaultInterfaceFace)
                    path = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
                FcPatternDestroy (match);
            }
            FcPatternDestroy (pattern);
        }
    }

    juce::MemoryBlock data;
    // An empty path, an unreadable file or an empty file gives a null typeface, so the caller
    // falls back to the face name.
    if (path.isEmpty() || !juce::File (path).loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

juce::Font defaultInterfaceFont()
{
    // Static, so the file is searched for and read once, on the first call, and every later font
    // shares that typeface.
    static const juce::Typeface::Ptr typeface = loadInterfaceTypeface();
    if (typeface != nullptr)
        return juce::Font (typeface);
    // Used when the face could not be loaded. The 14 here is only a starting height, because
    // GetInterfaceFont always resizes the font.
    return juce::Font (defaultInterfaceFace, 14.0f, juce::Font::plain);
}
} // namespace

void SetFontProvider (FontProvider provider)
{
    fontProvider() = std::move (provider);
}

void SetLayoutNumberProvider (LayoutNumberProvider provider)
{
    layoutProvider() = std::move (provider);
}

juce::Font GetInterfaceFont (float height)
{
    // An installed provider replaces the default font entirely. Whichever font is chosen, the
    // height comes from the caller.
    juce::Font font = fontProvider() ? fontProvider()() : defaultInterfaceFont();
    return font.withHeight (height);
}

int GetLayoutNumber (const juce::String& section, const juce::String& key, int fallback)
{
    // Without a provider, the caller's fallback value is returned as it is.
    return layoutProvider() ? layoutProvider() (section, key, fallback) : fallback;
}
} // namespace zov::ControlSeams
