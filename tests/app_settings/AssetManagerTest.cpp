/*
 * Checks the layout numbers and the interface font of SarvikAssetManager. A JSON layout file, read
 * by section and key, supplies twelve widths and font sizes, and any key that is missing,
 * malformed or out of range falls back to its own default. Read gathers the twelve getters into a
 * Numbers record and ExpectNumbers compares the records field by field, so each table case needs
 * only its expected record. The fixture creates the shared test folders before each test and
 * clears the language sources after it, because the shared-instance test picks its layout file
 * through those sources.
 */
#include "CoreTestEnvironment.h"

#include <Common/Interface/Language.h>
#include <Common/Interface/SarvikAssetManager.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace zov::sarvik;
using settingstest::GetCoreFolders;
using settingstest::WriteFile;

namespace
{
// Twelve floats in the same order as Read and kDefaults. ExpectNumbers walks them from the first
// field with a count of 12, so a new field must be added to Read, kDefaults, every case and that
// count.
struct Numbers
{
    float updateFw, restore, fixedDelay, notice, okay, cancel, lightMode, switchLabel, lightingTitle, windowTitle,
        homeTitle, modeSwitch;
};

Numbers Read (const SarvikAssetManager& m)
{
    return {m.GetUpdateFWButtonWidth(),     m.GetRestoreButtonWidth(),  m.GetFixedDelayFontSize(),
            m.GetNoticeLabelFontSize(),     m.GetOkayButtonWidth(),     m.GetCancelButtonWidth(),
            m.GetLightModeButtonFontSize(), m.GetSwitchLabelFontSize(), m.GetLightingTitleFontSize(),
            m.GetMainWindowTitleFontSize(), m.GetHomeTitleFontSize(),   m.GetModeSwitchFontSize()};
}

void ExpectNumbers (const Numbers& actual, const Numbers& expected, const char* label)
{
    const float* a = &actual.updateFw;
    const float* e = &expected.updateFw;
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ (a[i], e[i]) << label << ", number " << i;
}

// The values a manager gives when no layout key applies. Each case below differs from this record
// only in the keys its file sets.
const Numbers kDefaults{130, 130, 24, 14, 130, 130, 40, 20, 48, 26, 48, 38};

class Assets : public ::testing::Test
{
protected:
    // Creates the program folder and the configuration home once, before any manager reads files.
    void SetUp() override { GetCoreFolders(); }
    void TearDown() override { SetLanguageSources ({}); }

    juce::ScopedJuceInitialiser_GUI juce;
    qztest::TempDir temp;
};
} // namespace

TEST_F (Assets, LayoutNumbersFallBackPerKey)
{
    struct Case
    {
        const char* text; // nullptr: no file
        Numbers expected;
    };
    // In the mixed case, "Lighting" being 5, a string width and a null size leave their defaults,
    // while 220 and 150.5 are taken, so only the first and sixth numbers change. In the last case
    // 1e4 is kept as 10000 while 1e300 and -12 fall back, so only non-finite and negative sizes
    // are rejected, not merely large ones.
    const Case cases[] = {
        {nullptr, kDefaults},
        {"not json", kDefaults},
        {"[1, 2, 3]", kDefaults},
        // A section holding one key: that key is read, its neighbour keeps the default.
        {R"({"Home": {"TitleFontSize": 40}})", {130, 130, 24, 14, 130, 130, 40, 20, 48, 26, 40, 38}},
        // A section that is no object, and values that are no numbers, give the defaults.
        {R"({"Lighting": 5, "Privacy": {"OkayButtonWidth": "wide", "CancelButtonWidth": 150.5,
              "NoticeLabelFontSize": null}, "MainSettings": {"UpdateFWButtonWidth": 220}})",
         {220, 130, 24, 14, 130, 150.5f, 40, 20, 48, 26, 48, 38}},
        // The same key name in two sections belongs to each section alone.
        {R"({"Lighting": {"TitleFontSize": 30}, "MainWindow": {"TitleFontSize": 22}})",
         {130, 130, 24, 14, 130, 130, 40, 20, 30, 22, 48, 38}},
        // Sizes no screen has (1e300 is infinite as a float, negative ones) give the defaults.
        {R"({"Home": {"TitleFontSize": 1e300, "ModeSwitchFontSize": -12}, "MainWindow": {"TitleFontSize": 1e4}})",
         {130, 130, 24, 14, 130, 130, 40, 20, 48, 10000, 48, 38}},
    };
    for (const auto& c : cases)
    {
        const auto file = juce::File (temp.path()).getChildFile ("layout.json");
        // Every case reuses one path, so it is deleted first; otherwise a case with no file would
        // read the previous case's text.
        file.deleteFile();
        if (c.text != nullptr)
            WriteFile (file, c.text);
        // The layout is read when the manager is built, so each file needs a fresh manager.
        const SarvikAssetManager manager (nullptr, file);
        ExpectNumbers (Read (manager), c.expected, c.text != nullptr ? c.text : "(no file)");
    }
}

