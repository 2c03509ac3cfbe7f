#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// What the programs ask of the X server directly, where the toolkit leaves it to a window manager:
// it only asks one to raise or activate a window, so without one nothing moves.
namespace WindowSystem
{
// Whether a window manager runs on the program's display (it owns the screen's WM_S0 selection).
bool HasWindowManager();

// Puts the window of `component` (on the desktop) above every other window.
void Raise (juce::Component& component);

// Sends every click and key of the display to the window of `component` (on the desktop, shown)
// until Release or until the window goes: a menu sees the click outside it and the Escape that
// close it, whichever window has the focus. False when the window is not shown yet or another
// program holds the pointer or keyboard (try again a moment later).
bool Grab (juce::Component& component);
void Release();
} // namespace WindowSystem
} // namespace zov
