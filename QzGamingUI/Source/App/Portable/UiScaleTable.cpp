/*
 * Maps a screen's pixel size and scale to an interface factor by scanning a fixed table in order
 * and returning the first matching row's factor. The other functions work around that lookup: they
 * turn a Linux display report into physical pixels and the display's own scale, choose the scale
 * the table is asked with, and turn a chosen row factor back into a global factor. Row order
 * decides the result. Smaller sizes come first, and within one size the higher minimum scales come
 * before the 1.0 row that would otherwise catch every scale.
 */
#include "UiScaleTable.h"

#include <algorithm>

namespace zov
{
namespace
{
enum class Join
{
    And,
    Or,
    OrWidthBelow // "width < w or height <= h"
};

// One table row: a size test joined by `join`, a minimum scale the caller must reach, and the
// factor returned on a match.
struct Row
{
    Join join;
    int width, height;
    float minimumScale, factor;

    bool Matches (float scale, int w, int h) const
    {
        bool sizeOk = false;
        switch (join)
        {
            case Join::And:
                sizeOk = w <= width && h <= height;
                break;
            case Join::Or:
                sizeOk = w <= width || h <= height;
                break;
            case Join::OrWidthBelow:
                sizeOk = w < width || h <= height;
                break;
        }
        // Example at 1366 x 768 with scale 1.25: every And row fails on width. The first
        // OrWidthBelow row fails because 1.25 < 1.5, and the next one matches, giving 0.65.
        return sizeOk && scale >= minimumScale;
    }
};

const Row kRows[] = {
    {Join::Or, 800, 600, 1.0f, 0.40f},
    {Join::And, 1024, 768, 1.0f, 0.52f},
    {Join::And, 1152, 864, 1.0f, 0.58f},
    {Join::And, 1280, 720, 1.0f, 0.62f},
    {Join::And, 1280, 1024, 1.5f, 0.64f},
    {Join::And, 1280, 1024, 1.25f, 0.66f},
    {Join::And, 1280, 1024, 1.0f, 0.66f},
    {Join::OrWidthBelow, 1367, 768, 1.5f, 0.60f},
    {Join::OrWidthBelow, 1367, 768, 1.25f, 0.65f},
    {Join::OrWidthBelow, 1367, 768, 1.0f, 0.66f},
    {Join::Or, 1600, 1024, 1.75f, 0.70f},
    {Join::Or, 1600, 1024, 1.25f, 0.75f},
    {Join::Or, 1600, 1024, 1.0f, 0.78f},
    {Join::Or, 1680, 1050, 1.75f, 0.75f},
    {Join::Or, 1680, 1050, 1.25f, 0.85f},
    {Join::Or, 1680, 1050, 1.0f, 0.86f},
    {Join::Or, 1920, 1080, 1.75f, 0.90f},
    {Join::Or, 1920, 1080, 1.5f, 0.92f},
    {Join::Or, 1920, 1080, 1.25f, 0.92f},
    {Join::Or, 1920, 1080, 1.0f, 0.95f},
    {Join::Or, 2560, 1440, 1.75f, 1.0f},
    {Join::Or, 2560, 1440, 1.5f, 1.0f},
    {Join::Or, 2560, 1440, 1.25f, 1.0f},
    {Join::Or, 2560, 1440, 1.0f, 1.0f},
    {Join::Or, 3840, 2160, 3.0f, 1.5f},
    {Join::Or, 3840, 2160, 2.25f, 1.5f},
    {Join::Or, 3840, 2160, 2.0f, 1.5f},
    {Join::Or, 3840, 2160, 1.75f, 1.5f},
    {Join::Or, 3840, 2160, 1.5f, 1.5f},
    {Join::Or, 3840, 2160, 1.25f, 1.5f},
    {Join::Or, 3840, 2160, 1.0f, 1.5f},
};
// Guards the row count so an added or dropped row is noticed at compile time.
static_assert (sizeof (kRows) / sizeof (kRows[0]) == 31, "the scale table has 31 rows");
} // namespace

std::optional<float> SelectUiScaleRow (float scale, int width, int height)
{
    // Every row needs a scale of at least 1.0, so a scale below 1 never matches. A screen wider
    // than 3840 and taller than 2160 also matches nothing. Example: 1920 x 1080 at 1.0 passes no
    // row before the 1920/1080 group and gets 0.95 from its 1.0 row.
    for (const auto& row : kRows)
        if (row.Matches (scale, width, height))
            return row.factor;
    return std::nullopt;
}

UiScaleInputs ToUiScaleInputs (const LinuxDisplayReport& report)
{
    UiScaleInputs inputs;
    // A display reporting nothing usable counts as scale 1, never as a division by zero.
    const double reported = report.reportedScale > 0.0 ? report.reportedScale : 1.0;
    const double global = report.globalFactor > 0.0 ? report.globalFactor : 1.0;
    // Logical size times scale, rounded to the nearest pixel by adding 0.5 before truncating: 1280
    // x 1.5 gives 1920.
    inputs.width = static_cast<int> (report.logicalWidth * reported + 0.5);
    inputs.height = static_cast<int> (report.logicalHeight * reported + 0.5);
    // Removes the global factor from the reported scale: a reported 2.0 under a global 1.25 gives
    // an own scale of 1.6.
    inputs.ownScale = reported / global;
    return inputs;
}

float TableScale (int launcherDpi, double ownScale)
{
    // 144 DPI gives 1.5. A DPI of zero or less falls back to the own scale, and the result is
    // raised to at least 1 so it can still match a row.
    const double scale = launcherDpi > 0 ? launcherDpi / 96.0 : ownScale;
    return static_cast<float> (std::max (1.0, scale));
}

double GlobalFactorFor (float rowFactor, double ownScale)
{
    // A row factor of 0.65 at own scale 1.25 gives 0.52, since the toolkit multiplies by the own
    // scale again. A non-positive own scale returns the row factor unchanged.
    return ownScale > 0.0 ? rowFactor / ownScale : rowFactor;
}
} // namespace zov
