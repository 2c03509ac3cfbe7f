// art_dump [folder]: draws every control and lighting picture, writes <name>.png into the folder
// (default "control_art") and prints the drawing time per picture and a subtotal per list.
#include "Controls/ControlArt.h"
#include "Lighting/LightingArt.h"
#include "Lighting/LightingSwitchPictures.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>
#include <functional>
#include <vector>

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File folder =
        juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "control_art");
    if (!folder.createDirectory())
    {
        std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    const int count = static_cast<int> (zov::PictureId::Count);
    juce::Array<juce::Image> pictures;
    juce::Array<double> times;
    const auto start = juce::Time::getHighResolutionTicks();
    for (int i = 0; i < count; ++i)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        pictures.add (zov::ControlArt::DrawPicture (static_cast<zov::PictureId> (i)));
        times.add (juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0) * 1000.0);
    }
    const double totalMs =
        juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;

    int failures = 0;
    juce::PNGImageFormat png;
    for (int i = 0; i < count; ++i)
    {
        const auto id = static_cast<zov::PictureId> (i);
        const auto name = zov::ControlArt::GetPictureName (id);
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (!pictures[i].isValid() || !out.openedOk() || !png.writeImageToStream (pictures[i], out))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        std::printf ("%-28s %4dx%-4d %7.3f ms\n", name.toRawUTF8(), pictures[i].getWidth(), pictures[i].getHeight(),
                     times[i]);
    }
    std::printf ("%d pictures drawn in %.2f ms in total, written to %s\n", count, totalMs,
                 folder.getFullPathName().toRawUTF8());

    // The lighting pages' pictures: the preview's top view, the page background, the effect
    // buttons and the switch pair.
    std::vector<std::pair<juce::String, std::function<juce::Image()>>> lighting;
    for (int i = 0; i < (int) zov::sarvik::LightingPictureId::Count; ++i)
    {
        const auto id = static_cast<zov::sarvik::LightingPictureId> (i);
        lighting.emplace_back (zov::sarvik::LightingArt::GetPictureName (id),
                               [id] { return zov::sarvik::LightingArt::DrawPicture (id); });
    }
    lighting.emplace_back ("lighting_switch_on", [] { return zov::sarvik::LightingSwitchPictures::Get (true); });
    lighting.emplace_back ("lighting_switch_off", [] { return zov::sarvik::LightingSwitchPictures::Get (false); });
    double lightingMs = 0;
    for (const auto& [name, draw] : lighting)
    {
        const auto t0 = juce::Time::getHighResolutionTicks();
        const auto picture = draw();
        const double ms = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - t0) * 1000.0;
        lightingMs += ms;
        auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (!picture.isValid() || !out.openedOk() || !png.writeImageToStream (picture, out))
        {
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
            continue;
        }
        std::printf ("%-34s %4dx%-4d %7.3f ms\n", name.toRawUTF8(), picture.getWidth(), picture.getHeight(), ms);
    }
    std::printf ("lighting: %d pictures drawn in %.2f ms\n", (int) lighting.size(), lightingMs);
    return failures == 0 ? 0 : 1;
}
