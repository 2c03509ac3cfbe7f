/*
 * Checks whether a program can reach an X display before opening any window. DisplayProblem probes
 * the display that DISPLAY names by opening it and closing it again, and both functions describe a
 * failure in one line.
 */
#include "DisplayCheck.h"

#include <X11/Xlib.h>
#include <cstdlib>

namespace zov::x11
{
std::string DescribeUnopenedDisplay (const std::string& program)
{
    const char* name = std::getenv ("DISPLAY");
    // An empty DISPLAY is treated the same as an unset one.
    if (name == nullptr || name[0] == 0)
        return program + ": no X display (DISPLAY is unset)";
    return program + ": cannot open display " + name + " (DISPLAY=" + name + ")";
}

std::string DisplayProblem (const std::string& program)
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || name[0] == 0)
        return DescribeUnopenedDisplay (program);
    Display* display = XOpenDisplay (name);
    if (display == nullptr)
        return DescribeUnopenedDisplay (program);
    XCloseDisplay (display);
    return {};
}
} // namespace zov::x11
