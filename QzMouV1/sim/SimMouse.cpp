/*
 * Simulates one HID mouse interface in-process. Each open handle is a SimHandle with its own queue
 * of timed input reports; a Write goes into ReceiveAt, which under the mouse's single mutex
 * records the report, applies one-shot failures, looks up a handler by direction and command code,
 * and broadcasts the replies to every handle, due after replyDelay. Read waits on the handle's
 * condition variable until the head report is due, the deadline passes, the handle is cancelled or
 * the mouse disconnects. Handles share the mouse's mutex and keep it alive; arrival and unplug
 * listeners run after that mutex is released.
 */
#include "SimMouse.h"

#include "DeviceTable.h"
#include "Protocol.h"

#include <algorithm>
#include <cstring>

namespace qzmou::sim
{
using Clock = std::chrono::steady_clock;

// One open handle: its own queue of input reports, fed by the mouse.
class SimHandle : public tqHid::IHidHandle
{
public:
    // Holding the mouse keeps it alive as long as any handle is open.
    SimHandle (std::shared_ptr<SimMouse> m, tqHid::OpenOptions o)
        : mouse (std::move (m))
        , options (std::move (o))
    {
    }

    ~SimHandle() override
    {
        // Removing itself under the lock stops Broadcast from reaching a destroyed handle.
        std::lock_guard<std::mutex> lock (mouse->mutex);
        auto& list = mouse->handles;
        list.erase (std::remove (list.begin(), list.end(), this), list.end());
    }

    bool Write (const uint8_t* report, size_t length) override
    {
        {
            // The lock is dropped before Receive, which takes the same non-recursive mutex.
            std::lock_guard<std::mutex> lock (mouse->mutex);
            if (!mouse->connected || cancelled)
                return false;
        }
        mouse->Receive (report, length);
        return true;
    }

    tqHid::ReadResult Read (uint8_t* report, size_t length, int timeoutMs) override
    {
        std::unique_lock<std::mutex> lock (mouse->mutex);
        // A negative timeout waits without limit; the deadline is then never checked.
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
        for (;;)
        {
            // Cancellation wins over disconnection, and both win over queued reports.
            if (cancelled)
                return tqHid::ReadResult::Cancelled;
            if (!mouse->connected)
                return tqHid::ReadResult::Error;
            const auto now = Clock::now();
            // Only the head is examined, so reports come out in push order even when a later one
            // is due sooner.
            if (!queue.empty() && queue.front().first <= now)
            {
                const Bytes bytes = std::move (queue.front().second);
                queue.pop_front();
                // Wakes WaitUntilTaken, which waits for every queue to empty.
                mouse->taken.notify_all();
                // Shorter reports are zero-padded to the caller's length; longer ones are cut.
                std::memset (report, 0, length);
                std::memcpy (report, bytes.data(), std::min (length, bytes.size()));
                return tqHid::ReadResult::Ok;
            }
            if (timeoutMs >= 0 && now >= deadline)
                return tqHid::ReadResult::Timeout;
            // Sleeps until the deadline or the head's due time, whichever is earlier, or
            // indefinitely when neither exists; Push, Cancel and WakeAll end the wait early, and
            // punctual waiting applies only when the head report is the target.
            auto until = timeoutMs >= 0 ? deadline : Clock::time_point::max();
            if (!queue.empty())
                until = std::min (until, queue.front().first);
            if (until == Clock::time_point::max())
                wake.wait (lock);
            else if (mouse->punctualReplies && !queue.empty() && until == queue.front().first)
                WaitPunctually (lock, until);
            else
                wake.wait_until (lock, until);
        }
    }

    // Cancellation is sticky: every later Read returns Cancelled and every Write fails.
    void Cancel() override
    {
        std::lock_guard<std::mutex> lock (mouse->mutex);
        cancelled = true;
        wake.notify_all();
    }

    // With the mouse's lock held.
    void Push (const Bytes& report, Clock::time_point readyAt)
    {
        // With a non-empty report-ID list, reports whose first byte is not listed never reach this
        // handle.
        if (!options.acceptedReportIds.empty() && !report.empty() &&
            std::find (options.acceptedReportIds.begin(), options.acceptedReportIds.end(), report[0]) ==
                options.acceptedReportIds.end())
            return;
        // Like the kernel's buffer of a HID node: a reader that falls behind loses the oldest
        // reports, and a client that never reads cannot grow the queue without end.
        if (queue.size() >= kMaxQueuedReports)
            queue.pop_front();
        queue.emplace_back (readyAt, report);
        wake.notify_all();
    }

