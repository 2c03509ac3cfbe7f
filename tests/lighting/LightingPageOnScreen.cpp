#include "LightingPageOnScreen.h"

#include "ChildProcess.h"
#include "ProgramSession.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qztest
{
namespace
{
// Places in the window's units (1920 x 1080, title bar included).
constexpr int kLightingNavX = 647, kLightingNavY = 838;
constexpr int kBackX = 229, kBackY = 97;
constexpr int kSaveX = 265, kSaveY = 990;
// The slider's track, right of its value box.
constexpr int kTrackLeft = 258, kTrackWidth = 94, kBreathingSliderY = 737;
constexpr int kBreathingRingButtonX = 217, kBreathingRingButtonY = 352;
// In the colour picker: the second favourite's centre and the OK button's.
constexpr int kSecondFavouriteX = 68, kSecondFavouriteY = 412, kOkX = 216, kOkY = 516;
constexpr int kFavouriteSize = 24;
constexpr int kEffectRowTop = 176, kWaveRowTop = 303;
constexpr int kIconSize = 56;
// The effect pictures' fills, away from their outline and glyph.
constexpr std::uint32_t kNormalFill = 0x161d21, kDownFill = 0x0b2a38;
constexpr int kFillRowBelowTop = 5;
// The panel's waiting note (yellow text, dimmed with the panel), in window units.
constexpr int kWaitNoteLeft = 182, kWaitNoteTop = 893, kWaitNoteWidth = 170, kWaitNoteHeight = 28;

bool Near (std::uint32_t pixel, std::uint32_t colour)
{
    for (int shift : {0, 8, 16})
        if (std::abs ((int) ((pixel >> shift) & 0xFF) - (int) ((colour >> shift) & 0xFF)) > 8)
            return false;
    return true;
}
} // namespace

LightingPageOnScreen::LightingPageOnScreen (const std::string& displayName, const WindowInfo& shown)
    : display (displayName)
    , window (shown)
    , scale (shown.width / 1920.0)
    , driver (displayName)
{
    driver.SetWindow (window.id, scale);
}

void LightingPageOnScreen::ClickNavigation()
{
    driver.Click (kLightingNavX, kLightingNavY);
}

bool LightingPageOnScreen::Open()
{
    // The first paint of the home page may come a moment after the window maps.
    if (!WaitForPainted (display, window.id, 5000))
        return false;
    ClickNavigation();
    return WaitUntil ([this] { return FindIcons (kEffectRowTop).size() == 6 && SelectedEffect() >= 0; }, 5000, 50);
}

std::vector<LightingPageOnScreen::Icon> LightingPageOnScreen::FindIcons (int topY) const
{
    std::vector<Icon> icons;
    int width = 0, height = 0;
    const auto pixels = GrabWindowPixels (display, window.id, width, height);
    const int y = (int) std::lround ((topY + kFillRowBelowTop) * scale);
    if (pixels.empty() || y >= height)
        return icons;
    const int minimumRun = (int) std::lround (40 * scale);
    int start = -1, last = -1, downCount = 0;
    auto close = [&]
    {
        if (start >= 0 && last - start + 1 >= minimumRun && last - start + 1 <= (int) std::lround (kIconSize * scale))
            icons.push_back ({(int) std::lround ((start + last) / 2.0 / scale), downCount * 2 > last - start + 1});
        start = -1;
        downCount = 0;
    };
    for (int x = 0; x < width; ++x)
    {
        const auto pixel = pixels[(size_t) (y * width + x)];
        const bool down = Near (pixel, kDownFill);
        if (!down && !Near (pixel, kNormalFill))
        {
            // Anti-aliasing may leave a stray pixel inside a fill.
            if (start >= 0 && x - last > 2)
                close();
            continue;
        }
        if (start < 0)
            start = x;
        last = x;
        downCount += down ? 1 : 0;
    }
    close();
    return icons;
}

int LightingPageOnScreen::SelectedEffect() const
{
    const auto icons = FindIcons (kEffectRowTop);
    if (icons.size() != 6)
        return -1;
    for (size_t i = 0; i < icons.size(); ++i)
        if (icons[i].down)
            return (int) i;
    return -1;
}

bool LightingPageOnScreen::ShowsWaitNote() const
{
    int width = 0, height = 0;
    const auto pixels = GrabWindowPixels (display, window.id, width, height);
    if (pixels.empty())
        return false;
    int yellow = 0;
    for (int y = (int) (kWaitNoteTop * scale); y < (int) ((kWaitNoteTop + kWaitNoteHeight) * scale) && y < height; ++y)
        for (int x = (int) (kWaitNoteLeft * scale); x < (int) ((kWaitNoteLeft + kWaitNoteWidth) * scale) && x < width;
             ++x)
        {
            const auto p = pixels[(size_t) (y * width + x)];
            const int r = (int) ((p >> 16) & 0xFF), g = (int) ((p >> 8) & 0xFF), b = (int) (p & 0xFF);
            yellow += r > 100 && g > 100 && b < 60 && std::abs (r - g) < 48 ? 1 : 0;
        }
    return yellow > 20;
}

bool LightingPageOnScreen::ClickIcon (int topY, int index, int expectedCount)
{
    std::vector<Icon> icons;
    if (!WaitUntil (
            [&]
            {
                icons = FindIcons (topY);
                return (int) icons.size() == expectedCount;
            },
            3000, 50))
        return false;
    driver.Click (icons[(size_t) index].x, topY + kIconSize / 2);
    // The program took the click once the icon shows pressed; then the pointer goes away, so that
    // hovering changes nothing in the pictures that follow.
    WaitUntil (
        [&]
        {
            const auto now = FindIcons (topY);
            return (int) now.size() == expectedCount && now[(size_t) index].down;
        },
        3000, 20);
    driver.Move (10, 10);
    return true;
}

bool LightingPageOnScreen::ClickEffect (int index)
{
    return ClickIcon (kEffectRowTop, index, 6);
}

bool LightingPageOnScreen::ClickWaveOption (int index)
{
    return ClickIcon (kWaveRowTop, index, 2);
}

void LightingPageOnScreen::ClickBrightness (double fraction)
{
    driver.Click (kTrackLeft + (int) std::lround (fraction * kTrackWidth), kBreathingSliderY);
    driver.Sync();
}

bool LightingPageOnScreen::FindLowestPatch (std::uint32_t rgb, int& x, int& y) const
{
    int width = 0, height = 0;
    const auto pixels = GrabWindowPixels (display, window.id, width, height);
    int bottom = -1;
    for (int py = height - 1; py >= 0 && bottom < 0; --py)
        for (int px = 0; px < width && bottom < 0; ++px)
            if ((pixels[(size_t) (py * width + px)] & 0xFFFFFF) == rgb)
                bottom = py;
    if (bottom < 0)
        return false;
    // The patch's pixels: the same colour within its size above its lowest row.
    const int reach = (int) std::lround ((kFavouriteSize + 2) * scale);
    long sumX = 0, sumY = 0, count = 0;
    for (int py = std::max (0, bottom - reach); py <= bottom; ++py)
        for (int px = 0; px < width; ++px)
            if ((pixels[(size_t) (py * width + px)] & 0xFFFFFF) == rgb)
            {
                sumX += px;
                sumY += py;
                ++count;
            }
    x = (int) std::lround ((double) sumX / (double) count / scale);
    y = (int) std::lround ((double) sumY / (double) count / scale);
    return count >= (long) (reach * reach / 4);
}

bool LightingPageOnScreen::PickRingFavourite (std::uint32_t rgb, const std::string& openShot)
{
    driver.Click (kBreathingRingButtonX, kBreathingRingButtonY);
    int x = 0, y = 0;
    if (!WaitUntil ([&] { return FindLowestPatch (rgb, x, y); }, 3000, 50))
        return false;
    driver.Click (x, y);
    driver.Move (10, 10);
    Screenshot (openShot);
    // The picker's place follows from where its second favourite is.
    driver.Click (x - kSecondFavouriteX + kOkX, y - kSecondFavouriteY + kOkY);
    driver.Move (10, 10);
    // Closed: the favourite is gone (the ring's button and preview above may show the colour).
    return WaitUntil (
        [&]
        {
            int nowX = 0, nowY = 0;
            return !FindLowestPatch (rgb, nowX, nowY) || nowY < y - kFavouriteSize * 2;
        },
        3000, 50);
}

void LightingPageOnScreen::ClickSave()
{
    driver.Click (kSaveX, kSaveY);
}

void LightingPageOnScreen::ClickBack()
{
    driver.Click (kBackX, kBackY);
}

bool LightingPageOnScreen::Screenshot (const std::string& name) const
{
    // A period for the eye only: callers wait for what they check before they take a picture;
    // this lets the preview's animation move on from the frame the change started it on.
    WaitUntil ([] { return false; }, 300);
    return SaveWindowPng (display, window.id, ScreenshotPath (name));
}

std::vector<int> LightingBytes (const std::string& stateText)
{
    std::vector<int> bytes;
    const auto section = stateText.find ("[receiver]");
    if (section == std::string::npos)
        return bytes;
    const auto at = stateText.find ("\nlighting ", section);
    if (at == std::string::npos)
        return bytes;
    std::istringstream line (stateText.substr (at + 10, stateText.find ('\n', at + 1) - at - 10));
    for (int b = 0; line >> b;)
        bytes.push_back (b);
    return bytes;
}

namespace
{
juce::var SavedEntry (const juce::var& mouseJson, int effect)
{
    if (const auto* entries = mouseJson["Mouse"]["SupportEffects"].getArray())
        for (const auto& entry : *entries)
            if (entry.hasProperty ("Effect") && (int) entry["Effect"] == effect)
                return entry;
    return {};
}
} // namespace

int SavedBrightness (const juce::var& mouseJson, int effect)
{
    const auto entry = SavedEntry (mouseJson, effect);
    return entry.hasProperty ("Brightness") ? (int) entry["Brightness"] : -1;
}

int SavedSpeed (const juce::var& mouseJson, int effect)
{
    const auto entry = SavedEntry (mouseJson, effect);
    return entry.hasProperty ("Speed") ? (int) entry["Speed"] : -1;
}

std::string SavedColours (const juce::var& mouseJson, int effect)
{
    juce::StringArray colours;
    if (const auto* list = SavedEntry (mouseJson, effect)["Colours"].getArray())
        for (const auto& c : *list)
            colours.add (c.toString());
    return colours.joinIntoString (" ").toStdString();
}
} // namespace qztest
