/*
 * Holds the interface font and the parsed layout file of the user's locale, made once by
 * GetInstance from that locale's "mui" file and the shared AssetManager. The constructor fixes
 * both; GetFont hands out copies, and each named getter asks GetLayoutNumber for one section and
 * key with its own default, which is kept whenever the file, section or value is missing or
 * unusable. Pictures go through the AssetManager's image cache.
 */
#include "SarvikAssetManager.h"

#include "InterfaceFont.h"
#include "Language.h"
#include <Common/Settings/JsonFile.h>
#include <Common/System/UserFolders.h>

namespace zov::sarvik
{
namespace
{
SarvikAssetManager* instance = nullptr;
constexpr float kDefaultFontHeight = 18.0f;
} // namespace

// The destructor clears the pointer, so a call after the manager is deleted at shutdown builds a
// new one.
SarvikAssetManager* SarvikAssetManager::GetInstance()
{
    if (instance == nullptr)
    {
        const auto layoutFile = GetProgramFolderFile ("mui").getChildFile (GetLayoutFileName (GetUserLocaleName()));
        instance = new SarvikAssetManager (AssetManager::GetInstance(), layoutFile);
    }
    return instance;
}

// MakeInterfaceFont runs here, once per manager; a missing or unparsable layout file leaves no
// object in layout, so every number keeps its default.
SarvikAssetManager::SarvikAssetManager (AssetManager* assetManager, const juce::File& layoutFile)
    : assets (assetManager)
    , font (MakeInterfaceFont (kDefaultFontHeight))
    , layout (ReadJsonFile (layoutFile))
{
}

SarvikAssetManager::~SarvikAssetManager()
{
    if (instance == this)
        instance = nullptr;
}

juce::Font SarvikAssetManager::GetFont (float height) const
{
    juce::Font copy (font);
    // Example: GetFont (0) keeps the default 18, GetFont (24) gives 24.
    if (height != 0.0f)
        copy.setHeight (height);
    return copy;
}

float SarvikAssetManager::GetLayoutNumber (const char* section, const char* key, float defaultValue) const
{
    // A layout that is not a JSON object, or a section that is not one, gives no dynamic object
    // and so the default.
    const auto sectionValue = layout.isObject() ? layout.getProperty (section, {}) : juce::var();
    auto* object = sectionValue.getDynamicObject();
    if (object == nullptr || !object->hasProperty (key))
        return defaultValue;

    // A value that is not a number would turn into a size of 0 and hide the text, and one out of
    // any screen's range (negative, 1e300 as a float is infinite) breaks the layout: keep the default.
    constexpr double kLargestSize = 10000.0;
    const auto& value = object->getProperty (key);
    // Strings and booleans are refused: "TitleFontSize": "52" under "Home" still gives 48.
    if (!(value.isInt() || value.isInt64() || value.isDouble()))
        return defaultValue;
    const auto number = static_cast<double> (value);
    // Written as a negated range test so NaN also fails; -3 or 12000 give the default, while 0 and
    // 10000 pass.
    if (!(number >= 0.0 && number <= kLargestSize))
        return defaultValue;
    return static_cast<float> (number);
}

// clang-format off
float SarvikAssetManager::GetUpdateFWButtonWidth() const     { return GetLayoutNumber ("MainSettings", "UpdateFWButtonWidth", 130.0f); }
float SarvikAssetManager::GetRestoreButtonWidth() const      { return GetLayoutNumber ("MainSettings", "RestoreButtonWidth", 130.0f); }
float SarvikAssetManager::GetFixedDelayFontSize() const      { return GetLayoutNumber ("MouseMacro", "FixedDelayFontSize", 24.0f); }
float SarvikAssetManager::GetNoticeLabelFontSize() const     { return GetLayoutNumber ("Privacy", "NoticeLabelFontSize", 14.0f); }
float SarvikAssetManager::GetOkayButtonWidth() const         { return GetLayoutNumber ("Privacy", "OkayButtonWidth", 130.0f); }
float SarvikAssetManager::GetCancelButtonWidth() const       { return GetLayoutNumber ("Privacy", "CancelButtonWidth", 130.0f); }
float SarvikAssetManager::GetLightModeButtonFontSize() const { return GetLayoutNumber ("Lighting", "LightModeButtonFontSize", 40.0f); }
float SarvikAssetManager::GetSwitchLabelFontSize() const     { return GetLayoutNumber ("Lighting", "SwitchLabelFontSize", 20.0f); }
float SarvikAssetManager::GetLightingTitleFontSize() const   { return GetLayoutNumber ("Lighting", "TitleFontSize", 48.0f); }
float SarvikAssetManager::GetMainWindowTitleFontSize() const { return GetLayoutNumber ("MainWindow", "TitleFontSize", 26.0f); }
float SarvikAssetManager::GetHomeTitleFontSize() const       { return GetLayoutNumber ("Home", "TitleFontSize", 48.0f); }
float SarvikAssetManager::GetModeSwitchFontSize() const      { return GetLayoutNumber ("Home", "ModeSwitchFontSize", 38.0f); }
// clang-format on

juce::Image SarvikAssetManager::GetLogoImage() const
{
    return assets->GetImage ("logo.png");
}
} // namespace zov::sarvik
