// The mouse's command protocol without any I/O: the one wire codec of the library (report
// header, echo, acknowledgement and failure marker), report building, reply judging and decoding.
// The exports, the macro planner and the simulated mouse all build and judge reports here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qzmou
{
// Payload parsers never look past this many bytes of a report; shorter reports read as 0.
inline constexpr size_t kReportBytes = 65;
using Report = std::array<uint8_t, kReportBytes>;

inline constexpr uint8_t kDirRead = 0xC0;
inline constexpr uint8_t kDirWrite = 0x40;
inline constexpr uint8_t kBluetoothReportId = 4;

// Every report, command or reply, starts with a 5-byte header: [0] report id, [1] direction,
// [2] command code, [3..4] a 16-bit field, the payload length (LE), or in a continuation report
// of a multi-report transfer its length byte, then its sequence number.
inline constexpr size_t kHeaderBytes = 5;
constexpr uint16_t ContinuationField (uint8_t length, uint8_t sequence)
{
    return uint16_t (length | (sequence << 8));
}

// A short reply's [5] and [6]: 0xEC 0xAC a taken write; 0xEC 0xFA a failed read and 0xEC 0xEE a
// failed write, with the device's error code in [7].
inline constexpr uint8_t kMarker = 0xEC;
inline constexpr uint8_t kAcknowledged = 0xAC;
inline constexpr uint8_t kReadFailed = 0xFA;
inline constexpr uint8_t kWriteFailed = 0xEE;

namespace cmd
{
inline constexpr uint8_t DeviceInfo = 0x00;
inline constexpr uint8_t Lighting = 0x01;      // read
inline constexpr uint8_t SetLighting = 0x10;   // write
inline constexpr uint8_t ReportRate = 0x04;    // write
inline constexpr uint8_t SensorSnap = 0x05;    // write
inline constexpr uint8_t Dpi = 0x06;           // write
inline constexpr uint8_t DeviceEvent = 0x07;   // unsolicited
inline constexpr uint8_t Connection = 0x09;    // read: status, write: pairing, unsolicited: link
inline constexpr uint8_t Battery = 0x0A;       // read
inline constexpr uint8_t StoreExternal = 0x60; // write
inline constexpr uint8_t FactoryReset = 0x62;  // write
inline constexpr uint8_t ResetPart = 0x63;     // write
} // namespace cmd

// Device error codes; 0 also stands for a failed write or read and a reply without echo.
inline constexpr uint8_t kCodeCommandContent = 0;

struct Verdict
{
    bool ok = false;
    uint8_t code = 0;
};

inline Verdict Success()
{
    return {true, 0};
}
inline Verdict Failure (uint8_t code)
{
    return {false, code};
}

// Writes the header into report (at least kHeaderBytes long).
void WriteHeader (uint8_t* report, uint8_t reportId, uint8_t direction, uint8_t code, uint16_t field);

// Command report: the header, the payload from [5] (cut at the report's end), zero after.
Report BuildCommand (uint8_t reportId, uint8_t direction, uint8_t code, uint16_t field, const uint8_t* payload,
                     size_t payloadBytes);

// The mouse's short replies, written into a reply of len bytes whose header already echoes the
// command: a taken write, and a failure with its error code (read or write by [1]).
void WriteAcknowledgement (uint8_t* reply, size_t len);
void WriteFailure (uint8_t* reply, size_t len, uint8_t code);

// Reply checks; bytes past len read as 0.
uint8_t ReplyByte (const uint8_t* reply, size_t len, size_t offset);
bool Echoes (const uint8_t* reply, size_t len, uint8_t reportId, uint8_t direction, uint8_t code);
bool HasFailureMarker (const uint8_t* reply, size_t len = kReportBytes);
bool IsAcknowledged (const uint8_t* reply, size_t len = kReportBytes);

// Judges a reply against the command that was sent (both whole reports).
Verdict JudgeReply (const uint8_t* sent, const uint8_t* reply);

const char* ErrorCodeName (int code);

// Version from four reply bytes: t * 1000 + b1 * 100 + b2 * 10 + b3, t = b0 below 0x80, else 8.
uint32_t DecodeVersion (const uint8_t* b);

enum class DeviceKind
{
    Cable = 0,
    Receiver = 1,
    Bluetooth = 2,
    Unknown = 3
};

struct DeviceInfoData
{
    int32_t connectionType = 3;
    uint32_t version1 = 0;
    uint32_t version2 = 0;
    uint32_t version3 = 0;
    uint16_t word = 0;
    uint8_t bytes[10] = {};
};

// Decodes a good reply of the device-information command for one kind of interface.
bool DecodeDeviceInfo (DeviceKind kind, const Report& reply, DeviceInfoData& out);

struct LightingData
{
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t reserved = 0;
    uint8_t variant = 0;
    uint8_t colours[9] = {};
    int flags[4] = {}; // flag 1 bit 4, flag 2 bit 5, flag 3 bit 0, flag 4 bit 1
};

bool LightingInRange (const LightingData& l);
uint8_t EncodeLightingFlags (const int flags[4]);
void DecodeLightingFlags (uint8_t byte, int flags[4]);
// The 15-byte payload of the lighting write.
std::array<uint8_t, 15> EncodeLightingPayload (const LightingData& l, bool withFlagsAndVariant);
LightingData DecodeLighting (const Report& reply);

// What one input report means for the callbacks.
struct DeviceNotice
{
    enum Kind
    {
        Arrival,
        Removal,
        Notification
    } kind = Notification;
    uint8_t resetNotice = 0;
    uint8_t lightingNotice = 0;
    uint8_t buttonNotice = 0;
    uint16_t buttonIndex = 0;
};

struct DecodedEvent
{
    int count = 0;
    DeviceNotice notices[2];
};

// Connection reports (0x09) and device event reports (0x07). wantNotifications is false when no
// notification callback is set: such device event reports are then left alone (latch included).
DecodedEvent DecodeDeviceEvent (const uint8_t* report, size_t length, std::atomic<uint8_t>& lightingLatch,
                                bool wantNotifications);
} // namespace qzmou
