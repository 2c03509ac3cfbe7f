#include "AssetManager.h"

#include <Common/System/UserFolders.h>

namespace zov
{
namespace
{
AssetManager* instance = nullptr;
} // namespace

AssetManager* AssetManager::GetInstance()
{
    // Made and used on the message thread only, like every DeletedAtShutdown singleton here.
    if (instance == nullptr)
        instance = new AssetManager (sarvik::GetAssetsFolder());
    return instance;
}

AssetManager::AssetManager (const juce::File& assetsFolder)
    : assets (assetsFolder)
{
}

AssetManager::~AssetManager()
{
    if (instance == this)
        instance = nullptr;
}

juce::Image AssetManager::GetImage (const juce::String& fileName) const
{
    return juce::ImageCache::getFromFile (assets.getChildFile (fileName));
}
} // namespace zov
