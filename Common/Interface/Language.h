#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace zov::sarvik
{
// The interface language: mouse.json "Language" 1, 2, 3 pick "en-US", "zh-CN", "ru-RU"; any
// other id (0 = not chosen) falls back to the installer's language value (1049 Russian, 2052
// simplified Chinese, anything else English). Locale names compare without regard to case.

// For the low 8 bits of the id: 1 "en-US", 2 "zh-CN", 3 "ru-RU"; any other id the installer's.
juce::String LanguageIdToLocaleName (int languageId);
// The locale of the language id stored in mouse.json.
juce::String GetUserLocaleName();
// The locale of the installer language value ("1033" when the value is missing).
juce::String GetInstallerLocaleName();
// "1049" gives "ru-RU", "2052" "zh-CN", anything else "en-US".
juce::String InstallerLanguageToLocaleName (const juce::String& installerLanguage);

// Per-locale file names: "mui" layout, "privacy" agreement and "tr" translation files. A locale
// outside the table gives the English file.
juce::String GetLayoutFileName (const juce::String& localeName);
juce::String GetPrivacyFileName (const juce::String& localeName);
juce::String GetTranslationFileName (const juce::String& localeName);

// Program folder + "privacy" + the agreement file of the user's locale (only the path is built).
juce::File GetPrivacyTextFile();

// Loads the translation file of the user's locale (program folder + "tr") as the toolkit's
// current translations, keys compared without regard to case. A missing file installs an
// empty set, so the built-in English texts show.
void LoadTranslations();
// The same for a given file.
void LoadTranslationsFromFile (const juce::File& translationFile);

// Where the language choice is read from. The defaults read mouse.json and the installer
// settings; tests and tools replace them. An empty function restores its default.
struct LanguageSources
{
    std::function<int()> languageId;                                // mouse.json "Language"
    std::function<std::optional<juce::String>()> installerLanguage; // as text; none when missing
};
void SetLanguageSources (LanguageSources sources);
} // namespace zov::sarvik
