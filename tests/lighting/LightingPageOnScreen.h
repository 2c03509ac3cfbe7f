#pragma once

#include "XServer.h"
#include "XTestDriver.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qztest
{
// The settings program's lighting page as a person sees it on the screen: the controls at fixed
// places are clicked at their places in the window's units, the effect buttons and the wave
// options are found by their pictures in a grab of the window (their places follow the width of
// their translated captions).
class LightingPageOnScreen
{
public:
    LightingPageOnScreen (const std::string& display, const WindowInfo& window);

    // From the home page: clicks "RGB effects" and waits for the effect buttons.
    bool Open();
    // Clicks "RGB effects" on the home page and returns at once.
    void ClickNavigation();

    // The effect button shown pressed (0 to 5), -1 for none or when the row is not found.
    int SelectedEffect() const;
    // The panel's note "Waiting for the mouse..." shows: the page reads the mouse or waits for it,
    // and takes no click on an effect meanwhile.
    bool ShowsWaitNote() const;

    bool ClickEffect (int index);
    // 0 "Flowing", 1 "Single color"; waits for the options to show.
    bool ClickWaveOption (int index);
    // Breathing's brightness slider at a fraction of its track.
    void ClickBrightness (double fraction);
    // Breathing's ring colour: opens the picker, clicks the favourite colour shown in that
    // colour (pure, found below the picker's wheel), then OK. False when the picker or the
    // colour did not show. A screenshot of the open picker goes to openShot.
    bool PickRingFavourite (std::uint32_t rgb, const std::string& openShot);
    void ClickSave();
    void ClickBack();

    bool Screenshot (const std::string& name) const;

private:
    struct Icon
    {
        int x = 0; // centre, in window units
        bool down = false;
    };
    // The effect pictures whose top edge is at this height of the window (units), left to right.
    std::vector<Icon> FindIcons (int topY) const;
    bool ClickIcon (int topY, int index, int expectedCount);
    // The centre (window units) of the lowest patch of exactly this colour; false when none.
    bool FindLowestPatch (std::uint32_t rgb, int& x, int& y) const;

    std::string display;
    WindowInfo window;
    double scale = 1.0;
    XTestDriver driver;
};

// The receiver's lighting bytes in the virtual mouse's state file: mode, brightness, speed,
// reserved, wheel and ring colours and a spare one (RGB each), flags, wave variant.
std::vector<int> LightingBytes (const std::string& stateText);
constexpr size_t kLightingByteCount = 15;
constexpr size_t kVariantByte = 14;

// An effect's saved entry in mouse.json; -1 when it is missing.
int SavedBrightness (const juce::var& mouseJson, int effect);
int SavedSpeed (const juce::var& mouseJson, int effect);
// Its colours as written, separated by spaces.
std::string SavedColours (const juce::var& mouseJson, int effect);
} // namespace qztest
