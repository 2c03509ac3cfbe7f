#pragma once

#include <optional>

namespace zov
{
// The interface scale for a screen: the factor of the first row of the scale table whose size
// test holds for (width, height) in pixels and whose minimum scale `scale` reaches; nothing
// when no row matches (the factor then stays as it is).
std::optional<float> SelectUiScaleRow (float scale, int width, int height);

// How the Linux toolkit reports a display, and what the table's factor becomes there. The
// toolkit already applies the display's own scale (and the global factor it was given), so
// the global factor is the row factor divided by that own scale.
struct LinuxDisplayReport
{
    int logicalWidth = 0, logicalHeight = 0; // the primary display's total area, logical units
    double reportedScale = 1.0;              // the display's scale as reported (global factor included)
    double globalFactor = 1.0;               // the global factor in force
};

struct UiScaleInputs
{
    int width = 0, height = 0; // physical pixels
    double ownScale = 1.0;     // the display's scale without our global factor
};

UiScaleInputs ToUiScaleInputs (const LinuxDisplayReport& report);

// The scale the table is asked with: the launcher's DPI / 96 when it reported one, else the
// display's own scale; at least 1.
float TableScale (int launcherDpi, double ownScale);

// The global factor to set for a row factor at the display's own scale.
double GlobalFactorFor (float rowFactor, double ownScale);
} // namespace zov
