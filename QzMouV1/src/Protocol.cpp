/*
 * Builds and judges the mouse's command and reply reports without doing I/O, and decodes their
 * payloads. Commands get a five-byte header and a payload cut to the report's end. Replies are
 * judged first by whether they echo the command's first three bytes, then by the acknowledgement
 * or failure marker from byte 5. WriteAcknowledgement and WriteFailure write exactly the bytes
 * that IsAcknowledged and HasFailureMarker test, so a simulated mouse and the library agree.
 * Device information, lighting and unsolicited event reports are read from fixed offsets, and the
 * event decoder keeps a latch across calls.
 */
#include "Protocol.h"

#include <algorithm>
#include <cstring>

namespace qzmou
{
// The field is stored little-endian: 0x0102 gives [3] = 0x02 and [4] = 0x01.
void WriteHeader (uint8_t* report, uint8_t reportId, uint8_t direction, uint8_t code, uint16_t field)
{
    report[0] = reportId;
    report[1] = direction;
    report[2] = code;
    report[3] = uint8_t (field & 0xFF);
    report[4] = uint8_t (field >> 8);
}

Report BuildCommand (uint8_t reportId, uint8_t direction, uint8_t code, uint16_t field, const uint8_t* payload,
                     size_t payloadBytes)
{
    // The report starts zeroed, so bytes past the payload, and the whole body of a command without
    // a payload, stay 0.
    Report r{};
    WriteHeader (r.data(), reportId, direction, code, field);
    // A payload longer than kReportBytes - kHeaderBytes (60 bytes) is cut to fit; a null payload
    // leaves the body zero.
    if (payload != nullptr)
        std::memcpy (r.data() + kHeaderBytes, payload, std::min (payloadBytes, kReportBytes - kHeaderBytes));
    return r;
}

namespace
{
// Writing starts at [3] and overwrites the header's 16-bit field with the short length and 0. A
// negative code leaves [7] alone, and writing stops at len. Example: an acknowledgement gives
// [3..6] = 2, 0, 0xEC, 0xAC.
void WriteShortReply (uint8_t* reply, size_t len, uint8_t length, uint8_t second, int code)
{
    const uint8_t bytes[] = {length, 0, kMarker, second, uint8_t (code)};
    for (size_t i = 0; i < (code < 0 ? 4u : 5u) && 3 + i < len; ++i)
        reply[3 + i] = bytes[i];
}
} // namespace

void WriteAcknowledgement (uint8_t* reply, size_t len)
{
    WriteShortReply (reply, len, 2, kAcknowledged, -1);
}

void WriteFailure (uint8_t* reply, size_t len, uint8_t code)
{
    // The direction already echoed in [1] decides between a read and a write failure. The result
    // is [3..7] = 3, 0, 0xEC, 0xFA or 0xEE, then the code.
    WriteShortReply (reply, len, 3, ReplyByte (reply, len, 1) == kDirRead ? kReadFailed : kWriteFailed, code);
}

uint8_t ReplyByte (const uint8_t* reply, size_t len, size_t offset)
{
    return (reply != nullptr && offset < len) ? reply[offset] : 0;
}

bool Echoes (const uint8_t* reply, size_t len, uint8_t reportId, uint8_t direction, uint8_t code)
{
    return reply != nullptr && len >= 3 && reply[0] == reportId && reply[1] == direction && reply[2] == code;
}

bool HasFailureMarker (const uint8_t* reply, size_t len)
{
    // Only a failed read matches: [6] must be kReadFailed, and [3] must be the short length 3 that
    // WriteFailure puts there.
    return ReplyByte (reply, len, 3) == 3 && ReplyByte (reply, len, 4) == 0 && ReplyByte (reply, len, 5) == kMarker &&
           ReplyByte (reply, len, 6) == kReadFailed;
}

bool IsAcknowledged (const uint8_t* reply, size_t len)
{
    return ReplyByte (reply, len, 5) == kMarker && ReplyByte (reply, len, 6) == kAcknowledged;
}

Verdict JudgeReply (const uint8_t* sent, const uint8_t* reply)
{
    // Both pointers are read as whole reports. A reply that does not echo the id, direction and
    // code fails with code 0.
    if (!Echoes (reply, kReportBytes, sent[0], sent[1], sent[2]))
        return Failure (kCodeCommandContent);
    // A read succeeds unless it carries the failure marker, and a write fails unless it carries
    // the acknowledgement. Either failure takes its code from [7].
    if (sent[1] == kDirRead)
        return HasFailureMarker (reply) ? Failure (reply[7]) : Success();
    if (IsAcknowledged (reply))
        return Success();
    return Failure (reply[7]);
}

const char* ErrorCodeName (int code)
{
    switch (code)
    {
        case 0:
            return "Command Content error";
        case 1:
            return "Key Content error";
        case 2:
            return "Index Content error";
        case 3:
            return "Length Content error";
        case 4:
            return "Data Content error";
        case 10:
            return "Send Command Again";
        case 13:
            return "RF Disconnection";
        default:
            return "";
    }
}

uint32_t DecodeVersion (const uint8_t* b)
{
    // Example: bytes 1, 2, 3, 4 give 1234. A first byte of 0x80 or more counts as 8, so 0x90, 0,
    // 0, 1 gives 8001.
    const uint32_t t = b[0] < 0x80 ? b[0] : 8;
    return t * 1000 + b[1] * 100u + b[2] * 10u + b[3];
}

bool DecodeDeviceInfo (DeviceKind kind, const Report& reply, DeviceInfoData& out)
{
    // The output is reset first, so an Unknown kind returns false with every field at its default.
    out = DeviceInfoData{};
    switch (kind)
    {
        case DeviceKind::Cable:
            out.connectionType = 0;
            out.version1 = DecodeVersion (&reply[5]);
            break;
        case DeviceKind::Receiver:
            out.connectionType = 1;
            // A receiver reply carries two versions, read from [25] and [21].
            out.version1 = DecodeVersion (&reply[25]);
            out.version2 = DecodeVersion (&reply[21]);
            break;
        case DeviceKind::Bluetooth:
            out.connectionType = 2;
            out.version3 = DecodeVersion (&reply[5]);
            break;
        default:
            return false;
    }
    // The word is little-endian, taken from [9..10].
    out.word = uint16_t (reply[9] | (reply[10] << 8));
    // A pick of 0 stands for a constant 0, so bytes[4] is always 0 and bytes[5..9] come from
    // [15..19].
    const uint8_t picks[10] = {11, 12, 13, 14, 0, 15, 16, 17, 18, 19};
    for (int i = 0; i < 10; ++i)
        out.bytes[i] = picks[i] == 0 ? 0 : reply[picks[i]];
    return true;
}

bool LightingInRange (const LightingData& l)
{
    return l.mode <= 6 && l.brightness <= 100 && l.speed <= 4 && l.reserved == 0 && l.variant <= 1;
}

uint8_t EncodeLightingFlags (const int flags[4])
{
    // Any nonzero flag sets its bit, so {1, 0, 5, 1} gives 0x13. Decoding gives back only 0 or 1.
    return uint8_t ((flags[0] != 0 ? 0x10 : 0) | (flags[1] != 0 ? 0x20 : 0) | (flags[2] != 0 ? 0x01 : 0) |
                    (flags[3] != 0 ? 0x02 : 0));
}

void DecodeLightingFlags (uint8_t byte, int flags[4])
{
    flags[0] = (byte >> 4) & 1;
    flags[1] = (byte >> 5) & 1;
    flags[2] = byte & 1;
    flags[3] = (byte >> 1) & 1;
}

std::array<uint8_t, 15> EncodeLightingPayload (const LightingData& l, bool withFlagsAndVariant)
{
    std::array<uint8_t, 15> p{};
    p[0] = l.mode;
    p[1] = l.brightness;
    p[2] = l.speed;
    p[3] = l.reserved;
    std::memcpy (&p[4], l.colours, 9);
    // Without flags and variant, payload bytes [13] and [14] stay 0.
    if (withFlagsAndVariant)
    {
        p[13] = EncodeLightingFlags (l.flags);
        p[14] = l.variant;
    }
    return p;
}

LightingData DecodeLighting (const Report& reply)
{
    // This mirrors EncodeLightingPayload's layout, shifted by the five header bytes: mode at [5],
    // colours at [9..17], flags at [18], variant at [19].
    LightingData l;
    l.mode = reply[5];
    l.brightness = reply[6];
    l.speed = reply[7];
    l.reserved = reply[8];
    std::memcpy (l.colours, &reply[9], 9);
    DecodeLightingFlags (reply[18], l.flags);
    l.variant = reply[19];
    return l;
}

DecodedEvent DecodeDeviceEvent (const uint8_t* report, size_t length, std::atomic<uint8_t>& lightingLatch,
                                bool wantNotifications)
{
    DecodedEvent out;
    // Bytes past length read as 0, so a short report matches no marker.
    auto at = [&] (size_t i) -> uint8_t { return i < length ? report[i] : 0; };
    // Only reports with id 0 or the Bluetooth id, in the read direction, count as events.
    if ((at (0) != 0 && at (0) != kBluetoothReportId) || at (1) != kDirRead)
        return out;

    // Connection reports are decoded whether or not notifications are wanted. Any [5] other than
    // 0xCC or 0xDD yields nothing.
    if (at (2) == cmd::Connection)
    {
        if (at (5) == 0xCC)
            out.notices[out.count++].kind = DeviceNotice::Arrival;
        else if (at (5) == 0xDD)
            out.notices[out.count++].kind = DeviceNotice::Removal;
        return out;
    }
    if (at (2) != cmd::DeviceEvent || !wantNotifications)
        return out;

    // This adds at most one button notice, however many 'B' or 'C' bytes [5..11] hold, so count
    // never exceeds 2.
    for (size_t i = 5; i <= 11; ++i)
    {
        if (at (i) == 'B' || at (i) == 'C')
        {
            out.notices[out.count++].buttonNotice = 1;
            break;
        }
    }
    // The cases are checked in this order and the first match wins. A 'B' at [10] is also found by
    // the loop above, so it yields both a button notice and a second notice with index 5.
    DeviceNotice second;
    if (at (10) == 'B')
        second.buttonIndex = 5;
    else if (at (11) == 'C')
        second.buttonIndex = 6;
    else if (at (10) == 'D' && at (11) == 'D')
    {
        // 'D','D' only arms the latch and adds no notice of its own. The lighting notice comes
        // with the next device event that matches none of the earlier cases, and exchange clears
        // the latch then.
        lightingLatch.store (1);
        return out;
    }
    else if (at (8) == 'E' && at (9) == 'E')
        second.resetNotice = 1;
    else if (lightingLatch.exchange (0) != 0)
        second.lightingNotice = 1;
    else
        return out;
    out.notices[out.count++] = second;
    return out;
}
} // namespace qzmou
