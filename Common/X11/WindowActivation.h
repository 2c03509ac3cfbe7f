#pragma once

#include <vector>

// Bringing a program's own windows back to the user when it is opened again: restored when
// minimised or hidden, raised and given the focus, with or without a window manager.
namespace zov::x11
{
// windows: the program's top-level windows to show, bottom first; the last one gets the focus
// (a box after the window it belongs to, so it stays on top). Uses a connection of its own to
// $DISPLAY. False when the display cannot be opened.
bool BringBack (const std::vector<unsigned long>& windows);

// Whether a window manager runs on the display's default screen (it owns that screen's WM_Sn
// selection).
bool WindowManagerRuns (struct _XDisplay* display);
} // namespace zov::x11
