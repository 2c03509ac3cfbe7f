#pragma once

#include <string>
#include <vector>

namespace qztest
{
// The pointer as the X server shows it (XFixes): its picture, size and hot spot. Two looks are
// equal when they would look the same to the user.
struct PointerLook
{
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<unsigned long> pixels; // ARGB, row by row

    bool Readable() const { return width > 0 && height > 0; }
    bool operator== (const PointerLook& o) const
    {
        return width == o.width && height == o.height && hotX == o.hotX && hotY == o.hotY && pixels == o.pixels;
    }
    bool operator!= (const PointerLook& o) const { return !(*this == o); }
};

// Where the kit's programs, and the kit itself, look for a pointer theme: nowhere, so that they show
// the cursor font's pointers. A theme's busy pointer turns, and the picture read of it depends on
// the moment; the cursor font's watch is one picture.
constexpr const char* kNoPointerThemePath = "/nonexistent/pointer-themes";

// What the pointer looks like now on display (unreadable when the display has no XFixes).
PointerLook ShownPointer (const std::string& display);

// The look of the server's standard busy pointer (the cursor font's watch), as a program that
// asks for it shows it. Read by showing it in a small window of the kit's own at the screen's
// corner under the pointer, which is then put back: call it before the program under test runs.
// Makes this process look for pointer themes where the kit's programs look (kNoPointerThemePath).
PointerLook BusyPointer (const std::string& display);
} // namespace qztest
