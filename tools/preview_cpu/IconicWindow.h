#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qztool
{
// Minimises or restores a window the way a window manager does on X11: the iconic (or normal)
// WM_STATE, then unmapping (or mapping) it. The toolkit itself gets no call.
bool SetIconic (juce::ComponentPeer& peer, bool iconic);
} // namespace qztool