    void WakeAll() { wake.notify_all(); }
    bool Empty() const { return queue.empty(); }

private:
    // Sleeps until a little before due, then spins until due (the loop around it looks again).
    void WaitPunctually (std::unique_lock<std::mutex>& lock, Clock::time_point due)
    {
        // Early by twice the usual lateness, at most a quarter of the delay: spinning stays cheap.
        const auto margin =
            std::min<Clock::duration> (2 * mouse->wakeLateness + std::chrono::microseconds (10), mouse->replyDelay / 4);
        // With 50 µs learned lateness and a 1 ms delay, the wait ends min(110 µs, 250 µs) = 110 µs
        // before due.
        const auto early = due - margin;
        if (Clock::now() < early)
        {
            // Lateness is learned only from timeouts, moving one eighth of the way toward each new
            // sample; a notify wake-up gives no measure of scheduler lag.
            if (wake.wait_until (lock, early) == std::cv_status::timeout)
            {
                const auto late = Clock::now() - early;
                mouse->wakeLateness +=
                    (std::chrono::duration_cast<std::chrono::nanoseconds> (late) - mouse->wakeLateness) / 8;
            }
            // Returns so the caller's loop re-checks cancellation, disconnection and the queue
            // before waiting again.
            return;
        }
        // Inside the margin the lock is released while spinning, so Push and other readers are not
        // held up.
        lock.unlock();
        while (Clock::now() < due)
        {
        }
        // Every reader of the mouse is due at the same moment: blocking on the lock would make
        // all but the first wait for a wake-up again.
        while (!lock.try_lock())
        {
        }
    }

    std::shared_ptr<SimMouse> mouse;
    tqHid::OpenOptions options;
    static constexpr size_t kMaxQueuedReports = 1024;
    std::deque<std::pair<Clock::time_point, Bytes>> queue;
    std::condition_variable wake;
    bool cancelled = false;
};

// The constructor is private and OpenHandle needs shared_from_this, so every mouse is made here,
// with its handlers installed after construction.
std::shared_ptr<SimMouse> SimMouse::Create (SimKind kind, std::u16string path)
{
    std::shared_ptr<SimMouse> mouse (new SimMouse (kind, std::move (path)));
    InstallSettingsHandlers (*mouse);
    InstallButtonMacroHandlers (*mouse);
    return mouse;
}

SimMouse::SimMouse (SimKind k, std::u16string p)
    : kind (k)
    , path (std::move (p))
{
}

SimMouse::~SimMouse() = default;

tqHid::HidInfo SimMouse::Info() const
{
    // kind doubles as the row index into the supported-device table; the version is fixed at
    // 0x0100.
    const auto& row = tqHid::kSupportedDevices[int (kind)];
    tqHid::HidInfo info;
    info.vendorId = row.vendorId;
    info.productId = row.productId;
    info.version = 0x0100;
    tqHid::HidCollection c;
    c.usagePage = row.usagePage;
    c.usage = row.usage;
    c.inputReportLength = InputLength();
    c.outputReportLength = OutputLength();
    {
        std::lock_guard<std::mutex> lock (mutex);
        // SetIdentity replaces ids and usages but not report lengths, which always follow the
        // kind.
        if (identityOverridden)
        {
            info.vendorId = identity[0];
            info.productId = identity[1];
            c.usagePage = identity[2];
            c.usage = identity[3];
        }
    }
    info.collections.push_back (c);
    return info;
}

void SimMouse::SetIdentity (uint16_t vendorId, uint16_t productId, uint16_t usagePage, uint16_t usage)
{
    std::lock_guard<std::mutex> lock (mutex);
    identityOverridden = true;
    identity[0] = vendorId;
    identity[1] = productId;
    identity[2] = usagePage;
    identity[3] = usage;
}

uint16_t SimMouse::ProductId() const
{
    // Reads the table by kind, so it ignores SetIdentity.
    return tqHid::kSupportedDevices[int (kind)].productId;
}

std::unique_ptr<tqHid::IHidHandle> SimMouse::OpenHandle (const tqHid::OpenOptions& options)
{
    // Made before the lock because the handle's destructor locks the same mutex: on the null
    // return below, the later-declared lock is released first, then the unused handle is
    // destroyed.
    auto handle = std::make_unique<SimHandle> (shared_from_this(), options);
    std::lock_guard<std::mutex> lock (mutex);
    if (!connected)
        return nullptr;
    // The handle removes this pointer in its destructor.
    handles.push_back (handle.get());
    return handle;
}

int SimMouse::OpenHandleCount() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return int (handles.size());
}

