#pragma once

// The virtual mouse's settings in a small text file, so that they survive a restart.

#include "SimMouse.h"

#include <string>

namespace qzvm
{
std::string SaveSimState (const qzmou::sim::SimState& state);

// The mouse's firmware version as the settings program shows it (digits of the four version
// bytes, e.g. 106 for 0.1.0.6), and setting it; false above kMaxFirmwareNumber.
constexpr unsigned kMaxFirmwareNumber = 127999;
unsigned FirmwareNumber (const uint8_t version[4]);
bool SetFirmwareNumber (qzmou::sim::SimState& state, unsigned number);
// Applies every line it understands onto state; false when the text has no usable line.
bool LoadSimState (const std::string& text, qzmou::sim::SimState& state);

// Whole file; empty when missing or unreadable.
std::string ReadFile (const std::string& path);
// Through the one atomic writer of the platform layer (0600 when new).
bool WriteFileAtomically (const std::string& path, const std::string& text);
} // namespace qzvm
