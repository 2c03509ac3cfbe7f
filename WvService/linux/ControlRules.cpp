/*
 * Decides whether a socket peer may send a control code and validates raw request bytes.
 * AuthorizeControl checks the range, then root or the service's user, then the console user for
 * the launch code only. ParseRequest accepts only an exact-size record with the expected magic and
 * operation.
 */
#include "ControlRules.h"

#include <cstring>

namespace zov::service
{
using namespace platform::servicewire;

Result AuthorizeControl (std::uint32_t code, std::uint32_t peerUid, std::uint32_t serviceUid,
                         std::optional<std::uint32_t> consoleUid)
{
    // Out-of-range codes give InvalidControl before any identity test, even for root.
    if (code < 128 || code > 255)
        return Result::InvalidControl;
    if (peerUid == 0 || peerUid == serviceUid)
        return Result::Ok;
    if (code == kLaunchBackground && consoleUid && *consoleUid == peerUid)
        return Result::Ok;
    return Result::AccessDenied;
}

std::optional<Request> ParseRequest (const void* bytes, std::size_t size)
{
    if (size != sizeof (Request))
        return std::nullopt;
    Request request;
    // Copying into a local avoids reading the struct through an unaligned byte pointer.
    std::memcpy (&request, bytes, sizeof request);
    if (request.magic != kMagic)
        return std::nullopt;
    if (request.op != (std::uint32_t) Op::QueryStatus && request.op != (std::uint32_t) Op::Control)
        return std::nullopt;
    return request;
}
} // namespace zov::service
