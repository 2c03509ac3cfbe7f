// Button and macro commands: button assignments, macro data and macro names.
#include "ButtonMacroCodec.h"
#include "ExportRunner.h"
#include "PathText.h"

#include <algorithm>
#include <cstring>

using namespace qzmou;
using tqHid::CHidDeviceEx;
using tqHid::CommandSession;
namespace bm = tqHid::ButtonMacro;

namespace
{
// Sends a read command with no payload through the device's own Execute and turns its verdict into
// an Outcome.
Outcome Read (CHidDeviceEx& device, uint8_t code, Report& reply)
{
    const auto command = DeviceCommand (device, kDirRead, code, 0);
    return FromVerdict (device.Execute (command, reply));
}

// Sends every report in order on one session; the first one not echoed and acknowledged ends it.
Outcome WriteAll (CHidDeviceEx& device, const std::vector<Report>& reports)
{
    // One session for the whole list keeps the command lock and the same handle, so no other
    // command can slip between the reports. Reply contents other than the verdict are dropped.
    CommandSession session (device);
    for (const auto& command : reports)
    {
        Report reply;
        const Verdict v = session.Exchange (command, reply);
        // Reports already acknowledged before a failure stay written on the device.
        if (!v.ok)
            return FromVerdict (v);
    }
    return Done();
}

bm::MacroShape ShapeOf (CHidDeviceEx& device)
{
    // The shape differs only between Bluetooth and the other interfaces.
    return bm::MacroShapeFor (device.IsBluetoothDevice());
}

// The button queries: clear every output, read one reply, then fill output i from decode (reply, i).
template <typename T, size_t N, typename Decode>
int ReadIntoOutputs (const QzChar16* devicePath, int* err, uint8_t code, T* (&outs)[N], Decode decode)
{
    // Arguments are always valid here; the outputs are cleared first, so a failure leaves every
    // non-null output at zero.
    return RunDeviceExport (
        devicePath, err, [&] { ClearAll (outs); }, true,
        [&] (CQzMouse&, CHidDeviceEx& device)
        {
            Report reply;
            const Outcome o = Read (device, code, reply);
            if (!o.ok)
                return o;
            // Put skips null outputs, so a caller may ask for only some of the values.
            for (size_t i = 0; i < N; ++i)
                Put (outs[i], decode (reply, i));
            return Done();
        });
}
} // namespace

