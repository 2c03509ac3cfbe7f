// The layout numbers of the interface (mui/*.json): every getter gives a finite number.
#include "FuzzSupport.h"

#include <Common/Interface/SarvikAssetManager.h>

#include <cmath>

using namespace zov::sarvik;

// Writes the fuzz input as layout.json, builds the asset manager from it with a null first
// argument, and checks that all twelve getters give finite numbers.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const SarvikAssetManager layout (nullptr, juce::File (qzfuzz::WriteInput ("layout.json", data, size)));
    const float numbers[] = {
        layout.GetUpdateFWButtonWidth(),     layout.GetRestoreButtonWidth(),  layout.GetFixedDelayFontSize(),
        layout.GetNoticeLabelFontSize(),     layout.GetOkayButtonWidth(),     layout.GetCancelButtonWidth(),
        layout.GetLightModeButtonFontSize(), layout.GetSwitchLabelFontSize(), layout.GetLightingTitleFontSize(),
        layout.GetMainWindowTitleFontSize(), layout.GetHomeTitleFontSize(),   layout.GetModeSwitchFontSize(),
    };
    // std::isfinite rejects NaN and both infinities; any one of them stops the run through Fail,
    // which aborts.
    for (const auto number : numbers)
        if (!std::isfinite (number))
            qzfuzz::Fail ("a layout number that is not finite");
    return 0;
}
