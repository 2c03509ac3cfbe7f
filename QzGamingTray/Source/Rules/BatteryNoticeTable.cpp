/*
 * Announces a battery level once when it lands exactly on a threshold; readings below a threshold
 * mark it done, readings above it re-arm it.
 */
#include "BatteryNoticeTable.h"

namespace zov::tray
{
std::optional<int> BatteryNoticeTable::Update (int level)
{
    std::optional<int> notice;
    for (size_t row = 0; row < kThresholds.size(); ++row)
    {
        const int threshold = kThresholds[row];
        if (level != threshold)
            notified[row] = level < threshold;
        else if (!notified[row])
        {
            notified[row] = true;
            notice = level;
        }
    }
    return notice;
}
} // namespace zov::tray
