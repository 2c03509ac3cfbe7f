#pragma once

#include "AssetManager.h"

#include <juce_graphics/juce_graphics.h>

namespace zov::sarvik
{
// The interface font and the per-language layout numbers (program folder + "mui"). Both are
// fixed when the manager is made: a language chosen later shows after a restart.
class SarvikAssetManager : public juce::DeletedAtShutdown
{
public:
    // Created on first use for the user's locale; the same object afterwards.
    static SarvikAssetManager* GetInstance();

    // A manager over a given layout file (missing or unparsable: every number its default).
    SarvikAssetManager (AssetManager* assetManager, const juce::File& layoutFile);
    ~SarvikAssetManager() override;

    // A copy of the interface font; a height other than 0 replaces the default 18.
    juce::Font GetFont (float height) const;

    AssetManager* GetAssetManager() const { return assets; }
    // The tray icon's picture, "logo.png" of the assets folder (invalid when missing or broken).
    juce::Image GetLogoImage() const;

    float GetUpdateFWButtonWidth() const;
    float GetRestoreButtonWidth() const;
    float GetFixedDelayFontSize() const;
    float GetNoticeLabelFontSize() const;
    float GetOkayButtonWidth() const;
    float GetCancelButtonWidth() const;
    float GetLightModeButtonFontSize() const;
    float GetSwitchLabelFontSize() const;
    float GetLightingTitleFontSize() const;
    float GetMainWindowTitleFontSize() const;
    float GetHomeTitleFontSize() const;
    float GetModeSwitchFontSize() const;

    // A number of the language's layout file; defaultValue when it is missing or not a number.
    float GetLayoutNumber (const char* section, const char* key, float defaultValue) const;

private:
    AssetManager* assets;
    juce::Font font;
    juce::var layout;

    JUCE_DECLARE_NON_COPYABLE (SarvikAssetManager)
};
} // namespace zov::sarvik
