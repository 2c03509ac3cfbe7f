#pragma once

#include <ostream>

namespace zov::tray
{
struct Box
{
    int x = 0, y = 0, width = 0, height = 0;
    int Bottom() const { return y + height; }
    bool operator== (const Box& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
};

inline std::ostream& operator<< (std::ostream& out, const Box& b)
{
    return out << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}

// The low-battery box's text and button rectangles inside a box of the given size.
struct OsdLayout
{
    Box title, heading, notice, button;
};

// chinese: the zh-CN arrangement (one-line notice, button higher up). noticeTextWidth is the
// notice's width in the notice font; the notice gets at least three lines.
OsdLayout ComputeOsdLayout (int width, int height, bool chinese, float noticeTextWidth);

// The box on a work area: at most 400 x 190, its right and bottom edges 20 px inside the area's
// (never a negative size on a tiny area).
Box PlaceOsd (const Box& workArea);
} // namespace zov::tray
