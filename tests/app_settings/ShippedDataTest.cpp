/*
 * Checks the data files shipped with the programs, read from SourceDataFolder(). These are the
 * default app.json and ver.json values, the translation files in tr, the layout files in mui and
 * the agreement texts in privacy. One test also scans the sibling source folders for literals
 * passed to TRANS or translate, and requires each of them to be a key of tr/en.txt.
 */
#include "CoreTestEnvironment.h"

#include <Common/Interface/SarvikAssetManager.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/VerJson.h>
#include <Common/Settings/VersionTriple.h>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <regex>

using namespace zov::sarvik;
using settingstest::SourceDataFolder;

TEST (ShippedData, DefaultAppJsonAndVerJson)
{
    const auto data = SourceDataFolder();
    const auto defaults = juce::JSON::parse (data.getChildFile ("default_app.json"));
    ASSERT_TRUE (defaults.isObject());
    // A fresh install starts with auto start and update checks on, and with the data not yet
    // marked as migrated.
    const AppJson app (data.getChildFile ("default_app.json"));
    EXPECT_TRUE (app.GetAutoStartApSwitch());
    EXPECT_TRUE (app.GetAutoCheckNewVersion());
    EXPECT_FALSE (app.GetAppDataMigrated());

    ASSERT_TRUE (juce::JSON::parse (data.getChildFile ("ver.json")).isObject());
    const VerJson ver (data.getChildFile ("ver.json"));
    EXPECT_TRUE (ver.GetAppVersion().isNotEmpty());
    // The shipped version must parse to a triple above the empty one.
    EXPECT_GT (CompareVersionTriples (ParseVersionTriple (ver.GetAppVersion()), {}), 0);
    // No update server yet: no online check.
    EXPECT_TRUE (ver.GetSwJsonURL().isEmpty());
    // The tray multiplies by 60000 in 32 bits and would poll every 1.44 s for 0.
    EXPECT_GE (ver.GetCheckIntervalMinutes(), 1);
    // 35791 is the largest minute count whose milliseconds, at × 60000, still fit a signed 32-bit
    // int.
    EXPECT_LE (ver.GetCheckIntervalMinutes(), 35791);
    EXPECT_GE (ver.GetStartupDelayMinutes(), 0);
}

TEST (ShippedData, EveryTextHasAChineseAndARussianTranslation)
{
    const auto tr = SourceDataFolder().getChildFile ("tr");
    const juce::LocalisedStrings english (tr.getChildFile ("en.txt"), true);
    const auto keys = english.getMappings().getAllKeys();
    ASSERT_GT (keys.size(), 50);
    for (const auto* required : {"OK", "Cancel", "Agree", "Copy", "Left button", "DPI Label Notice"})
        EXPECT_TRUE (keys.contains (required)) << required;

    for (const auto* name : {"zh-cn.txt", "ru.txt"})
    {
        const juce::LocalisedStrings other (tr.getChildFile (name), true);
        // The key counts match and every English key is present, so neither file lacks entries nor
        // adds any.
        EXPECT_EQ (other.getMappings().size(), keys.size()) << name;
        for (const auto& key : keys)
        {
            EXPECT_TRUE (other.getMappings().containsKey (key)) << name << ": " << key;
            // translate returns the key itself when no entry exists, so this check also fails for
            // a translation left identical to the English text.
            EXPECT_NE (other.translate (key), key) << name << ": " << key;
        }
    }
}

// Every literal text the programs pass through the translation call has an entry, so no
// interface text stays English in the other languages.
TEST (ShippedData, EveryTranslatedLiteralOfTheSourcesIsListed)
{
    const juce::LocalisedStrings english (SourceDataFolder().getChildFile ("tr").getChildFile ("en.txt"), true);
    const auto root = SourceDataFolder().getParentDirectory();
    // Matches TRANS or translate called with a single string literal and captures the literal's
    // body, escapes included; calls with any other kind of argument are not checked.
    const std::regex call (R"re(\b(?:TRANS|translate)\s*\(\s*"((?:[^"\\]|\\.)*)"\s*\))re");

    int literals = 0;
    for (const auto* folder : {"Common", "QzGamingUI", "QzGamingTray", "QzBgService", "WvService", "Tevvo"})
    {
        for (const auto& file : root.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.cpp;*.h"))
        {
            const auto text = file.loadFileAsString().toStdString();
            for (std::sregex_iterator it (text.begin(), text.end(), call), end; it != end; ++it)
            {
                // Only escaped quotes are undone, so TRANS ("Say \"hi\"") is looked up as Say
                // "hi", and any other escape stays as written.
                const auto key = juce::String::fromUTF8 ((*it)[1].str().c_str()).replace ("\\\"", "\"");
                EXPECT_TRUE (english.getMappings().containsKey (key))
                    << "\"" << key << "\" (" << file.getFileName() << ") is missing from tr/en.txt, zh-cn.txt, ru.txt";
                ++literals;
            }
        }
    }
    // The number of literals checked is stored among the test's recorded properties.
    RecordProperty ("literals", literals);
}

TEST (ShippedData, LayoutFilesGiveEveryNumber)
{
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto* name : {"en.json", "zh-cn.json", "ru.json"})
    {
        const auto file = SourceDataFolder().getChildFile ("mui").getChildFile (name);
        const auto layout = juce::JSON::parse (file);
        ASSERT_TRUE (layout.isObject()) << name;

        // Every key the managers read is written out, as a number, in every file.
        int count = 0;
        // Each top-level property is a section object whose properties are the numbers; each file
        // must hold twelve in total across all its sections.
        for (const auto& section : layout.getDynamicObject()->getProperties())
            for (const auto& key : section.value.getDynamicObject()->getProperties())
            {
                EXPECT_TRUE (key.value.isInt() || key.value.isDouble()) << name << ": " << key.name.toString();
                EXPECT_GT (static_cast<double> (key.value), 0.0) << name << ": " << key.name.toString();
                ++count;
            }
        EXPECT_EQ (count, 12) << name;
    }
}

TEST (ShippedData, AgreementTexts)
{
    for (const auto* name : {"privacy_en.txt", "privacy_cn.txt", "privacy_ru.txt"})
    {
        const auto file = SourceDataFolder().getChildFile ("privacy").getChildFile (name);
        const auto text = file.loadFileAsString();
        EXPECT_GT (text.length(), 200) << name;
        // The length check keeps an empty or truncated file from passing, and the text must be
        // valid UTF-8.
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), -1)) << name;
    }
}
