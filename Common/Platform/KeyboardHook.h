#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Process-wide keyboard capture for the macro recorders. While any hook is linked, every key
// press and release of the whole desktop reaches the hooks first, newest first, on the thread
// that pumps the capture (the message thread), and no other window gets it.
// Windows: one WH_KEYBOARD_LL hook for the process. Linux: an active keyboard grab on a private
// X connection (X11 or XWayland), whose descriptor the program pumps on its message loop.
namespace zov::platform
{
// One key event in the terms of the Windows low-level hook.
struct RawKeyEvent
{
    int vkCode = 0;           // virtual key, left/right-specific for Shift, Ctrl and Alt (0xA0..0xA5)
    int scanCode = 0;         // hardware code (the evdev code on Linux)
    bool isKeyDown = false;   // press (also every auto-repeat of a held key)
    bool isSystemKey = false; // Alt held without Ctrl, or F10
    int flags = 0;            // kFlagExtended, kFlagAltDown, kFlagUp
    int time = 0;             // milliseconds of the system's input clock

    static constexpr int kFlagExtended = 0x01;
    static constexpr int kFlagAltDown = 0x20;
    static constexpr int kFlagUp = 0x80;
};

// Where the capture's events come from. Start is called with the first hook, Stop with the
// last; the sink answers whether a hook consumed the event.
class KeySource
{
public:
    using Sink = std::function<bool (const RawKeyEvent*)>;

    virtual ~KeySource() = default;
    // False, with a reason for the log, when the capture cannot run.
    virtual bool Start (Sink sink, std::string& reason) = 0;
    virtual void Stop() = 0;
};

// How a capture that needs its descriptor watched gets it watched: the program fills this with
// its event loop (the settings program uses the toolkit's fd callbacks), so events arrive on
// the message thread. Without a pump the Linux capture cannot start.
struct DescriptorPump
{
    std::function<void (int fd, std::function<void()> onReadable)> Watch;
    std::function<void (int fd)> Unwatch;

    explicit operator bool() const { return Watch && Unwatch; }
};

class KeyHookChain
{
public:
    using Hook = std::function<bool (const RawKeyEvent*)>; // true: consumed
    using LinkId = std::uint64_t;

    static KeyHookChain& Get();

    // Links a hook in front of the others. The first link starts the capture; when it cannot
    // start, the result is 0 and `reason` says why.
    LinkId Add (Hook hook, std::string* reason = nullptr);
    // Unlinks; the last removal stops the capture. Safe from inside a hook.
    void Remove (LinkId id);

    // Offers the event to the hooks, newest first, until one consumes it. A hook may remove
    // itself or others, or run a nested message loop, while it is called.
    bool Dispatch (const RawKeyEvent* event);

    bool IsCapturing() const;
    std::size_t LinkCount() const;

    // The program's event loop for captures that need one (see DescriptorPump).
    void SetDescriptorPump (DescriptorPump pump);
    const DescriptorPump& GetDescriptorPump() const { return pump; }

    // Tests: the source the next capture uses (null restores the system's own). Ignored while
    // a capture runs.
    void SetSource (std::shared_ptr<KeySource> source);

private:
    KeyHookChain() = default;

    struct Link
    {
        LinkId id;
        std::shared_ptr<Hook> hook;
    };

    mutable std::mutex lock; // guards the table only; never held while a hook runs
    std::vector<Link> links; // oldest first
    LinkId nextId = 1;
    std::shared_ptr<KeySource> testSource;
    std::shared_ptr<KeySource> running;
    DescriptorPump pump;
};

// The capture of this system (X11 grab or Windows hook).
std::shared_ptr<KeySource> MakeSystemKeySource (KeyHookChain& chain);

// A key source for tests: Inject delivers synchronously, as the system's would on the message
// thread. It can be told to refuse to start.
class FakeKeySource : public KeySource
{
public:
    bool Start (Sink sink, std::string& reason) override;
    void Stop() override;

    // Delivers one event; returns what the hooks answered (false while not started).
    bool Inject (const RawKeyEvent& event);
    bool InjectNull();

    bool refuseStart = false;
    std::string refuseReason = "refused by the test";
    bool IsStarted() const { return static_cast<bool> (sink); }
    int startCount = 0;
    int stopCount = 0;
    std::function<void()> onStop; // called first thing in Stop

private:
    Sink sink;
};

// Windows low-level hook message and record to an event (portable, so it is tested anywhere).
RawKeyEvent KeyEventFromHookMessage (unsigned message, unsigned vkCode, unsigned scanCode, unsigned flags,
                                     unsigned time);

// Linux evdev key code (X keycode - 8) to the virtual key at the same place of a US keyboard;
// 0 for keys that have none.
int VirtualKeyForEvdevCode (int evdevCode);
// Whether Windows reports the key of this evdev code as an extended key.
bool IsExtendedEvdevCode (int evdevCode);
} // namespace zov::platform
