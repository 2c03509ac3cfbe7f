/*
 * Sets the toolkit's global scale factor from the primary display and the launcher's DPI. The
 * launcher question goes through one WorkAhead shared by the whole process, which can be started
 * early and awaited later. System wires the seam to juce::Desktop. ReadScaleMetrics gathers size
 * and scales, and selectUiScaleFactor picks a table row and sets the factor.
 */
#include "UiScale.h"

#include "Portable/PeerPrograms.h"

#include <Common/Platform/Folders.h>
#include <Common/System/WorkAhead.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace zov
{
namespace
{
int AskLauncher()
{
    return QueryDpiFromLauncher (platform::ProgramFolder());
}

// A function-local static, so QueryLauncherAhead, AfterLauncherQuery, FinishLauncherQuery and
// System all share one query.
WorkAhead<int>& launcherQuery()
{
    static WorkAhead<int> ahead;
    return ahead;
}
} // namespace

void DisplaySeam::QueryLauncherAhead()
{
    launcherQuery().Start ("launcher DPI", AskLauncher);
}

void DisplaySeam::AfterLauncherQuery (std::function<void()> then)
{
    launcherQuery().WhenDone (std::move (then));
}

void DisplaySeam::FinishLauncherQuery()
{
    launcherQuery().Finish();
}

DisplaySeam& DisplaySeam::System()
{
    static DisplaySeam seam = []
    {
        DisplaySeam s;
        s.report = []
        {
            LinuxDisplayReport r;
            auto& desktop = juce::Desktop::getInstance();
            // Without a primary display, width and height stay 0, so selectUiScaleFactor later
            // keeps the factor as it is.
            if (const auto* display = desktop.getDisplays().getPrimaryDisplay())
            {
                r.logicalWidth = display->totalArea.getWidth();
                r.logicalHeight = display->totalArea.getHeight();
                r.reportedScale = display->scale;
            }
            r.globalFactor = desktop.getGlobalScaleFactor();
            return r;
        };
        s.launcherDpi = []
        {
            // The static keeps the first answer for the rest of the process.
            static const int dpi = launcherQuery().Take (AskLauncher);
            return dpi;
        };
        s.getGlobalFactor = [] { return (double) juce::Desktop::getInstance().getGlobalScaleFactor(); };
        s.setGlobalFactor = [] (double factor) { juce::Desktop::getInstance().setGlobalScaleFactor ((float) factor); };
        return s;
    }();
    return seam;
}

ScaleMetrics ReadScaleMetrics (DisplaySeam& seam)
{
    const auto inputs = ToUiScaleInputs (seam.report());
    ScaleMetrics m;
    m.width = inputs.width;
    m.height = inputs.height;
    m.ownScale = inputs.ownScale;
    // The table is chosen from the launcher's DPI together with the display's own scale.
    m.tableScale = TableScale (seam.launcherDpi(), inputs.ownScale);
    return m;
}

void selectUiScaleFactor (DisplaySeam& seam, const ScaleMetrics& metrics)
{
    // A display that reports no size keeps the factor 1.
    if (metrics.width <= 0 || metrics.height <= 0)
        return;
    // When no row matches, the factor is left unchanged.
    if (const auto factor = SelectUiScaleRow (metrics.tableScale, metrics.width, metrics.height))
        seam.setGlobalFactor (GlobalFactorFor (*factor, metrics.ownScale));
}

void applyUiScale (DisplaySeam& seam)
{
    selectUiScaleFactor (seam, ReadScaleMetrics (seam));
}
} // namespace zov
