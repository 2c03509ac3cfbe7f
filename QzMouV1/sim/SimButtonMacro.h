#pragma once

// The button and macro part of the simulated mouse: seven buttons (function, key, redefined
// bytes, pressing counter) and 14 macro slots (events, name, language id). It answers the
// command reports of those commands, single and multi-report, on cable/receiver and Bluetooth
// framing, and can be told to misbehave in the multi-report transfers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace qzsim
{
using SimReport = std::vector<uint8_t>;

struct SimButton
{
    uint8_t function = 0xFF; // the mouse's own code; 0xFF is the factory function
    uint8_t key = 0;
    std::array<uint8_t, 3> redefined {};
    uint16_t pressCount = 0;
};

struct SimMacroSlot
{
    std::vector<uint8_t> events; // 6 bytes each, as written
    bool hasName = false;
    uint16_t languageId = 0xFFFF;
    std::vector<uint8_t> nameBytes; // UTF-16LE, at most 56
};

struct SimButtonMacroFaults
{
    int dropReadContinuation = 0;   // macro-data read: continuation k is never sent
    int nackNameContinuation = 0;   // Bluetooth name write: continuation j is refused (code 4)
    bool nackNameHeader = false;    // name write header echoed but refused (code 4)
    int silentNameContinuation = 0; // Bluetooth name read: request j gets no answer
};

class SimButtonMacro
{
public:
    // True when the report is one of these commands; replies receives what the mouse sends back.
    bool Handle (bool bluetooth, const uint8_t* report, size_t length, size_t inputLength,
                 std::vector<SimReport>& replies);

    // Test and daemon access; all copies, taken under the model's lock.
    SimButton Button (int index) const;
    SimMacroSlot Macro (int index) const;
    void SetMacro (int index, const SimMacroSlot& slot);
    void PressButton (int index);
    void SetFaults (const SimButtonMacroFaults& f);
    void ResetToDefaults ();

    // One line per button and per macro; Load ignores lines it does not understand.
    std::string Save () const;
    void Load (const std::string& text);

private:
    struct PendingMacroWrite
    {
        int index = 0;
        size_t total = 0;
        size_t expected = 0; // continuations still to come
        size_t next = 1;
        std::vector<uint8_t> bytes;
        uint8_t count = 0;
    };
    struct PendingNameWrite
    {
        int index = 0;
        uint16_t languageId = 0;
        size_t length = 0;
        std::vector<uint8_t> bytes;
        int next = 1;
    };

    void MacroDataWrite (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies);
    void MacroDataRead (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies);
    void NameWrite (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies);
    void NameRead (bool bluetooth, const uint8_t* r, size_t inputLength, std::vector<SimReport>& replies);

    mutable std::mutex lock;
    std::array<SimButton, 7> buttons {};
    std::array<SimMacroSlot, 14> macros {};
    PendingMacroWrite pendingMacro;
    PendingNameWrite pendingName;
    SimButtonMacroFaults faults;
};
} // namespace qzsim
