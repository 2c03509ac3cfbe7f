#pragma once

// Pure encoding and decoding of the button, macro-data and macro-name commands: no I/O, no
// threads. The transfer code feeds replies in and sends the reports it gets out. Reports, their
// header and the reply checks are the protocol's (Protocol.h).

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tqHid::ButtonMacro
{
constexpr uint8_t kCmdButtonsDefinition = 0x02;
constexpr uint8_t kCmdButtonRedefine = 0x1A;
constexpr uint8_t kCmdButtonsMacroNumber = 0x03;
constexpr uint8_t kCmdButtonsRedefinedInfo = 0x04;
constexpr uint8_t kCmdButtonsPressingCount = 0x05;
constexpr uint8_t kCmdMacroName = 0x1F;
constexpr uint8_t kCmdMacroNameContinuation = 0x1D;

constexpr int kButtonCount = 7;
constexpr int kMacroSlots = 14;
constexpr int kMaxMacroWriteEvents = 98;
constexpr int kMaxMacroEvents = 100;
constexpr int kMacroEventSize = 6;
constexpr int kMaxMacroNameUnits = 28;

// Command code of the macro data of macro 1 to 14.
constexpr uint8_t MacroDataCode (uint8_t index)
{
    return static_cast<uint8_t> (0x1F + index);
}
constexpr bool IsMacroIndex (int index)
{
    return index >= 1 && index <= kMacroSlots;
}

// Function codes 0 to 18 of the callers versus the mouse's own codes.
uint8_t MapFunctionToDevice (uint8_t function);
uint8_t MapFunctionFromDevice (uint8_t deviceCode);
// Key 201/202 stand for the HID usages 224/225 (left control, left shift).
uint8_t MapKeyToDevice (uint8_t key);
uint8_t MapKeyFromDevice (uint8_t deviceKey);

// How macro data travels on one kind of interface.
struct MacroShape
{
    bool bluetooth = false;
    size_t reportSize = 65; // input report length used for collecting
    int packetCount = 10;   // continuation reports a read collects at most
    size_t chunkSize = 60;  // event bytes per continuation
    size_t headerEventBytes = 54;
};
MacroShape MacroShapeFor (bool bluetooth);

// --- macro data write ---------------------------------------------------------------------

// Every report of one macro write, header first. events holds 6 * count bytes.
std::vector<qzmou::Report> PlanMacroDataWrite (const MacroShape& shape, uint8_t reportId, uint8_t index,
                                               const uint8_t* events, uint16_t count);

// --- macro data read ----------------------------------------------------------------------

// Collects the first reply and the continuation reports of one macro-data read and turns them
// into events. The collection never grows past the packet count, and the number of reads the
// transfer may spend on it is bounded, so a stream of unrelated reports cannot keep it going.
class MacroDataReadAssembler
{
public:
    MacroDataReadAssembler (const MacroShape& shape, uint8_t reportId);

    // The echoed, non-failed first reply. Returns true when continuation reports are to follow.
    bool Begin (const uint8_t* reply, size_t len);
    // Offers the next input report; returns true while more continuation reports are wanted.
    bool Offer (const uint8_t* report, size_t len);
    // True when no more reads are to be made.
    bool Finished() const;
    // Upper bound on the reads after the first reply, whatever arrives.
    int MaxReads() const { return 2 * (shape.packetCount + 1); }

    bool Empty() const;
    // The events, 6 bytes each, at most capacity of them (and never more than 100).
    std::vector<uint8_t> Events (size_t capacity) const;

private:
    MacroShape shape;
    uint8_t reportId;
    std::vector<uint8_t> first;
    std::vector<std::vector<uint8_t>> continuations;
    bool wantContinuations = false;
    int wanted = 0;
    int reads = 0;
};

// --- macro names --------------------------------------------------------------------------

// The name as UTF-16LE bytes, cut to 28 code units.
std::vector<uint8_t> EncodeMacroName (const char16_t* name);
// Reports of a name write: one on cable/receiver, header plus 0x1D continuations on Bluetooth.
std::vector<qzmou::Report> PlanMacroNameWrite (bool bluetooth, uint8_t reportId, uint8_t index, uint16_t languageId,
                                               const char16_t* name);

struct NameReadResult
{
    bool ok = false; // false: the export fails with errorCode
    int errorCode = 0;
    bool hasName = false;
    uint16_t languageId = 0;
    std::u16string name;
    int continuationsNeeded = 0; // Bluetooth: requests 1..n still to be made
    std::vector<uint8_t> nameBytes;
    size_t nameLength = 0; // N from the header
};

qzmou::Report MakeMacroNameRead (uint8_t reportId, uint8_t index);
qzmou::Report MakeMacroNameContinuationRead (uint8_t index, uint8_t j);
// Judges the header reply of a name read (echo already of the right length).
NameReadResult DecodeMacroNameReply (bool bluetooth, uint8_t reportId, uint8_t index, const uint8_t* reply, size_t len);
// Adds continuation j of a Bluetooth name read; false when the reply does not belong.
bool AddMacroNameContinuation (NameReadResult& result, uint8_t index, uint8_t j, const uint8_t* reply, size_t len);
// Turns the collected bytes into the name (at most 28 units).
void FinishMacroName (NameReadResult& result);
} // namespace tqHid::ButtonMacro
