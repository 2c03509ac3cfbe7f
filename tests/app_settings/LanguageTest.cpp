/*
 * Checks how the user's locale is chosen and what it selects. A language id source, a Language
 * value stored in mouse.json and the installer's value lead to one of three locales, and each
 * locale names its layout, privacy and translation files. UseLanguage replaces both sources with
 * lambdas that return fixed values. TearDown resets the sources, clears the toolkit's current
 * translations and removes the files tests leave behind, because the folders last for the whole
 * program.
 */
#include "CoreTestEnvironment.h"

#include <Common/Interface/Language.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace zov::sarvik;
using settingstest::GetCoreFolders;
using settingstest::WriteFile;

namespace
{
class Language : public ::testing::Test
{
protected:
    void SetUp() override { GetCoreFolders(); }
    void TearDown() override
    {
        SetLanguageSources ({});
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        GetCoreFolders().dataFolder.getChildFile ("mouse.json").deleteFile();
        GetCoreFolders().programFolder.getChildFile ("tr").deleteRecursively();
    }

    static void UseLanguage (int id, std::optional<juce::String> installer)
    {
        // Each lambda captures its value by copy, so the sources stay valid after UseLanguage
        // returns.
        SetLanguageSources ({[id] { return id; }, [installer] { return installer; }});
    }
};
} // namespace

TEST_F (Language, LanguageIdThenInstallerValueChooseTheFiles)
{
    struct Case
    {
        int languageId;
        std::optional<juce::String> installer;
        const char* locale;
        const char* layout;
        const char* privacy;
        const char* translation;
    };
    // A recognised id decides alone: 1 gives en-US despite installer value 2052, and 259 gives
    // ru-RU like 3. Ids whose low bits match no locale, such as 0, 256, 4 and -1, leave the choice
    // to the installer value. An empty, unknown or missing installer value gives en-US.
    const Case cases[] = {
        {1, juce::String ("2052"), "en-US", "en.json", "privacy_en.txt", "en.txt"},
        {2, std::nullopt, "zh-CN", "zh-cn.json", "privacy_cn.txt", "zh-cn.txt"},
        {3, std::nullopt, "ru-RU", "ru.json", "privacy_ru.txt", "ru.txt"},
        {259, std::nullopt, "ru-RU", "ru.json", "privacy_ru.txt", "ru.txt"}, // low 8 bits
        {0, juce::String ("1049"), "ru-RU", "ru.json", "privacy_ru.txt", "ru.txt"},
        {0, juce::String ("2052"), "zh-CN", "zh-cn.json", "privacy_cn.txt", "zh-cn.txt"},
        {0, juce::String ("1033"), "en-US", "en.json", "privacy_en.txt", "en.txt"},
        {0, juce::String ("9999"), "en-US", "en.json", "privacy_en.txt", "en.txt"},
        {0, juce::String(), "en-US", "en.json", "privacy_en.txt", "en.txt"},
        {0, std::nullopt, "en-US", "en.json", "privacy_en.txt", "en.txt"}, // missing value: "1033"
        {4, juce::String ("1049"), "ru-RU", "ru.json", "privacy_ru.txt", "ru.txt"},
        {256, juce::String ("2052"), "zh-CN", "zh-cn.json", "privacy_cn.txt", "zh-cn.txt"},
        {-1, juce::String ("1049"), "ru-RU", "ru.json", "privacy_ru.txt", "ru.txt"},
    };
    for (const auto& c : cases)
    {
        UseLanguage (c.languageId, c.installer);
        const auto label = juce::String (c.languageId) + " / " + c.installer.value_or ("(missing)");
        const auto locale = GetUserLocaleName();
        EXPECT_EQ (locale, juce::String (c.locale)) << label;
        EXPECT_EQ (GetLayoutFileName (locale), juce::String (c.layout)) << label;
        EXPECT_EQ (GetPrivacyFileName (locale), juce::String (c.privacy)) << label;
        EXPECT_EQ (GetTranslationFileName (locale), juce::String (c.translation)) << label;
        // In every case the privacy text is looked for in the program folder's privacy subfolder,
        // under the locale's privacy file name.
        EXPECT_EQ (GetPrivacyTextFile(),
                   GetCoreFolders().programFolder.getChildFile ("privacy").getChildFile (c.privacy))
            << label;
    }
}

TEST_F (Language, LocaleNamesCompareWithoutCaseAndUnknownOnesAreEnglish)
{
    // Mixed case such as RU-ru still maps to ru.json. Unrecognised names such as de-DE and the
    // empty name give the English files.
    EXPECT_EQ (GetLayoutFileName ("RU-ru"), "ru.json");
    EXPECT_EQ (GetTranslationFileName ("zh-cn"), "zh-cn.txt");
    EXPECT_EQ (GetPrivacyFileName ("de-DE"), "privacy_en.txt");
    EXPECT_EQ (GetLayoutFileName (""), "en.json");
}

