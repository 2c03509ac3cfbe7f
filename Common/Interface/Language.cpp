/*
 * Works out the interface locale and its per-locale file names. The language id and the installer
 * value come from replaceable source functions held under a mutex, with readers of mouse.json and
 * the platform's installer setting as defaults; an id whose low byte is 1, 2 or 3 picks a locale
 * directly, anything else falls back to the installer value. Locale names then index a small table
 * of file names, with English for anything unknown.
 */
#include "Language.h"

#include "TranslationText.h"
#include <Common/Platform/InstallSettings.h>
#include <Common/Settings/JsonFile.h>
#include <Common/System/UserFolders.h>

#include <mutex>

namespace zov::sarvik
{
namespace
{
// Defined before kLocaleFiles in this file, so they are built first and the table's references see
// finished strings.
const juce::String kEnglish ("en-US");
const juce::String kChinese ("zh-CN");
const juce::String kRussian ("ru-RU");

struct LocaleFiles
{
    const juce::String& locale;
    const char* layout;
    const char* privacy;
    const char* translation;
};

// English first: it is also the answer for any locale outside the table.
const LocaleFiles kLocaleFiles[] = {
    {kEnglish, "en.json", "privacy_en.txt", "en.txt"},
    {kChinese, "zh-cn.json", "privacy_cn.txt", "zh-cn.txt"},
    {kRussian, "ru.json", "privacy_ru.txt", "ru.txt"},
};

// Case-insensitive linear search; "EN-us" finds the English entry and "de-DE" falls back to it.
const LocaleFiles& FilesOf (const juce::String& localeName)
{
    for (const auto& entry : kLocaleFiles)
        if (entry.locale.equalsIgnoreCase (localeName))
            return entry;
    return kLocaleFiles[0];
}

// 0 when the file or property is missing, which LanguageIdToLocaleName sends to the installer
// fallback.
int ReadStoredLanguageId()
{
    return GetIntProperty (ReadJsonFile (GetUserDataFile ("mouse.json")), "Language", 0);
}

std::optional<juce::String> ReadInstallerLanguage()
{
    // The platform answers "1033" itself when the installer left no value.
    return juce::String::fromUTF8 (platform::InstallerLanguageValue().c_str());
}

std::mutex sourcesLock;
LanguageSources sources;

// The function is copied under the lock and run after it is released, so a slow source does not
// hold the lock and SetLanguageSources can run meanwhile.
int CurrentLanguageId()
{
    std::function<int()> source;
    {
        std::lock_guard<std::mutex> lock (sourcesLock);
        source = sources.languageId;
    }
    return source ? source() : ReadStoredLanguageId();
}

std::optional<juce::String> CurrentInstallerLanguage()
{
    std::function<std::optional<juce::String>()> source;
    {
        std::lock_guard<std::mutex> lock (sourcesLock);
        source = sources.installerLanguage;
    }
    return source ? source() : ReadInstallerLanguage();
}
} // namespace

juce::String InstallerLanguageToLocaleName (const juce::String& installerLanguage)
{
    if (installerLanguage == "1049")
        return kRussian;
    if (installerLanguage == "2052")
        return kChinese;
    return kEnglish;
}

juce::String GetInstallerLocaleName()
{
    // A source answering none gives "1033", hence "en-US".
    return InstallerLanguageToLocaleName (CurrentInstallerLanguage().value_or ("1033"));
}

juce::String LanguageIdToLocaleName (int languageId)
{
    // Example: 0x102 reads as 2 and gives "zh-CN"; 0 or 4 go to the installer locale.
    switch (languageId & 0xFF)
    {
        case 1:
            return kEnglish;
        case 2:
            return kChinese;
        case 3:
            return kRussian;
        default:
            return GetInstallerLocaleName();
    }
}

juce::String GetUserLocaleName()
{
    return LanguageIdToLocaleName (CurrentLanguageId());
}

juce::String GetLayoutFileName (const juce::String& localeName)
{
    return FilesOf (localeName).layout;
}

juce::String GetPrivacyFileName (const juce::String& localeName)
{
    return FilesOf (localeName).privacy;
}

juce::String GetTranslationFileName (const juce::String& localeName)
{
    return FilesOf (localeName).translation;
}

juce::File GetPrivacyTextFile()
{
    return GetProgramFolderFile ("privacy").getChildFile (GetPrivacyFileName (GetUserLocaleName()));
}

void LoadTranslations()
{
    LoadTranslationsFromFile (GetProgramFolderFile ("tr").getChildFile (GetTranslationFileName (GetUserLocaleName())));
}

void LoadTranslationsFromFile (const juce::File& translationFile)
{
    // The toolkit takes ownership and swaps the set in under its own lock.
    juce::LocalisedStrings::setCurrentMappings (ReadTranslationFile (translationFile).release());
}

void SetLanguageSources (LanguageSources newSources)
{
    std::lock_guard<std::mutex> lock (sourcesLock);
    sources = std::move (newSources);
}
} // namespace zov::sarvik