bool SimMouse::IsConnected() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return connected;
}

void SimMouse::Disconnect()
{
    std::lock_guard<std::mutex> lock (mutex);
    // Waking every reader makes blocked Reads see the disconnection and return Error.
    connected = false;
    for (auto* h : handles)
        h->WakeAll();
}

void SimMouse::Reconnect()
{
    std::lock_guard<std::mutex> lock (mutex);
    // Handles opened before a disconnection stay registered, so they read and write again after
    // this.
    connected = true;
}

void SimMouse::SetUnplugListener (std::function<void()> listener)
{
    std::lock_guard<std::mutex> lock (mutex);
    unplugListener = std::move (listener);
}

void SimMouse::FailNext (uint8_t code)
{
    std::lock_guard<std::mutex> lock (mutex);
    // ReceiveAt treats any value of 0 or more as armed and resets it to -1 after one use.
    failNext = code;
}

void SimMouse::SetSilent (bool s)
{
    std::lock_guard<std::mutex> lock (mutex);
    // A silent mouse still records reports and sends SendBeforeNextReply reports, but answers no
    // command.
    silent = s;
}

void SimMouse::SetReplyDelay (std::chrono::microseconds delay)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Added to each reply's due time in ReceiveAt.
    replyDelay = delay;
}

void SimMouse::SetPunctualReplies (bool punctual)
{
    std::lock_guard<std::mutex> lock (mutex);
    punctualReplies = punctual;
}

void SimMouse::UnplugOnNextCommand()
{
    std::lock_guard<std::mutex> lock (mutex);
    // The next command reaching a connected mouse disconnects it instead of being answered, then
    // calls the unplug listener.
    unplugOnNext = true;
}

void SimMouse::SendBeforeNextReply (Bytes report)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Sent with the next command to a connected mouse, due with its reply and queued ahead of it,
    // even when that command gets no answer.
    beforeNextReply.push_back (std::move (report));
}

void SimMouse::DropContinuation (int k)
{
    std::lock_guard<std::mutex> lock (mutex);
    // MacroDataRead skips continuation number k.
    dropContinuation = k;
}

int SimMouse::DroppedContinuation() const
{
    return dropContinuation; // read by handlers, with the lock held
}

void SimMouse::Inject (Bytes report)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Padded or cut to the input length and due at once.
    report.resize (InputLength(), 0);
    Broadcast (report, Clock::now());
}

bool SimMouse::WaitUntilTaken (std::chrono::milliseconds atMost)
{
    std::unique_lock<std::mutex> lock (mutex);
    // True when every open handle's queue is empty within atMost, including when no handle is
    // open.
    return taken.wait_for (lock, atMost,
                           [this]
                           {
                               for (auto* h : handles)
                                   if (!h->Empty())
                                       return false;
                               return true;
                           });
}

SimState SimMouse::State() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return state;
}

void SimMouse::ModifyState (const std::function<void (SimState&)>& change)
{
    std::lock_guard<std::mutex> lock (mutex);
    change (state);
}

std::vector<Bytes> SimMouse::WrittenReports() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return written;
}

void SimMouse::ClearWritten()
{
    std::lock_guard<std::mutex> lock (mutex);
    written.clear();
}

void SimMouse::KeepWrittenReports (bool keep)
{
    std::lock_guard<std::mutex> lock (mutex);
    keepWritten = keep;
    // Swapping with an empty vector frees the storage, not just the elements.
    if (!keep)
        std::vector<Bytes>().swap (written);
}

void SimMouse::SetHandler (uint8_t direction, uint8_t code, SimHandler handler)
{
    std::lock_guard<std::mutex> lock (mutex);
    // Direction in the high byte, command code in the low byte; a later handler for the same pair
    // replaces the earlier one.
    handlers[uint16_t ((direction << 8) | code)] = std::move (handler);
}

Bytes SimMouse::ReplyTo (const uint8_t* command) const
{
    Bytes r (InputLength(), 0);
    // Echoes the command's first three bytes with a zero length field; the rest of the
    // input-length report is zero.
    WriteHeader (r.data(), command[0], command[1], command[2], 0);
    return r;
}

