/*
 * Serves the control pictures through the toolkit's image cache under 64-bit keys and draws a
 * picture only when it is missing. DrawAhead can start a drawing early on another thread and files
 * its shared_future by key under a mutex. On a cache miss, GetCached takes that future out and
 * waits for it instead of drawing again. FinishDrawingAhead drains any futures nobody took, and
 * Get goes through an installed provider before the cache.
 */
#include "ControlPictures.h"

#include <Common/System/WorkAhead.h>

namespace zov::ControlPictures
{
namespace
{
Provider& provider()
{
    // Built on first use and shared by Get and SetProvider.
    static Provider p;
    return p;
}

struct DrawingsAhead
{
    std::mutex lock;
    std::map<juce::int64, std::shared_future<juce::Image>> pending;
};

DrawingsAhead& drawingsAhead()
{
    static DrawingsAhead d;
    return d;
}

// The drawing ahead of `key`, taken out of the list; invalid when there is none.
std::shared_future<juce::Image> TakeDrawingAhead (juce::int64 key)
{
    auto& ahead = drawingsAhead();
    // Erasing under the lock means each drawing ahead is used at most once, even when two threads
    // miss the same key.
    std::lock_guard<std::mutex> guard (ahead.lock);
    const auto found = ahead.pending.find (key);
    if (found == ahead.pending.end())
        return {};
    auto drawing = found->second;
    ahead.pending.erase (found);
    return drawing;
}
} // namespace

void DrawAhead (juce::int64 key, std::function<juce::Image()> draw)
{
    auto& ahead = drawingsAhead();
    std::lock_guard<std::mutex> guard (ahead.lock);
    // A key already pending is not started a second time.
    if (ahead.pending.count (key) != 0)
        return;
    // Without a thread to spare the picture is drawn when it is asked for.
    if (auto drawing = StartAhead ("picture ahead", std::move (draw)); drawing.valid())
        ahead.pending[key] = std::move (drawing);
}

void FinishDrawingAhead()
{
    ExpectOffMessageThread (__func__);
    std::map<juce::int64, std::shared_future<juce::Image>> left;
    {
        auto& ahead = drawingsAhead();
        std::lock_guard<std::mutex> guard (ahead.lock);
        // The list is swapped out under the lock and waited on outside it, so DrawAhead and
        // GetCached are not blocked during the wait.
        left.swap (ahead.pending);
    }
    for (auto& drawing : left)
        drawing.second.wait();
}

juce::int64 GetCacheKey (PictureId id)
{
    // A fixed base plus the enum value, so every PictureId gets its own key.
    return 0x517A'C0A7'0000LL + static_cast<juce::int64> (id);
}

juce::Image Get (PictureId id)
{
    // A non-empty provider replaces the cache and the painters entirely.
    if (provider())
        return provider() (id);

    return GetCached (GetCacheKey (id), [id] { return ControlArt::DrawPicture (id); });
}

juce::Image GetCached (juce::int64 key, const std::function<juce::Image()>& draw)
{
    auto image = juce::ImageCache::getFromHashCode (key);
    if (!image.isValid())
    {
        const auto drawing = TakeDrawingAhead (key);
        // get() blocks until the drawing ahead finishes.
        image = drawing.valid() ? drawing.get() : draw();
        // An invalid image is not cached, so the next request tries again.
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
