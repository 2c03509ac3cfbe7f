#pragma once

#include "Rules/BatteryNoticeTable.h"
#include <Common/Mouse/SarvikMouseInfo.h>

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace zov::tray
{
// The tray's periodic battery check of one mouse: reads the level (not on the cable, which
// charges it) and gives the notice text when the level reaches a threshold not yet announced.
// The read is a device call (the device worker's job); the judgement keeps the announced
// thresholds and runs where the notice is shown.
class BatteryCheck
{
public:
    using Reader = std::function<std::optional<uint8_t> (const SarvikMouseInfo&)>;

    // The default reader asks the mouse.
    explicit BatteryCheck (Reader reader = {});

    // Whether the mouse is asked at all: it has a path and is not on the cable.
    static bool Applies (const SarvikMouseInfo& mouse);
    // The reader, to run on the device worker: it holds nothing of this object.
    const Reader& GetReader() const { return read; }
    // The notice for a reading (none when the read failed, which counts as full).
    std::optional<juce::String> Judge (const std::optional<uint8_t>& reading);

private:
    Reader read;
    BatteryNoticeTable table;
};
} // namespace zov::tray
