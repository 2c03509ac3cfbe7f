// Build step: draws the tray icon's picture and writes it as PNG to the path given.
#include <Controls/LogoArt.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    out.getParentDirectory().createDirectory();
    const auto image = zov::ControlArt::DrawLogo (64);
    juce::MemoryOutputStream png;
    if (!juce::PNGImageFormat().writeImageToStream (image, png) ||
        !out.replaceWithData (png.getData(), png.getDataSize()))
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
