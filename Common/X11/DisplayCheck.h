#pragma once

#include <string>

// Programs with a window find out at once whether they have an X display, by opening it, and
// say so in one line instead of failing deep inside the toolkit.
namespace zov::x11
{
// Empty when the display named by DISPLAY opens (it is closed again); otherwise one line that
// starts with the program's name and names DISPLAY: "<program>: no X display (DISPLAY is
// unset)" or "<program>: cannot open display :9 (DISPLAY=:9)".
std::string DisplayProblem (const std::string& program);

// The same line for a display that the caller failed to open itself.
std::string DescribeUnopenedDisplay (const std::string& program);
} // namespace zov::x11
