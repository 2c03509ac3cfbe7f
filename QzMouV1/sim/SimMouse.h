// A model of the mouse firmware for tests and the virtual mouse: it answers command reports as the
// real mouse does, on one interface (cable, receiver or Bluetooth), and injects faults on request.
#pragma once

#include "HidBackend.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qzmou::sim
{
enum class SimKind
{
    Cable = 0,
    Receiver = 1,
    Bluetooth = 2
};

using Bytes = std::vector<uint8_t>;

// The hidraw-like path tests give each kind of interface on a simulated bus.
inline std::u16string DefaultPathFor (SimKind kind)
{
    switch (kind)
    {
        case SimKind::Cable:
            return u"/dev/hidraw1";
        case SimKind::Receiver:
            return u"/dev/hidraw2";
        case SimKind::Bluetooth:
            return u"/dev/hidraw3";
    }
    return {};
}

struct SimButton
{
    uint8_t function = 0xFF;   // device function code; 0xFF is the factory function
    uint8_t key = 0;           // device key byte
    uint8_t redefined[3] = {}; // option, value, extra
    uint8_t macroNumber = 0;
    uint16_t pressingCount = 0;
};

struct SimMacro
{
    std::array<uint8_t, 600> events; // raw event bytes, 0xFF after the last
    uint16_t count = 0;
    uint16_t languageId = 0xFFFF; // 0xFFFF: no name
    Bytes nameBytes;              // UTF-16LE, at most 56 bytes
    SimMacro() { events.fill (0xFF); }
};

struct SimState
{
    uint8_t dpiStage = 1;
    uint8_t dpi[5] = {4, 8, 16, 32, 64};
    uint8_t reportRate = 3;
    uint8_t sensorSnap = 0;
    // Lighting bytes as at report offsets 5 to 19: mode, brightness, speed, reserved, nine colours,
    // flags, variant.
    std::array<uint8_t, 15> lighting = {1, 100, 2, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x10, 0};
    uint8_t battery = 80;
    bool linked = true; // receiver: a mouse answers through it
    bool pairing = false;
    uint8_t mouseVersion[4] = {0x01, 0x02, 0x03, 0x04};
    uint8_t receiverVersion[4] = {0x02, 0x00, 0x01, 0x05};
    uint16_t infoWord = 0x1234;
    // Device-info bytes; the second, fourth and sixth to ninth are replaced by rate, stage and levels.
    uint8_t infoBytes[9] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    std::array<SimButton, 7> buttons;
    std::array<SimMacro, 14> macros;
    Bytes lastStore; // payload of the last store-to-external-memory command
    int factoryResets = 0;
    int partResets[4] = {};
};

class SimMouse;
class SimHandle;

// Replies a command handler produces, in order.
using SimReplies = std::vector<Bytes>;
// A handler answers one command report (Windows framing, output length bytes). It runs with the
// mouse's lock held and must only touch the state it is given.
using SimHandler = std::function<void (SimMouse& mouse, const uint8_t* command, SimState& state, SimReplies& out)>;

class SimMouse : public std::enable_shared_from_this<SimMouse>
{
public:
    static std::shared_ptr<SimMouse> Create (SimKind kind, std::u16string path);
    ~SimMouse();

    SimKind Kind() const { return kind; }
    const std::u16string& Path() const { return path; }
    tqHid::HidInfo Info() const;
    uint16_t ProductId() const;
    uint16_t InputLength() const { return kind == SimKind::Bluetooth ? 21 : 65; }
    uint16_t OutputLength() const { return kind == SimKind::Bluetooth ? 21 : 65; }
    // Report id the mouse expects on commands other than the two 0x09 ones.
    uint8_t CommandReportId() const { return kind == SimKind::Bluetooth ? 4 : 0; }

    // Presents other ids (for interfaces the library must leave alone).
    void SetIdentity (uint16_t vendorId, uint16_t productId, uint16_t usagePage, uint16_t usage);

    // Transport.
    std::unique_ptr<tqHid::IHidHandle> OpenHandle (const tqHid::OpenOptions& options);
    int OpenHandleCount() const;
    bool IsConnected() const;
    void Disconnect(); // open handles fail from now on
    void Reconnect();
    void SetUnplugListener (std::function<void()> listener);

    // Faults.
    void FailNext (uint8_t code); // next command answered with this error
    void SetSilent (bool silent); // commands get no reply
    void SetReplyDelay (std::chrono::microseconds delay);
    // Delayed replies leave on time: a reader waiting for one wakes ahead of it by its own recent
    // wake-up lateness and spins until the reply is due. A timer wake-up comes tens of
    // microseconds late, which every round trip at a 1 ms delay would otherwise add.
    void SetPunctualReplies (bool punctual);
    void UnplugOnNextCommand();              // gone while the next command is in flight
    void SendBeforeNextReply (Bytes report); // an unsolicited report ahead of the reply
    void DropContinuation (int k);           // macro data: leave out continuation k
    int DroppedContinuation() const;
    void Inject (Bytes report); // unsolicited report to every open handle
    // Waits until every open handle has taken every report queued for it. A reader that took the
    // last of two reports has finished handling the first.
    bool WaitUntilTaken (std::chrono::milliseconds atMost = std::chrono::seconds (10));

    // State.
    SimState State() const;
    void ModifyState (const std::function<void (SimState&)>& change);
    // Every report received since the last ClearWritten, for in-process tests. A long-running
    // server turns the log off, or it grows with every report.
    std::vector<Bytes> WrittenReports() const;
    void ClearWritten();
    void KeepWrittenReports (bool keep);
    // Called with every command report as it reaches the mouse, on the sending thread and with no
    // lock held (figures time a user action up to the arrival of its last report).
    void SetArrivalListener (std::function<void (const Bytes& report)> listener);

    // Command families: a handler per direction and code.
    void SetHandler (uint8_t direction, uint8_t code, SimHandler handler);

    // Reply builders for handlers (input length bytes, echo of report id, direction and code).
    Bytes ReplyTo (const uint8_t* command) const;
    Bytes Ack (const uint8_t* command) const;
    Bytes ReadReply (const uint8_t* command, const uint8_t* payload, size_t payloadBytes) const;
    Bytes Error (const uint8_t* command, uint8_t code) const;

    // Called by a handle.
    void Receive (const uint8_t* report, size_t length);
    // The same for a report that reached the mouse at arrivedAt (not in the future): its replies
    // are ready one reply delay after that, however late the caller hands it over.
    void ReceiveAt (const uint8_t* report, size_t length, std::chrono::steady_clock::time_point arrivedAt);

private:
    friend class SimHandle;
    SimMouse (SimKind kind, std::u16string path);
    void Broadcast (const Bytes& report, std::chrono::steady_clock::time_point readyAt);

    const SimKind kind;
    const std::u16string path;

    mutable std::mutex mutex;
    SimState state;
    std::map<uint16_t, SimHandler> handlers;
    std::vector<SimHandle*> handles;
    std::condition_variable taken;
    std::vector<Bytes> written;
    bool keepWritten = true;
    bool connected = true;
    bool silent = false;
    bool unplugOnNext = false;
    int failNext = -1;
    int dropContinuation = -1;
    std::vector<Bytes> beforeNextReply;
    std::chrono::microseconds replyDelay{0};
    bool punctualReplies = false;
    std::chrono::nanoseconds wakeLateness{std::chrono::microseconds (50)}; // running average
    std::function<void()> unplugListener;
    std::shared_ptr<const std::function<void (const Bytes&)>> arrivalListener;
    bool identityOverridden = false;
    uint16_t identity[4] = {};
};

// Fills in the answers of the settings commands; the other families have installers of their own.
void InstallSettingsHandlers (SimMouse& mouse);
void InstallButtonMacroHandlers (SimMouse& mouse);
} // namespace qzmou::sim
