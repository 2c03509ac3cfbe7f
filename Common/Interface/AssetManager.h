#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace zov
{
// The pictures of the program's "assets" folder, for the settings program and the tray. (The
// interface font and the per-language layout numbers are SarvikAssetManager's, which holds this.)
class AssetManager : public juce::DeletedAtShutdown
{
public:
    // Created on first use with program folder + "assets"; the same object afterwards.
    static AssetManager* GetInstance();

    explicit AssetManager (const juce::File& assetsFolder);
    ~AssetManager() override;

    const juce::File& GetAssetsFolder() const { return assets; }

    // A picture of the assets folder through the image cache (keyed by the file's path); an
    // invalid image when the file is missing or not a picture.
    juce::Image GetImage (const juce::String& fileName) const;

private:
    juce::File assets;

    JUCE_DECLARE_NON_COPYABLE (AssetManager)
};
} // namespace zov