Bytes SimMouse::Ack (const uint8_t* command) const
{
    Bytes r = ReplyTo (command);
    WriteAcknowledgement (r.data(), r.size());
    return r;
}

Bytes SimMouse::ReadReply (const uint8_t* command, const uint8_t* payload, size_t payloadBytes) const
{
    Bytes r = ReplyTo (command);
    // The length field carries payloadBytes even when the copy below is cut to the report size.
    WriteHeader (r.data(), command[0], command[1], command[2], uint16_t (payloadBytes));
    if (payload != nullptr && r.size() > 5)
        std::memcpy (r.data() + 5, payload, std::min (payloadBytes, r.size() - 5));
    return r;
}

Bytes SimMouse::Error (const uint8_t* command, uint8_t code) const
{
    Bytes r = ReplyTo (command);
    WriteFailure (r.data(), r.size(), code);
    return r;
}

void SimMouse::Broadcast (const Bytes& report, Clock::time_point readyAt)
{
    // Callers hold the mouse's lock.
    for (auto* h : handles)
        h->Push (report, readyAt);
}

void SimMouse::Receive (const uint8_t* report, size_t length)
{
    ReceiveAt (report, length, Clock::now());
}

void SimMouse::ReceiveAt (const uint8_t* report, size_t length, Clock::time_point arrivedAt)
{
    std::function<void()> unplugged;
    std::shared_ptr<const std::function<void (const Bytes&)>> arrived;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Copied under the lock; the shared_ptr keeps the listener alive through the call below
        // even if it is replaced meanwhile.
        arrived = arrivalListener;
        Bytes command (report, report + length);
        // Padding to 65 bytes lets handlers read fixed offsets of a short report without going out
        // of range.
        command.resize (std::max<size_t> (length, 65), 0); // handlers may look at any of 65 bytes
        // Recorded with its original length, even when the mouse is disconnected.
        if (keepWritten)
            written.emplace_back (report, report + length);
        if (!connected)
            return;
        if (unplugOnNext)
        {
            // Gone before it could answer.
            unplugOnNext = false;
            connected = false;
            for (auto* h : handles)
                h->WakeAll();
            unplugged = unplugListener;
        }
        else
        {
            // A future arrival time is clamped to now; with a 2 ms reply delay every reply becomes
            // due at most 2 ms after the command is received.
            const auto readyAt = std::min (arrivedAt, Clock::now()) + replyDelay;
            for (const auto& early : beforeNextReply)
                Broadcast (early, readyAt);
            beforeNextReply.clear();

            const uint8_t* c = command.data();
            // Code 0x09 is the link command, which the receiver itself answers.
            const bool isLink = c[2] == 0x09;
            // Behind a receiver without its mouse, only the receiver's own commands answer.
            const bool answers = !silent && (kind != SimKind::Receiver || state.linked || isLink);
            if (answers)
            {
                SimReplies replies;
                // An armed failure replaces the real answer and the handler does not run, so state
                // stays unchanged.
                if (failNext >= 0)
                {
                    replies.push_back (Error (c, uint8_t (failNext)));
                    failNext = -1;
                }
                else if (c[0] != (isLink ? 0 : CommandReportId()))
                    replies.push_back (Error (c, 0));
                else
                {
                    // A link command must carry report ID 0 and any other CommandReportId; a wrong
                    // ID or an unregistered direction-and-code pair gets error code 0.
                    auto it = handlers.find (uint16_t ((c[1] << 8) | c[2]));
                    if (it != handlers.end())
                        it->second (*this, c, state, replies);
                    else
                        replies.push_back (Error (c, 0));
                }
                for (auto& r : replies)
                {
                    // Every reply is padded or cut to the input report length before it is
                    // broadcast.
                    r.resize (InputLength(), 0);
                    Broadcast (r, readyAt);
                }
            }
        }
    }
    // Listeners run after the lock is released because they may re-enter: the bus's unplug
    // listener reaches Disconnect, which takes this mutex.
    if (arrived != nullptr)
        (*arrived) (Bytes (report, report + length));
    if (unplugged)
        unplugged();
}

void SimMouse::SetArrivalListener (std::function<void (const Bytes& report)> listener)
{
    std::lock_guard<std::mutex> lock (mutex);
    // An empty function is stored as null, so ReceiveAt skips the call.
    arrivalListener = listener ? std::make_shared<const std::function<void (const Bytes&)>> (std::move (listener))
                               : nullptr;
}
} // namespace qzmou::sim
