#pragma once

// The virtual mouse's boot-loader command, which the test firmware updater sends at the end of a
// flash: the mouse takes the version of the image just written, answers, and restarts as a mouse
// does after its reset stage (its socket goes away and comes back a moment later).

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace qzvm
{
constexpr uint8_t kFlashDirection = 0x40;
constexpr uint8_t kFlashCode = 0xF1;
// The new firmware number (as the daemon's --firmware takes it), big-endian at this offset.
constexpr size_t kFlashNumberOffset = 5;
// How long the restarting mouse stays away.
constexpr std::chrono::milliseconds kRestartTime{300};
} // namespace qzvm
