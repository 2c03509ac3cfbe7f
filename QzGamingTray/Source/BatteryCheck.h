#pragma once

#include "Common/Mouse/SarvikMouseInfo.h"
#include "Rules/BatteryNoticeTable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace zov::tray
{
// The tray's periodic battery check of one mouse: reads the level (not on the cable, which
// charges it) and gives the notice text when the level reaches a threshold not yet announced.
class BatteryCheck
{
public:
    using Reader = std::function<std::optional<uint8_t> (const SarvikMouseInfo&)>;

    // The default reader asks the mouse.
    explicit BatteryCheck (Reader reader = {});

    std::optional<juce::String> Run (const SarvikMouseInfo& mouse);

private:
    Reader read;
    BatteryNoticeTable table;
};
} // namespace zov::tray