TEST_F (Assets, InterfaceFontIsAnInstalledFaceForAllThreeScripts)
{
    // With no layout file, GetFont(0) gives the base height of 18. A nonzero size changes only the
    // height and keeps the face and the style.
    const SarvikAssetManager manager (nullptr, juce::File());
    const auto base = manager.GetFont (0.0f);
    EXPECT_FLOAT_EQ (base.getHeight(), 18.0f);
    EXPECT_EQ (base.getTypefaceName(), "WenQuanYi Micro Hei");
    EXPECT_EQ (base.getTypefaceStyle(), "Regular");

    const auto larger = manager.GetFont (26.0f);
    EXPECT_FLOAT_EQ (larger.getHeight(), 26.0f);
    EXPECT_EQ (larger.getTypefaceName(), base.getTypefaceName());
    EXPECT_EQ (larger.getTypefaceStyle(), base.getTypefaceStyle());

    // The face really is installed (the toolkit substitutes its default face otherwise) and
    // has glyphs for Latin, Cyrillic and Chinese text.
    auto typeface = base.getTypefacePtr();
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "WenQuanYi Micro Hei");
    // Every glyph index must be above 0, because index 0 is the face's missing-glyph slot.
    for (const auto* text : {"OK", "\xd0\x9e\xd0\x9a", "\xe7\xa1\xae\xe5\xae\x9a"})
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::CharPointer_UTF8 (text), glyphs, offsets);
        ASSERT_FALSE (glyphs.isEmpty()) << text;
        for (auto glyph : glyphs)
            EXPECT_GT (glyph, 0) << text;

        // And the font draws them.
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            // The Graphics context is scoped so that drawing is finished before the pixels are
            // read.
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (larger);
            g.drawText (juce::CharPointer_UTF8 (text), image.getBounds(), juce::Justification::centred);
        }
        // Counts the pixels with alpha above 128. More than 20 of them on the cleared 120 by 40
        // image shows the text was actually drawn.
        int inked = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                inked += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
        EXPECT_GT (inked, 20) << text;
    }
}

// The shared instance picks its layout from the user's locale when it is first created. Language
// 259 keeps only its low 8 bits, 3, which gives ru-RU and so mui/ru.json with width 222. Keys
// absent from that file keep their defaults, such as 130.
TEST_F (Assets, SharedManagersUseTheLayoutOfTheUsersLocale)
{
    const auto mui = GetCoreFolders().programFolder.getChildFile ("mui");
    WriteFile (mui.getChildFile ("ru.json"), R"({"MainSettings": {"UpdateFWButtonWidth": 222}})");
    WriteFile (mui.getChildFile ("en.json"), R"({"MainSettings": {"UpdateFWButtonWidth": 111}})");
    SetLanguageSources ({[] { return 259; }, nullptr});

    auto* manager = SarvikAssetManager::GetInstance();
    ASSERT_NE (manager, nullptr);
    EXPECT_EQ (manager, SarvikAssetManager::GetInstance());
    EXPECT_FLOAT_EQ (manager->GetUpdateFWButtonWidth(), 222.0f);
    EXPECT_FLOAT_EQ (manager->GetRestoreButtonWidth(), 130.0f);
    ASSERT_NE (manager->GetAssetManager(), nullptr);
    EXPECT_EQ (manager->GetAssetManager(), zov::AssetManager::GetInstance());
    EXPECT_EQ (manager->GetAssetManager()->GetAssetsFolder(), GetCoreFolders().programFolder.getChildFile ("assets"));

    // The layout is fixed at creation; a later language choice shows after a restart.
    SetLanguageSources ({[] { return 1; }, nullptr});
    EXPECT_FLOAT_EQ (SarvikAssetManager::GetInstance()->GetUpdateFWButtonWidth(), 222.0f);

    // Deleting both shared instances lets GetInstance build new ones, which now read language 1
    // and so en.json with width 111. The final deletes leave no instance behind for the next test.
    delete manager;
    delete zov::AssetManager::GetInstance();
    EXPECT_FLOAT_EQ (SarvikAssetManager::GetInstance()->GetUpdateFWButtonWidth(), 111.0f);
    delete SarvikAssetManager::GetInstance();
    delete zov::AssetManager::GetInstance();
}
