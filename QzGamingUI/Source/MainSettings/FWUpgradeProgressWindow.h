#pragma once

#include "MainSettings/FirmwareUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The progress window of a flash. It follows the shared progress every 20 ms and ends only once
// the updater reported the end of the flash (stage 10 or 11), the job failed before the updater
// ran, or the updater fell silent for `silenceMs`; then the bar fills to the end.
class FWUpgradeProgressWindow : public juce::ThreadWithProgressWindow
{
public:
    explicit FWUpgradeProgressWindow (FirmwareProgress& shared, int silenceMs = 120000, int fillStepMs = 500);
    ~FWUpgradeProgressWindow() override;

    void run() override;

private:
    FirmwareProgress& shared;
    const int silenceMs;
    const int fillStepMs;
};
} // namespace zov