TEST_F (Language, StoredLanguageComesFromMouseJson)
{
    // The id source is null, so a Language value in mouse.json decides. Without that value, or
    // without the file, the installer's 2052 gives zh-CN.
    SetLanguageSources ({nullptr, [] { return std::optional<juce::String> ("2052"); }});
    const auto mouseJson = GetCoreFolders().dataFolder.getChildFile ("mouse.json");

    WriteFile (mouseJson, R"({"Language": 3, "Macros": []})");
    EXPECT_EQ (GetUserLocaleName(), "ru-RU");

    WriteFile (mouseJson, R"({"Macros": []})"); // no choice stored: the installer's
    EXPECT_EQ (GetUserLocaleName(), "zh-CN");

    mouseJson.deleteFile();
    EXPECT_EQ (GetUserLocaleName(), "zh-CN");
}

TEST_F (Language, TranslationsOfTheUsersLocaleIgnoreCase)
{
    const auto tr = GetCoreFolders().programFolder.getChildFile ("tr");
    // Copies the repository's translation files into the program folder, where LoadTranslations
    // looks for them. TearDown deletes the copy.
    ASSERT_TRUE (settingstest::SourceDataFolder().getChildFile ("tr").copyDirectoryTo (tr));

    UseLanguage (3, std::nullopt);
    // Lookups ignore case, so "ok" and "CANCEL" find the same entries as "OK" and "Cancel". A text
    // with no entry comes back unchanged.
    LoadTranslations();
    EXPECT_EQ (TRANS ("OK"), juce::CharPointer_UTF8 ("\xd0\x9e\xd0\x9a"));
    EXPECT_EQ (TRANS ("ok"), juce::CharPointer_UTF8 ("\xd0\x9e\xd0\x9a"));
    EXPECT_EQ (TRANS ("CANCEL"), TRANS ("Cancel"));
    EXPECT_NE (TRANS ("Cancel"), "Cancel");
    EXPECT_EQ (TRANS ("No such text"), "No such text");

    UseLanguage (2, std::nullopt);
    LoadTranslations();
    EXPECT_EQ (TRANS ("Copy"), juce::CharPointer_UTF8 ("\xe5\xa4\x8d\xe5\x88\xb6"));

    // A missing file replaces the earlier set with an empty one: the English texts show.
    ASSERT_TRUE (tr.getChildFile ("zh-cn.txt").deleteFile());
    LoadTranslations();
    EXPECT_EQ (TRANS ("Copy"), "Copy");
}

// A cut-off or edited translation file: a line whose quotes do not pair (which the toolkit's
// loader reads past) is skipped with a WARNING naming the line; the rest still loads.
TEST_F (Language, TranslationLinesWhoseQuotesDoNotPairAreSkipped)
{
    const auto file = GetCoreFolders().programFolder.getChildFile ("tr-broken.txt");
    struct Case
    {
        const char* name;
        const char* text;
        const char* ok;     // what "OK" translates to
        const char* cancel; // what "Cancel" translates to
    };
    // In the escaped-quote case, the backslashes stop the first line's quotes from pairing, so
    // that line is skipped and "OK" stays untranslated while the next line still loads. A
    // byte-order mark alone yields no entries, and one before the first line does not stop that
    // line loading.
    const Case cases[] = {
        {"unterminated last line", "\"OK\" = \"Da\"\n\"Cancel\" = \"Ne", "Da", "Cancel"},
        {"line with only its original", "\"Cancel\"\n\"OK\" = \"Da\"", "Da", "Cancel"},
        {"lone quote", "\"\n\"OK\" = \"Da\"\n\"Cancel\" = \"Ne\"", "Da", "Ne"},
        {"escaped closing quote", "\"OK\\\" = \"Da\\\"\n\"Cancel\" = \"Ne\"", "OK", "Ne"},
        {"bare byte-order mark", "\xEF\xBB\xBF", "OK", "Cancel"},
        {"byte-order mark before the first line", "\xEF\xBB\xBF\"OK\" = \"Da\"", "Da", "Cancel"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // replaceWithData writes the bytes as given, so the byte-order mark reaches the loader
        // unchanged.
        ASSERT_TRUE (file.replaceWithData (c.text, std::strlen (c.text)));
        // Each load replaces the previous set. In the escaped-quote case "OK" reverts to "OK"
        // although the case before it loaded "Da".
        LoadTranslationsFromFile (file);
        EXPECT_EQ (TRANS ("OK"), juce::String (c.ok));
        EXPECT_EQ (TRANS ("Cancel"), juce::String (c.cancel));
    }
}
