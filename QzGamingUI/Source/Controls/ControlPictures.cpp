/*
 * Hands out control pictures by id, either from an installed provider function or, when none is
 * set, drawn on first request and kept in the toolkit's image cache. The provider is a
 * function-local static, so it exists before its first use, and setting an empty function brings
 * back drawing.
 */
#include "ControlPictures.h"

namespace zov::ControlPictures
{
namespace
{
Provider& provider()
{
    static Provider p;
    return p;
}
} // namespace

juce::int64 GetCacheKey (PictureId id)
{
    return 0x517A'C0A7'0000LL + static_cast<juce::int64> (id);
}

juce::Image Get (PictureId id)
{
    if (provider())
        return provider() (id);

    return GetCached (GetCacheKey (id), [id] { return ControlArt::DrawPicture (id); });
}

juce::Image GetCached (juce::int64 key, const std::function<juce::Image()>& draw)
{
    auto image = juce::ImageCache::getFromHashCode (key);
    if (!image.isValid())
    {
        // A draw that yields an invalid image is not cached, so the next request tries to draw it
        // again.
        image = draw();
        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
    }
    return image;
}

void SetProvider (Provider p)
{
    provider() = std::move (p);
}
} // namespace zov::ControlPictures
