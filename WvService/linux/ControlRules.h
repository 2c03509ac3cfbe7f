#pragma once

#include <Common/Platform/ServiceWire.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// Who may send what over the service's socket, and what counts as a request.
namespace zov::service
{
// 200, 201, 203 change or end every session's programs: root or the service's own user only.
// 202 starts the background program at the console: root or the console's user. Other codes
// only make the service report: root or the service's user.
platform::servicewire::Result AuthorizeControl (std::uint32_t code, std::uint32_t peerUid, std::uint32_t serviceUid,
                                                std::optional<std::uint32_t> consoleUid);

// A whole request of exactly its size, with our magic and a known operation; nothing else.
std::optional<platform::servicewire::Request> ParseRequest (const void* bytes, std::size_t size);
} // namespace zov::service
