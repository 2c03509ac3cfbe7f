#pragma once

#include "ControlArt.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <future>
#include <map>
#include <mutex>

namespace zov
{
// Hands out the control pictures through the toolkit's image cache, so that controls alive at
// the same time share them; a picture purged from the cache is drawn again on the next request.
namespace ControlPictures
{
using Provider = std::function<juce::Image (PictureId)>;

juce::Image Get (PictureId id);

// A picture from the image cache under a fixed key, drawn and cached on first use; other
// folders' painters share the cache this way.
juce::Image GetCached (juce::int64 key, const std::function<juce::Image()>& draw);

// Starts drawing a picture for the cache on a thread of its own, so that a large picture is
// ready, or nearly, when a window first asks for it; GetCached of that key then waits for this
// drawing instead of drawing again. The painter must not touch components or the desktop.
void DrawAhead (juce::int64 key, std::function<juce::Image()> draw);
// Waits for every drawing ahead nobody has asked for yet (before the toolkit shuts down).
void FinishDrawingAhead();

// Replaces where pictures come from (tests use it to make pictures missing); empty restores
// the painters.
void SetProvider (Provider provider);

// The fixed image-cache key of a picture.
juce::int64 GetCacheKey (PictureId id);
} // namespace ControlPictures
} // namespace zov
