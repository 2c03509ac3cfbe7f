#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov::tray
{
// Marks a window that is on the desktop but not yet shown as a notice: the window manager gives
// it no keyboard focus and does not activate it (a game in full screen keeps the keyboard).
void MarkAsNotice (juce::ComponentPeer& peer);
} // namespace zov::tray
