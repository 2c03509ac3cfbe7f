#pragma once

#include <juce_events/juce_events.h>

namespace zov
{
// The program's "assets" folder, shared by the settings program's managers.
class AssetManager : public juce::DeletedAtShutdown
{
public:
    // Created on first use with program folder + "assets"; the same object afterwards.
    static AssetManager* GetInstance();

    explicit AssetManager (const juce::File& assetsFolder);
    ~AssetManager() override;

    const juce::File& GetAssetsFolder() const { return assets; }

private:
    juce::File assets;

    JUCE_DECLARE_NON_COPYABLE (AssetManager)
};
} // namespace zov
