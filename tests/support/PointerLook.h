#pragma once

#include <string>
#include <vector>

namespace qztest
{
// The pointer as the X server shows it (XFixes): its name, picture, size and hot spot. Two looks
// are equal when they are the same pointer to the user. A pointer from a theme has a name and may
// be animated (the busy pointer turns), so that the picture read depends on the moment: such
// pointers are told by name; an unnamed pointer (the cursor font's own) by its picture.
struct PointerLook
{
    std::string name; // the theme's name for it, empty when it has none
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<unsigned long> pixels; // ARGB, row by row

    bool Readable() const { return width > 0 && height > 0; }
    bool operator== (const PointerLook& o) const
    {
        if (!name.empty() || !o.name.empty())
            return name == o.name;
        return width == o.width && height == o.height && hotX == o.hotX && hotY == o.hotY && pixels == o.pixels;
    }
    bool operator!= (const PointerLook& o) const { return !(*this == o); }
};

// What the pointer looks like now on display (unreadable when the display has no XFixes).
PointerLook ShownPointer (const std::string& display);

// The look of the server's standard busy pointer (the cursor font's watch), as a program that
// asks for it shows it. Read by showing it in a small window of the kit's own at the screen's
// corner under the pointer, which is then put back: call it before the program under test runs.
PointerLook BusyPointer (const std::string& display);
} // namespace qztest