extern "C"
{

    QZMOUV1_API int QzMouV1_GetButtonsDefinition (const QzChar16* devicePath, int* err, uint8_t* function1,
                                                  uint8_t* key1, uint8_t* function2, uint8_t* key2, uint8_t* function3,
                                                  uint8_t* key3, uint8_t* function4, uint8_t* key4, uint8_t* function5,
                                                  uint8_t* key5, uint8_t* function6, uint8_t* key6, uint8_t* function7,
                                                  uint8_t* key7)
    {
        uint8_t* outs[14] = {function1, key1,      function2, key2,      function3, key3,      function4,
                             key4,      function5, key5,      function6, key6,      function7, key7};
        // Outputs alternate function, key per button; the reply holds 7 functions, then 7 keys.
        return ReadIntoOutputs (devicePath, err, bm::kCmdButtonsDefinition, outs,
                                [] (const Report& reply, size_t i)
                                {
                                    const size_t button = i / 2;
                                    // Functions sit at reply bytes 5 to 11 and keys at 12 to 18.
                                    // For example, i = 3 is the key of button 1, read from
                                    // reply[13] and mapped back from the device's key code.
                                    return i % 2 == 0 ? bm::MapFunctionFromDevice (reply[5 + button])
                                                      : bm::MapKeyFromDevice (reply[12 + button]);
                                });
    }

    QZMOUV1_API int QzMouV1_SetButtonRedefineKeyInfo (const QzChar16* devicePath, int* err, uint8_t button,
                                                      uint8_t function, uint8_t key, uint8_t option, uint8_t value,
                                                      uint8_t extra)
    {
        // Button is zero-based (0 to 6) and goes out as 1 to 7; key 201 and 202 are the two mapped
        // modifier values. Any value out of range gives -3 before anything is sent.
        const bool valid = button <= 6 && function <= 18 && key <= 202 && option <= 2;
        return RunDeviceExport (
            devicePath, err, [] {}, valid,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // The third payload byte is always sent as 0. For example, button 0 with function
                // 5 sends 1, then the device code of function 5, then 0.
                const uint8_t payload[7] = {uint8_t (button + 1),
                                            bm::MapFunctionToDevice (function),
                                            0,
                                            bm::MapKeyToDevice (key),
                                            option,
                                            value,
                                            extra};
                const auto command =
                    DeviceCommand (device, kDirWrite, bm::kCmdButtonRedefine, 7, payload, sizeof (payload));
                Report reply;
                return FromVerdict (device.Execute (command, reply));
            });
    }

    QZMOUV1_API int QzMouV1_GetButtonsRedefinedKeyInfo (
        const QzChar16* devicePath, int* err, uint8_t* b1Byte1, uint8_t* b1Byte2, uint8_t* b1Byte3, uint8_t* b2Byte1,
        uint8_t* b2Byte2, uint8_t* b2Byte3, uint8_t* b3Byte1, uint8_t* b3Byte2, uint8_t* b3Byte3, uint8_t* b4Byte1,
        uint8_t* b4Byte2, uint8_t* b4Byte3, uint8_t* b5Byte1, uint8_t* b5Byte2, uint8_t* b5Byte3, uint8_t* b6Byte1,
        uint8_t* b6Byte2, uint8_t* b6Byte3, uint8_t* b7Byte1, uint8_t* b7Byte2, uint8_t* b7Byte3)
    {
        // Three bytes per button, copied unchanged from reply bytes 5 to 25 in button order.
        uint8_t* outs[21] = {b1Byte1, b1Byte2, b1Byte3, b2Byte1, b2Byte2, b2Byte3, b3Byte1,
                             b3Byte2, b3Byte3, b4Byte1, b4Byte2, b4Byte3, b5Byte1, b5Byte2,
                             b5Byte3, b6Byte1, b6Byte2, b6Byte3, b7Byte1, b7Byte2, b7Byte3};
        return ReadIntoOutputs (devicePath, err, bm::kCmdButtonsRedefinedInfo, outs,
                                [] (const Report& reply, size_t i) { return reply[5 + i]; });
    }

    QZMOUV1_API int QzMouV1_GetButtonsMacroKeyNumber (const QzChar16* devicePath, int* err, uint8_t* button1,
                                                      uint8_t* button2, uint8_t* button3, uint8_t* button4,
                                                      uint8_t* button5, uint8_t* button6, uint8_t* button7)
    {
        uint8_t* outs[7] = {button1, button2, button3, button4, button5, button6, button7};
        // One raw byte per button, reply bytes 5 to 11.
        return ReadIntoOutputs (devicePath, err, bm::kCmdButtonsMacroNumber, outs,
                                [] (const Report& reply, size_t i) { return reply[5 + i]; });
    }

    QZMOUV1_API int QzMouV1_GetButtonsPressingCount (const QzChar16* devicePath, int* err, uint16_t* button1,
                                                     uint16_t* button2, uint16_t* button3, uint16_t* button4,
                                                     uint16_t* button5, uint16_t* button6, uint16_t* button7)
    {
        // For example, i = 2 combines reply[9] as the low byte with reply[10] as the high byte.
        uint16_t* outs[7] = {button1, button2, button3, button4, button5, button6, button7};
        // Little-endian 16-bit counts.
        return ReadIntoOutputs (devicePath, err, bm::kCmdButtonsPressingCount, outs,
                                [] (const Report& reply, size_t i)
                                { return uint16_t (reply[5 + 2 * i] | (reply[6 + 2 * i] << 8)); });
    }

    QZMOUV1_API int QzMouV1_GetMacroKeyData (const QzChar16* devicePath, int* err, uint8_t index,
                                             tagQzMouseMacroKeyData* events, uint16_t* count)
    {
        // count is the capacity on entry and is left alone on failure, so it is not cleared.
        const bool valid = bm::IsMacroIndex (index) && count != nullptr;
        return RunDeviceExport (
            devicePath, err, [] {}, valid,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // The input length is clamped to the report buffer, so the assembler never looks
                // past what Read filled.
                const size_t inputLength = std::min<size_t> (device.InputReportLength(), kReportBytes);
                // The session stays open across the first reply and every continuation, so all of
                // them arrive on the same handle.
                CommandSession session (device);
                const auto command = DeviceCommand (device, kDirRead, bm::MacroDataCode (index), 0);
                Report reply;
                // The first reply is judged here rather than through Exchange, so no debug text is
                // sent for it.
                if (!session.Write (command) || !session.Read (reply))
                    return FromVerdict (Failure (kCodeCommandContent));
                const Verdict v = JudgeReply (command.data(), reply.data());
                if (!v.ok)
                    return FromVerdict (v);

                // The first command byte is its report id, which the assembler uses to recognise
                // continuation reports.
                bm::MacroDataReadAssembler assembler (ShapeOf (device), command[0]);
                // The result of Begin is not needed, because Finished already tells whether more
                // reads are due.
                assembler.Begin (reply.data(), inputLength);
                // The loop also ends when a read times out. The assembler bounds how many reports
                // it collects and how many reads it allows, so unrelated input cannot keep the
                // loop going.
                while (!assembler.Finished())
                {
                    Report next;
                    if (!session.Read (next))
                        break; // nothing more within the reply wait
                    assembler.Offer (next.data(), inputLength);
                }
                // With no events buffer, only the count is reported, up to 100 events. With a
                // buffer, *count is its capacity: a capacity of 10 against 20 stored events copies
                // 60 bytes and sets count to 10.
                const size_t capacity = events != nullptr ? *count : size_t (bm::kMaxMacroEvents);
                const std::vector<uint8_t> bytes = assembler.Events (capacity);
                if (events != nullptr && !bytes.empty())
                    std::memcpy (events, bytes.data(), bytes.size());
                *count = uint16_t (bytes.size() / bm::kMacroEventSize);
                return Done();
            });
    }

    QZMOUV1_API int QzMouV1_SetMacroKeyData (const QzChar16* devicePath, int* err, uint8_t index,
                                             tagQzMouseMacroKeyData* events, uint16_t count)
    {
        // Writes accept 1 to 98 events, while reads allow up to 100.
        const bool valid =
            bm::IsMacroIndex (index) && events != nullptr && count >= 1 && count <= bm::kMaxMacroWriteEvents;
        return RunDeviceExport (
            devicePath, err, [] {}, valid,
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // The events are passed as raw bytes, and the plan reads 6 * count of them.
                const auto reports = bm::PlanMacroDataWrite (ShapeOf (device), device.CommandReportId(), index,
                                                             reinterpret_cast<const uint8_t*> (events), count);
                return WriteAll (device, reports);
            });
    }

    QZMOUV1_API int QzMouV1_GetMacroKeyNameInfo (const QzChar16* devicePath, int* err, uint8_t index, int* hasName,
                                                 uint16_t* languageId, QzChar16* name)
    {
        // On failure the outputs read as no name, language 0 and an empty string.
        auto clear = [&]
        {
            Clear (hasName);
            Clear (languageId);
            if (name != nullptr)
                name[0] = 0;
        };
        return RunDeviceExport (
            devicePath, err, clear, bm::IsMacroIndex (index),
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                const bool bluetooth = device.IsBluetoothDevice();
                const size_t inputLength = std::min<size_t> (device.InputReportLength(), kReportBytes);
                const uint8_t rid = device.CommandReportId();
                CommandSession session (device);
                const Report command = bm::MakeMacroNameRead (rid, index);
                Report reply;
                if (!session.Write (command) || !session.Read (reply))
                    return FromVerdict (Failure (kCodeCommandContent));
                // A header the decoder rejects fails the export with the decoder's own error code.
                bm::NameReadResult result = bm::DecodeMacroNameReply (bluetooth, rid, index, reply.data(), inputLength);
                if (!result.ok)
                    return FromVerdict (Failure (uint8_t (result.errorCode)));
                // Only a Bluetooth header asks for continuations, numbered from 1. Any failed
                // write, failed read or foreign reply fails the whole export, and the outputs stay
                // cleared.
                for (int j = 1; j <= result.continuationsNeeded; ++j)
                {
                    // A name that cannot be fetched whole is a failure, not a shorter name.
                    const Report request = bm::MakeMacroNameContinuationRead (index, uint8_t (j));
                    Report part;
                    if (!session.Write (request) || !session.Read (part) ||
                        !bm::AddMacroNameContinuation (result, index, uint8_t (j), part.data(), inputLength))
                        return FromVerdict (Failure (kCodeCommandContent));
                }
                bm::FinishMacroName (result);
                Put (hasName, result.hasName ? 1 : 0);
                Put (languageId, result.languageId);
                if (name != nullptr)
                {
                    size_t n = 0;
                    // Up to 28 units are copied and then a terminator, so a full name writes
                    // name[28]; the buffer needs room for 29 units.
                    for (; n < result.name.size() && n < size_t (bm::kMaxMacroNameUnits); ++n)
                        name[n] = QzChar16 (result.name[n]);
                    name[n] = 0;
                }
                return Done();
            });
    }

    QZMOUV1_API int QzMouV1_SetMacroKeyNameInfo (const QzChar16* devicePath, int* err, uint8_t index,
                                                 uint16_t languageId, const QzChar16* name)
    {
        // Only the index is checked before the reports are planned and sent.
        return RunDeviceExport (
            devicePath, err, [] {}, bm::IsMacroIndex (index),
            [&] (CQzMouse&, CHidDeviceEx& device)
            {
                // Every report, the Bluetooth continuations included, must be acknowledged.
                const auto reports = bm::PlanMacroNameWrite (device.IsBluetoothDevice(), device.CommandReportId(),
                                                             index, languageId, AsU16 (name));
                return WriteAll (device, reports);
            });
    }

} // extern "C"
