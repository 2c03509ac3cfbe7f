// Device settings commands: information, DPI, rate, snap, lighting, battery, link, resets, store.
#include "ExportRunner.h"
#include "PayloadGuards.h"

#include <algorithm>
#include <cstring>

using namespace qzmou;
using tqHid::CHidDeviceEx;

namespace
{
// Builds a write command whose declared length is the payload byte count, executes it, and returns
// only the verdict mapped to an Outcome; the reply is discarded. For example, {rate} declares
// length 1. reportIdZero is forwarded to DeviceCommand, and only the dongle pairing export sets
// it.
Outcome Write (CHidDeviceEx& device, uint8_t code, std::initializer_list<uint8_t> payload, bool reportIdZero = false)
{
    const auto command = DeviceCommand (device, kDirWrite, code, uint16_t (payload.size()), payload.begin(),
                                        payload.size(), reportIdZero);
    Report reply;
    return FromVerdict (device.Execute (command, reply));
}
} // namespace

extern "C"
{

    QZMOUV1_API int QzMouV1_GetDeviceInfo (const QzChar16* devicePath, int* err, ConnectionType* type,
                                           QzULong32* version1, QzULong32* version2, QzULong32* version3,
                                           uint16_t* word, uint8_t* byte1, uint8_t* byte2, uint8_t* byte3,
                                           uint8_t* byte4, uint8_t* byte5, uint8_t* byte6, uint8_t* byte7,
                                           uint8_t* byte8, uint8_t* byte9, uint8_t* byte10)
    {
        // Gathering the ten byte outputs into one array lets the clear and fill loops index them
        // in the same order as info.bytes.
        uint8_t* bytes[10] = {byte1, byte2, byte3, byte4, byte5, byte6, byte7, byte8, byte9, byte10};
        // Reset handed to RunDeviceExport. The connection type resets to ConnectionNone rather
        // than to a raw zero.
        auto clear = [&]
        {
            Clear (type, ConnectionNone);
            Clear (version1), Clear (version2), Clear (version3), Clear (word);
            ClearAll (bytes);
        };
        // The validity flag is fixed to true because a read takes no arguments to range-check.
        return RunDeviceExport (devicePath, err, clear, true,
                                [&] (CQzMouse&, CHidDeviceEx& device)
                                {
                                    DeviceInfoData info;
                                    const auto verdict = device.ReadDeviceInfo (info);
                                    // A failed read returns before any output is written;
                                    // FromVerdict carries the device's failure.
                                    if (!verdict.ok)
                                        return FromVerdict (verdict);
                                    Put (type, ConnectionType (info.connectionType));
                                    Put (version1, QzULong32 (info.version1));
                                    Put (version2, QzULong32 (info.version2));
                                    Put (version3, QzULong32 (info.version3));
                                    Put (word, info.word);
                                    for (int i = 0; i < 10; ++i)
                                        Put (bytes[i], info.bytes[i]);
                                    return Done();
                                });
    }

    QZMOUV1_API int QzMouV1_SetDPI (const QzChar16* devicePath, int* err, uint8_t stage, uint8_t withValues,
                                    uint8_t dpi1, uint8_t dpi2, uint8_t dpi3, uint8_t dpi4, uint8_t dpi5)
    {
        // Range rules: stage 0 to 4, withValues 0 or 1, and every DPI byte at most 160. For
        // example, dpi3 = 161 makes std::max 161, so valid is false.
        const bool valid = stage <= 4 && withValues <= 1 && std::max ({dpi1, dpi2, dpi3, dpi4, dpi5}) <= 160;
        return RunDeviceExport (
            devicePath, err, [] {}, valid,
            [&] (CQzMouse&, CHidDeviceEx& device) {
                // The seven payload bytes go in argument order, so the declared length is 7.
                return Write (device, cmd::Dpi, {stage, withValues, dpi1, dpi2, dpi3, dpi4, dpi5});
            });
    }

    QZMOUV1_API int QzMouV1_SetReportRate (const QzChar16* devicePath, int* err, uint8_t rate)
    {
        // Rates 0 to 3 pass the flag; the payload is a single byte.
        return RunDeviceExport (
            devicePath, err, [] {}, rate <= 3,
            [&] (CQzMouse&, CHidDeviceEx& device) { return Write (device, cmd::ReportRate, {rate}); });
    }

    QZMOUV1_API int QzMouV1_SetSensorSnap (const QzChar16* devicePath, int* err, uint8_t on)
    {
        // Only 0 and 1 are accepted; any other value makes the flag false.
        return RunDeviceExport (
            devicePath, err, [] {}, on <= 1,
            [&] (CQzMouse&, CHidDeviceEx& device) { return Write (device, cmd::SensorSnap, {on}); });
    }

    QZMOUV1_API int QzMouV1_GetLightingInfo (const QzChar16* devicePath, int* err, uint8_t* mode, uint8_t* brightness,
                                             uint8_t* speed, uint8_t* reserved, uint8_t* colour1, uint8_t* colour2,
                                             uint8_t* colour3, uint8_t* colour4, uint8_t* colour5, uint8_t* colour6,
                                             uint8_t* colour7, uint8_t* colour8, uint8_t* colour9)
    {
        // Four scalars come first and then nine colours, so colour n lands at outs[3 + n]. The
        // fill loops rely on this order.
        uint8_t* outs[13] = {mode,    brightness, speed,   reserved, colour1, colour2, colour3,
                             colour4, colour5,    colour6, colour7,  colour8, colour9};
        return RunDeviceExport (
            devicePath, err, [&] { ClearAll (outs); }, true,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                LightingData l;
                const auto verdict = device.ReadLightingInfo (l);
                if (!verdict.ok)
                    return FromVerdict (verdict);
                const uint8_t values[4] = {l.mode, l.brightness, l.speed, l.reserved};
                for (int i = 0; i < 4; ++i)
                    Put (outs[i], values[i]);
                for (int i = 0; i < 9; ++i)
                    Put (outs[4 + i], l.colours[i]);
                return Done();
            });
    }

    QZMOUV1_API int QzMouV1_GetLightingInfoEx (const QzChar16* devicePath, int* err, uint8_t* mode, uint8_t* brightness,
                                               uint8_t* speed, uint8_t* reserved, uint8_t* variant, uint8_t* colour1,
                                               uint8_t* colour2, uint8_t* colour3, uint8_t* colour4, uint8_t* colour5,
                                               uint8_t* colour6, uint8_t* colour7, uint8_t* colour8, uint8_t* colour9,
                                               int* flag1, int* flag2, int* flag3, int* flag4)
    {
        // The Ex form adds variant at index 4, which shifts the colours to outs[5..13], and adds
        // four int flags in their own array.
        uint8_t* outs[14] = {mode,    brightness, speed,   reserved, variant, colour1, colour2,
                             colour3, colour4,    colour5, colour6,  colour7, colour8, colour9};
        int* flags[4] = {flag1, flag2, flag3, flag4};
        auto clear = [&]
        {
            ClearAll (outs);
            ClearAll (flags);
        };
        return RunDeviceExport (devicePath, err, clear, true,
                                [&] (CQzMouse&, CHidDeviceEx& device)
                                {
                                    LightingData l;
                                    const auto verdict = device.ReadLightingInfo (l);
                                    if (!verdict.ok)
                                        return FromVerdict (verdict);
                                    const uint8_t values[5] = {l.mode, l.brightness, l.speed, l.reserved, l.variant};
                                    for (int i = 0; i < 5; ++i)
                                        Put (outs[i], values[i]);
                                    for (int i = 0; i < 9; ++i)
                                        Put (outs[5 + i], l.colours[i]);
                                    for (int i = 0; i < 4; ++i)
                                        Put (flags[i], l.flags[i]);
                                    return Done();
                                });
    }

    QZMOUV1_API int QzMouV1_SetLightingInfo (const QzChar16* devicePath, int* err, uint8_t mode, uint8_t brightness,
                                             uint8_t speed, uint8_t reserved, uint8_t colour1, uint8_t colour2,
                                             uint8_t colour3, uint8_t colour4, uint8_t colour5, uint8_t colour6,
                                             uint8_t colour7, uint8_t colour8, uint8_t colour9)
    {
        // The data is built before the run so that LightingInRange can judge it as the validity
        // flag. Exactly nine colour bytes are copied.
        LightingData l;
        l.mode = mode, l.brightness = brightness, l.speed = speed, l.reserved = reserved;
        const uint8_t colours[9] = {colour1, colour2, colour3, colour4, colour5, colour6, colour7, colour8, colour9};
        std::memcpy (l.colours, colours, 9);
        return RunDeviceExport (
            devicePath, err, [] {}, LightingInRange (l),
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // The plain form encodes with false and the Ex form with true. Both send
                // cmd::SetLighting with a declared length of 15, whatever payload.size() is.
                const auto payload = EncodeLightingPayload (l, false);
                const auto command =
                    DeviceCommand (device, kDirWrite, cmd::SetLighting, 15, payload.data(), payload.size());
                Report reply;
                return FromVerdict (device.Execute (command, reply));
            });
    }

    QZMOUV1_API int QzMouV1_SetLightingInfoEx (const QzChar16* devicePath, int* err, uint8_t mode, uint8_t brightness,
                                               uint8_t speed, uint8_t reserved, uint8_t variant, uint8_t colour1,
                                               uint8_t colour2, uint8_t colour3, uint8_t colour4, uint8_t colour5,
                                               uint8_t colour6, uint8_t colour7, uint8_t colour8, uint8_t colour9,
                                               int flag1, int flag2, int flag3, int flag4)
    {
        LightingData l;
        l.mode = mode, l.brightness = brightness, l.speed = speed, l.reserved = reserved, l.variant = variant;
        const uint8_t colours[9] = {colour1, colour2, colour3, colour4, colour5, colour6, colour7, colour8, colour9};
        std::memcpy (l.colours, colours, 9);
        l.flags[0] = flag1, l.flags[1] = flag2, l.flags[2] = flag3, l.flags[3] = flag4;
        return RunDeviceExport (
            devicePath, err, [] {}, LightingInRange (l),
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                const auto payload = EncodeLightingPayload (l, true);
                const auto command =
                    DeviceCommand (device, kDirWrite, cmd::SetLighting, 15, payload.data(), payload.size());
                Report reply;
                return FromVerdict (device.Execute (command, reply));
            });
    }

    QZMOUV1_API int QzMouV1_GetBatteryLevel (const QzChar16* devicePath, int* err, uint8_t* buffer, uint16_t* length)
    {
        // Only length must be non-null. A null buffer still runs the command and reports the size.
        return RunDeviceExport (
            devicePath, err, [] {}, length != nullptr,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                const auto command = DeviceCommand (device, kDirRead, cmd::Battery, 0);
                Report reply;
                const auto verdict = device.Execute (command, reply);
                if (!verdict.ok)
                    return FromVerdict (verdict);
                // n is the little-endian count in reply bytes 3 and 4, plus the 5-byte header. For
                // example, 0x10 and 0x01 give 0x0110 = 272, so n = 277.
                const size_t n = size_t (reply[3] | (reply[4] << 8)) + 5;
                if (buffer != nullptr)
                {
                    // Never more than the reply holds after its header.
                    const size_t held = std::min<size_t> (device.InputReportLength(), kReportBytes);
                    const size_t available = held > 5 ? held - 5 : 0;
                    // Copies the smallest of the caller's capacity, n, and what the reply holds
                    // past its header. For example, *length 32, n 12 and held 64 (available 59)
                    // copy 12 bytes.
                    std::memcpy (buffer, reply.data() + 5, std::min ({size_t (*length), n, available}));
                }
                *length = uint16_t (n);
                return Done();
            });
    }

    QZMOUV1_API int QzMouV1_GetWirelessMouseConnectionStatus (const QzChar16* devicePath, int* err)
    {
        return RunDeviceExport (
            devicePath, err, [] {}, true,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // A connection read with declared length 0, sent with reportIdZero like the
                // pairing write.
                const auto command = DeviceCommand (device, kDirRead, cmd::Connection, 0, nullptr, 0, true);
                // The session is opened directly instead of through Execute, so the write and the
                // read are done by hand and only their failure counts; either failure becomes
                // ErrIoFailed.
                tqHid::CommandSession session (device);
                Report reply;
                // The answer travels as a connection report to the reader thread; the reply is not judged.
                if (!session.Write (command) || !session.Read (reply))
                    return Outcome{false, ErrIoFailed};
                return Done();
            });
    }

    QZMOUV1_API int QzMouV1_SetRFDonglePairing (const QzChar16* devicePath, int* err, int on)
    {
        return RunDeviceExport (
            devicePath, err, [] {}, true,
            [&] (CQzMouse&, CHidDeviceEx& device)
            { return Write (device, cmd::Connection, {uint8_t (on != 0 ? 1 : 0)}, true); });
    }

    QZMOUV1_API int QzMouV1_ResetToManufactureSetting (const QzChar16* devicePath, int* err)
    {
        return RunDeviceExport (
            devicePath, err, [] {}, true,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // Declared length 8, with kResetGuard as the payload.
                const auto command =
                    DeviceCommand (device, kDirWrite, cmd::FactoryReset, 8, kResetGuard, sizeof (kResetGuard));
                Report reply;
                // This export passes no device error code: *err stays -1.
                return Outcome{device.Execute (command, reply).ok, ErrNotDone};
            });
    }

    // Unlike its neighbours, this export bypasses RunDeviceExport, takes err as its third
    // parameter, and does its own lookup and error reporting.
    QZMOUV1_API int QzMouV1_ResetPartToDefault (const QzChar16* devicePath, uint32_t part, int* err)
    {
        try
        {
            // A part above 3 returns 0 without touching err.
            if (part > 3)
                return 0;
            auto library = CQzMouse::Get();
            auto device = library != nullptr ? library->FindDevice (devicePath) : nullptr;
            // With no library instance or an unknown path, err gets ErrNotReady before the return
            // of 0.
            if (device == nullptr)
                return Put (err, int (ErrNotReady)), 0;
            // The part byte comes first and the guard follows. Nine bytes in all means kResetGuard
            // must not exceed 8 bytes.
            uint8_t payload[9] = {uint8_t (part)};
            std::memcpy (payload + 1, kResetGuard, sizeof (kResetGuard));
            const auto command = DeviceCommand (*device, kDirWrite, cmd::ResetPart, 9, payload, sizeof (payload));
            Report reply;
            const auto verdict = device->Execute (command, reply);
            // err is 0 on success, otherwise the device's verdict code.
            Put (err, verdict.ok ? 0 : int (verdict.code));
            return verdict.ok ? 1 : 0;
        }
        catch (...)
        {
            // An exception sets err to 0, the same value success reports; only the return of 0
            // shows the failure.
            Put (err, 0);
            return 0;
        }
    }

    QZMOUV1_API int QzMouV1_StoreDataInExternalMemory (const QzChar16* devicePath, int* err, uint16_t productId,
                                                       int profile, int lighting, int buttons, int macroData,
                                                       uint8_t macroDataIndex, int macroName, uint8_t macroNameIndex)
    {
        // Indexes must be 1 to 14 inclusive and are checked only when their feature flag is
        // nonzero. A productId of 0 always fails.
        auto inRange = [] (uint8_t i) { return i >= 1 && i <= 14; };
        const bool valid = productId != 0 && (macroData == 0 || inRange (macroDataIndex)) &&
                           (macroName == 0 || inRange (macroNameIndex));
        return RunDeviceExport (
            devicePath, err, [] {}, valid,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // The product id is sent low byte first; for example, 0x1234 becomes 0x34, 0x12.
                // The three feature flags collapse to 0 or 1, and each macro index is sent as 0
                // when its feature is off.
                return Write (device, cmd::StoreExternal,
                              {uint8_t (productId & 0xFF), uint8_t (productId >> 8), uint8_t (profile != 0),
                               uint8_t (lighting != 0), uint8_t (buttons != 0),
                               uint8_t (macroData != 0 ? macroDataIndex : 0),
                               uint8_t (macroName != 0 ? macroNameIndex : 0)});
            });
    }

} // extern "C"
