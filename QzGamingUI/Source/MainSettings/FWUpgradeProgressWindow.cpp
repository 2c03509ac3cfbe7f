#include "FWUpgradeProgressWindow.h"

#include "Common/logging/Logging.h"

namespace zov
{
FWUpgradeProgressWindow::FWUpgradeProgressWindow (FirmwareProgress& progress, int silence, int fillStep)
    : juce::ThreadWithProgressWindow (TRANS ("Upgrading Mouse Firmware (Please don't disconnect your mouse)"), true,
                                      false, 10000, {}, nullptr)
    , shared (progress)
    , silenceMs (silence)
    , fillStepMs (fillStep)
{
}

FWUpgradeProgressWindow::~FWUpgradeProgressWindow()
{
    stopThread (-1);
}

void FWUpgradeProgressWindow::run()
{
    // Mirror phase: the bar follows the updater until the flash has ended.
    while (!shared.Ended())
    {
        if (threadShouldExit())
            return;
        setProgress (juce::jlimit (0.0, 1.0, (double) shared.progress.load()));
        const auto now = (juce::int64) juce::Time::getMillisecondCounter();
        if (shared.updaterRunning && now - shared.lastReportMs.load() > silenceMs)
        {
            QZ_LOG_ERROR ("The firmware updater reported nothing for {} ms.", silenceMs);
            shared.failedStage = true;
        }
        wait (20);
    }
    // Fill phase: the rest of the bar in small steps.
    for (double p = juce::jmax (0.98, (double) shared.progress.load()); p < 1.0 && !threadShouldExit(); p += 0.002)
    {
        setProgress (p);
        wait (fillStepMs);
    }
    setProgress (1.0);
}
} // namespace zov
