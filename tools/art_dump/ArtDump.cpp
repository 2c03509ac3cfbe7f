// art_dump [folder]: draws every picture the programs paint by code, writes <list>/<name>.png
// into the folder (default "control_art") and prints the drawing time per picture, per list
// (one list per source folder) and in total.
#include <Controls/ArtList.h>
#include <Home/HomeArt.h>
#include <Lighting/LightingArt.h>
#include <Macro/MacroArt.h>
#include <MouseSettings/MousePictureArt.h>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
// Pairs a subfolder name with the function that returns that folder's pictures; main makes one
// subfolder per entry and labels its printed rows with the same name.
struct Listing
{
    const char* folder;
    zov::ArtList (*get)();
};

// One line per folder that paints pictures.
const Listing listings[] = {
    {"Controls", zov::GetControlArt},
    {"Home", zov::GetHomeArt},
    {"Lighting", zov::sarvik::GetLightingArt},
    {"Macro", zov::GetMacroArt},
    {"MouseSettings", zov::GetMouseSettingsArt},
};

// Milliseconds elapsed since a tick count taken from getHighResolutionTicks; for example, a
// difference worth 0.0025 s comes back as 2.5.
double MsSince (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1000.0;
}
} // namespace

int main (int argc, char** argv)
{
    // Keeps JUCE's message system and graphics set up for the whole run, which painting images and
    // the file classes depend on.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "control_art");

    int failures = 0, pictures = 0;
    double totalMs = 0.0;
    juce::PNGImageFormat png;
    for (const auto& listing : listings)
    {
        const auto folder = root.getChildFile (listing.folder);
        // createDirectory also succeeds when the folder already exists; any other failure ends the
        // run with exit code 1 before that list is drawn.
        if (!folder.createDirectory())
        {
            std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
            return 1;
        }
        double listMs = 0.0;
        const auto list = listing.get();
        for (const auto& entry : list)
        {
            // Only paint() falls inside the timed span; writing the PNG is not counted.
            const auto start = juce::Time::getHighResolutionTicks();
            const auto image = entry.paint();
            const double ms = MsSince (start);
            listMs += ms;

            auto file = folder.getChildFile (entry.name + ".png");
            // Deleted first because FileOutputStream appends to an existing file, so an older,
            // larger PNG would keep its stale tail.
            file.deleteFile();
            juce::FileOutputStream out (file);
            // A picture that fails here is counted and skipped, but its drawing time has already
            // gone into the list's total, and it still counts in the list size printed below.
            if (!image.isValid() || !out.openedOk() || !png.writeImageToStream (image, out))
            {
                std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
                ++failures;
                continue;
            }
            std::printf ("%-10s %-28s %4dx%-4d %7.3f ms\n", listing.folder, entry.name.toRawUTF8(), image.getWidth(),
                         image.getHeight(), ms);
        }
        std::printf ("%-10s %d pictures drawn in %.2f ms\n", listing.folder, (int) list.size(), listMs);
        totalMs += listMs;
        pictures += (int) list.size();
    }
    std::printf ("%d pictures drawn in %.2f ms in total, written to %s\n", pictures, totalMs,
                 root.getFullPathName().toRawUTF8());
    // Every picture is attempted, and exit code 1 reports that at least one could not be written.
    return failures == 0 ? 0 : 1;
}
