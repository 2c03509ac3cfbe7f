#include "BatteryCheck.h"

#include <Common/Mouse/MouseDeviceInfo.h>

namespace zov::tray
{
BatteryCheck::BatteryCheck (Reader reader)
    : read (reader ? std::move (reader)
                   : Reader ([] (const SarvikMouseInfo& mouse) { return sarvik::ReadBatteryLevel (mouse.devicePath); }))
{
}

bool BatteryCheck::Applies (const SarvikMouseInfo& mouse)
{
    return mouse.devicePath.isNotEmpty() && mouse.connectionType != 0;
}

std::optional<juce::String> BatteryCheck::Judge (const std::optional<uint8_t>& reading)
{
    // A failed read counts as full, and so does a level over 100, which no battery reports: no
    // false notice, and the flags are cleared as after any high reading.
    const int level = reading.has_value() && *reading <= 100 ? int (*reading) : 100;
    const auto notice = table.Update (level);
    if (!notice.has_value())
        return std::nullopt;
    return TRANS ("Mouse Battery level is less than {battery_level}%.")
        .replace ("{battery_level}", juce::String (*notice));
}

} // namespace zov::tray
