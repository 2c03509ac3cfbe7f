#pragma once

#include "Portable/UiScaleTable.h"

#include <functional>

namespace zov
{
// Where the interface scale comes from: the primary display as the toolkit reports it, the
// launcher's DPI and the toolkit's global scale factor. Tests put fakes in its place.
struct DisplaySeam
{
    std::function<LinuxDisplayReport()> report;
    std::function<int()> launcherDpi;
    std::function<double()> getGlobalFactor;
    std::function<void (double)> setGlobalFactor;

    // The toolkit's desktop; the launcher is asked once per process and its answer reused.
    static DisplaySeam& System();
    // Asks the launcher on another thread now, so that System's answer is ready when needed.
    static void QueryLauncherAhead();
    // Runs `then` in a message of its own once the launcher has answered the question asked
    // ahead (at once by message when none was asked): the message thread reads the scale then.
    static void AfterLauncherQuery (std::function<void()> then);
    // Waits for a question asked ahead and not yet needed.
    static void FinishLauncherQuery();
};

// Physical size and scales of the display; unchanged by our own global factor.
struct ScaleMetrics
{
    int width = 0, height = 0;
    float tableScale = 1.0f;
    double ownScale = 1.0;

    bool operator== (const ScaleMetrics& o) const
    {
        return width == o.width && height == o.height && tableScale == o.tableScale && ownScale == o.ownScale;
    }
    bool operator!= (const ScaleMetrics& o) const { return !(*this == o); }
};

ScaleMetrics ReadScaleMetrics (DisplaySeam& seam);
// Applies the first matching row of the scale table; nothing when none matches.
void selectUiScaleFactor (DisplaySeam& seam, const ScaleMetrics& metrics);
void applyUiScale (DisplaySeam& seam = DisplaySeam::System());
} // namespace zov
