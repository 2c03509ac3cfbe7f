#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <optional>

namespace zov::sarvik
{
// Conversions between Windows virtual keys (what the recorders deliver and macros store), the
// toolkit's key codes and USB HID keyboard usages (what the mouse stores).
//
// Every table is complete before its first lookup returns, so the first use may come from any
// thread, including a device reader thread.

uint16_t VirtualKeyToHidUsage (int virtualKey);
int HidUsageToVirtualKey (int usage);
juce::KeyPress HidUsageToJuceKey (int usage);

// Index 0..7 of a modifier key (left control .. right GUI), or none for any other key.
std::optional<uint8_t> VirtualKeyToModifierIndex (int virtualKey);

// Whether the mouse can play the key: it has a keyboard usage. A macro keeps other keys only
// as text; the mouse drops them.
bool CanMousePlayKey (int virtualKey);

// Keys a recorded macro never takes; only the low 8 bits count.
bool IsBlockedMacroKey (int virtualKey);

// The text the recorders show for a key; empty for keys they do not name.
juce::String GetKeyDisplayName (int virtualKey);

// The toolkit's key code for a virtual key that is a navigation, function or keypad key; 0 when
// it is none of them. The toolkit's codes for these keys differ between Windows and Linux.
int VirtualKeyToJuceExtendedKey (int virtualKey);
} // namespace zov::sarvik
