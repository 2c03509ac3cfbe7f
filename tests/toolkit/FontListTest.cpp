// The toolkit's list of faces (patched, cmake/juce-patches/21-font-collections-listed.patch): the
// faces of a font collection are found by name, each from its own place in the file.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// The interface face's package ships them in one collection, the regular face first.
const char* const kRegular = "WenQuanYi Micro Hei";
const char* const kMono = "WenQuanYi Micro Hei Mono";

juce::Typeface::Ptr ByName (const char* family)
{
    return juce::Typeface::createSystemTypefaceFor (juce::Font (family, "Regular", 12.0f));
}
} // namespace

TEST (FontList, FacesOfACollectionAreFoundByName)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    const auto names = juce::Font::findAllTypefaceNames();
    for (const auto* family : {kRegular, kMono})
    {
        EXPECT_TRUE (names.contains (family)) << family;
        const auto typeface = ByName (family);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), family);
        // Latin and CJK glyphs are read from the file.
        for (const int character : {(int) 'A', 0x6587})
        {
            juce::Path outline;
            EXPECT_TRUE (typeface->getOutlineForGlyph (character, outline)) << family;
            EXPECT_FALSE (outline.isEmpty()) << family << " " << character;
        }
    }
    // Each name gets its own face of the file, not the first one twice.
    const auto regular = ByName (kRegular);
    const auto mono = ByName (kMono);
    EXPECT_FLOAT_EQ (mono->getStringWidth ("i"), mono->getStringWidth ("W"));
    EXPECT_LT (regular->getStringWidth ("i"), regular->getStringWidth ("W"));
}
