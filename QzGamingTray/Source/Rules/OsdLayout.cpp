/*
 * Lays out the low-battery box. A Column hands out rows from top to bottom, clipped to the box
 * height, for the title, heading and notice, and the button is centred below them. PlaceOsd puts
 * the box in a work area's bottom-right corner.
 */
#include "OsdLayout.h"

#include <algorithm>
#include <cmath>

namespace zov::tray
{
namespace
{
// Cuts rows off the top of what is left, never more than is left.
struct Column
{
    int top, bottom;
    Box Take (int x, int width, int rows)
    {
        // Height is clamped to what remains, so once the column is used up, each later box gets
        // height 0 at the bottom edge instead of reaching past it.
        const int height = std::clamp (rows, 0, std::max (bottom - top, 0));
        Box b{x, top, std::max (width, 0), height};
        top += height;
        return b;
    }
};

constexpr int kButtonWidth = 120;
constexpr int kButtonHeight = 40;
} // namespace

OsdLayout ComputeOsdLayout (int width, int height, bool chinese, float noticeTextWidth)
{
    OsdLayout layout;
    Column column{0, std::max (height, 0)};
    layout.title = column.Take (20, width - 20, 32);

    int buttonTop = 0;
    if (chinese)
    {
        // The zh-CN heading drops up to 16 px, less when the box is under 48 px tall; e.g. height
        // 40 gives 8.
        column.top += std::min (std::max (height - 32, 0), 16);
        layout.heading = column.Take (24, width - 48, 24);
        column.Take (0, 0, 4);
        layout.notice = column.Take (24, width - 48, 24);
        buttonTop = std::min (height, 114);
    }
    else
    {
        column.Take (0, 0, 4);
        layout.heading = column.Take (24, width - 24, 24);
        column.Take (0, 0, 2);
        const int lineWidth = std::max (width - 24, 1);
        // Lines needed to wrap the notice, at least three: at width 400, text of 900 px gives
        // ceil(900/376) = 3, and 1200 px gives 4.
        const int lines = std::max ((int) std::ceil (std::max (noticeTextWidth, 0.0f) / (float) lineWidth), 3);
        layout.notice = column.Take (24, width - 24, lines * 24);
        buttonTop = layout.notice.Bottom();
    }

    const int rest = height - buttonTop;
    const int gap = std::clamp (rest, 0, 4);
    // With under 44 px below the notice, the button rises by half the shortfall; e.g. rest 20
    // gives gap 4, room 16, y = buttonTop + 4 - 12.
    const int room = std::min (std::max (rest - 4, 0), kButtonHeight);
    layout.button = {(std::max (width - 48, 0) - kButtonWidth) / 2 + 24, buttonTop + gap + (room - kButtonHeight) / 2,
                     kButtonWidth, kButtonHeight};
    return layout;
}

Box PlaceOsd (const Box& workArea)
{
    const int width = std::max (std::min (workArea.width - 20, 400), 0);
    const int height = std::max (std::min (workArea.height - 20, 190), 0);
    return {workArea.x + workArea.width - 20 - width, workArea.y + workArea.height - 20 - height, width, height};
}
} // namespace zov::tray
