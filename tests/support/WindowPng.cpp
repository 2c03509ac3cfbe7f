// Kept apart from XServer.cpp: Xlib's macros clash with JUCE's names.
#include "XServer.h"

#include <juce_graphics/juce_graphics.h>

namespace qztest
{
// Saves what GrabWindowPixels reads from a window, as seen on the screen, into a PNG file; false
// when the window cannot be read or the file cannot be written.
bool SaveWindowPng (const std::string& display, unsigned long window, const std::string& pngPath)
{
    int width = 0, height = 0;
    const auto pixels = GrabWindowPixels (display, window, width, height);
    if (pixels.empty())
        return false;
    juce::Image image (juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelAt (x, y, juce::Colour (pixels[static_cast<size_t> (y * width + x)]));
    const juce::File file (pngPath);
    // Deleted first because a JUCE FileOutputStream appends to an existing file instead of
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace qztest
