#pragma once

#include <array>
#include <optional>

namespace zov::tray
{
// The low-battery thresholds and whether each was announced since the level was last above it.
// One reading gives at most one notice: the threshold the level equals, if not yet announced.
class BatteryNoticeTable
{
public:
    static constexpr std::array<int, 10> kThresholds{10, 8, 7, 6, 5, 4, 3, 2, 1, 0};

    // The level to announce for this reading, if any. A failed read is passed as 100.
    std::optional<int> Update (int level);

private:
    std::array<bool, kThresholds.size()> notified{};
};
} // namespace zov::tray
