#pragma once

// A bare X server (Xvfb without a window manager) lacks atoms that JUCE only looks up and
// then dies with BadAtom. Interning them on a connection that stays open (a server resets and
// forgets its atoms when its last client leaves) lets our programs and tests run there.
namespace zov::x11
{
// Opens the display (null: $DISPLAY), interns the atoms and returns the open connection as an
// opaque pointer (null when the display cannot be opened). Close it with CloseDisplay.
void* OpenDisplayWithWindowManagerAtoms (const char* displayName = nullptr);
void CloseDisplay (void* display);
} // namespace zov::x11
