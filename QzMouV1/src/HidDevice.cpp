/*
 * Manages one HID interface: opening a persistent backend handle, running a reader thread that
 * passes each input report to a callback, and closing with a bounded wait for that thread.
 * OpenDevice must succeed before StartReader does anything. CloseDevice cancels the handle, then
 * joins or detaches the reader. The reader holds a shared reference to the device, so the device's
 * destruction can happen on that thread. The device kind comes from fixed rows of
 * kSupportedDevices. Each Execute runs one exchange in a fresh CommandSession.
 */
#include "HidDevice.h"

#include "CommandSession.h"
#include "DeviceTable.h"
#include "PayloadGuards.h"
#include "ThreadName.h"
#include "Timing.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace tqHid
{
CHidDevice::CHidDevice (std::shared_ptr<IHidBackend> b, HidPath p, const HidInfo& info, const HidCollection& c)
    : backend (std::move (b))
    , path (std::move (p))
    , vendorId (info.vendorId)
    , productId (info.productId)
    , caps (c)
{
    // Handles opened on this device receive only the collection's own report ids; an empty list
    // lets every report through.
    options.acceptedReportIds = caps.reportIds;
}

CHidDevice::~CHidDevice()
{
    CloseDevice();
}

bool CHidDevice::OpenDevice()
{
    OpenOptions persistentOptions = options;
    // Only this handle is marked persistent, so the backend may announce the interface's removal.
    persistentOptions.persistent = true;
    std::shared_ptr<IHidHandle> handle = backend->Open (path, persistentOptions);
    if (handle == nullptr)
        return false;
    std::lock_guard<std::mutex> lock (readerMutex);
    persistent = std::move (handle);
    stop = false;
    open = true;
    return true;
}

void CHidDevice::StartReader (std::shared_ptr<CHidCallback> sink)
{
    std::lock_guard<std::mutex> lock (readerMutex);
    // Does nothing when the device is not open, has no input reports, or already owns a joinable
    // reader.
    if (!open || persistent == nullptr || caps.inputReportLength == 0 || reader.joinable())
        return;
    readerRunning = true;
    // The thread owns a reference: the device stays alive while its reader runs, even when a
    // close gave up waiting for it.
    auto self = std::static_pointer_cast<CHidDeviceEx> (shared_from_this());
    // The handle is passed by value, so CloseDevice resetting persistent cannot destroy it while
    // Read is still using it.
    reader = std::thread (&CHidDevice::ReaderLoop, this, std::move (self), std::move (sink), persistent);
}

void CHidDevice::ReaderLoop (std::shared_ptr<CHidDeviceEx> self, std::shared_ptr<CHidCallback> sink,
                             std::shared_ptr<IHidHandle> handle)
{
    qzmou::SetCurrentThreadName ("QzMouReader");
    const size_t length = caps.inputReportLength;
    // The buffer holds at least kReportBytes, but Read fills only length bytes. It is zeroed each
    // pass so no bytes carry over, and the sink receives the whole buffer.
    std::vector<uint8_t> buffer (std::max<size_t> (length, qzmou::kReportBytes), 0);
    while (!stop)
    {
        std::fill (buffer.begin(), buffer.end(), 0);
        // The slice timeout makes the loop recheck stop between reads; a Timeout simply loops
        // again.
        const auto result = handle->Read (buffer.data(), length, qzmou::Timing().readerSliceMs.load());
        if (result == ReadResult::Timeout)
            continue;
        // Cancelled or Error ends the loop. So does a report that arrives after stop is set, and
        // that report is dropped.
        if (result != ReadResult::Ok || stop)
            break;
        try
        {
            if (sink != nullptr)
                sink->Invoke (self, HidEventInputReport, buffer.data(), buffer.size());
        }
        catch (...)
        {
            // A throwing listener must not end the process from a library thread.
        }
    }
    {
        // readerRunning is cleared and waiters are notified before the references are released,
        // which is what CloseDevice's timed wait watches.
        std::lock_guard<std::mutex> lock (readerMutex);
        readerRunning = false;
        readerDone.notify_all();
    }
    handle.reset();
    sink.reset();
    self.reset(); // may delete the device, and with it this thread's object (then detached)
}

void CHidDevice::CloseDevice()
{
    std::unique_lock<std::mutex> lock (readerMutex);
    open = false;
    stop = true;
    if (persistent != nullptr)
        persistent->Cancel();
    if (reader.joinable())
    {
        // A thread cannot join itself, so a close issued from the reader's own callback detaches
        // the reader instead.
        if (reader.get_id() == std::this_thread::get_id())
            reader.detach(); // closed from its own callback: it ends when the callback returns
        else
        {
            const auto wait = std::chrono::milliseconds (qzmou::Timing().closeWaitMs.load());
            if (readerDone.wait_for (lock, wait, [this] { return !readerRunning; }))
            {
                // The mutex is released for the join because the reader takes readerMutex on its
                // way out.
                lock.unlock();
                reader.join();
                lock.lock();
            }
            else
                reader.detach(); // still in a callback; it keeps the device alive until it ends
        }
    }
    // Drops the device's reference; a still-running reader keeps its own copy of the handle until
    // its loop exits.
    persistent.reset();
}

bool CHidDeviceEx::IsSupported() const
{
    return SupportedRow (VendorId(), ProductId(), UsagePage(), Usage()) >= 0;
}

bool CHidDeviceEx::IsUsbDevice() const
{
    // Rows 0, 1 and 2 of kSupportedDevices identify cable, receiver and Bluetooth by position, so
    // reordering that table changes Kind.
    return VendorId() == kSupportedDevices[0].vendorId && ProductId() == kSupportedDevices[0].productId;
}

bool CHidDeviceEx::IsRfDongleDevice() const
{
    return VendorId() == kSupportedDevices[1].vendorId && ProductId() == kSupportedDevices[1].productId;
}

bool CHidDeviceEx::IsBluetoothDevice() const
{
    return VendorId() == kSupportedDevices[2].vendorId && ProductId() == kSupportedDevices[2].productId;
}

qzmou::DeviceKind CHidDeviceEx::Kind() const
{
    if (IsUsbDevice())
        return qzmou::DeviceKind::Cable;
    if (IsRfDongleDevice())
        return qzmou::DeviceKind::Receiver;
    if (IsBluetoothDevice())
        return qzmou::DeviceKind::Bluetooth;
    return qzmou::DeviceKind::Unknown;
}

qzmou::Verdict CHidDeviceEx::Execute (const qzmou::Report& command, qzmou::Report& reply)
{
    CommandSession session (*this);
    return session.Exchange (command, reply);
}

qzmou::Verdict CHidDeviceEx::ReadDeviceInfo (qzmou::DeviceInfoData& out)
{
    // Declared length 4, with kDeviceInfoGuard as the payload.
    const auto command = qzmou::BuildCommand (CommandReportId(), qzmou::kDirRead, qzmou::cmd::DeviceInfo, 4,
                                              qzmou::kDeviceInfoGuard, sizeof (qzmou::kDeviceInfoGuard));
    qzmou::Report reply;
    const auto verdict = Execute (command, reply);
    if (!verdict.ok)
        return verdict;
    // A successful exchange whose reply fails to decode becomes a kCodeCommandContent failure.
    if (!qzmou::DecodeDeviceInfo (Kind(), reply, out))
        return qzmou::Failure (qzmou::kCodeCommandContent);
    return verdict;
}

qzmou::Verdict CHidDeviceEx::ReadLightingInfo (qzmou::LightingData& out)
{
    const auto command = qzmou::BuildCommand (CommandReportId(), qzmou::kDirRead, qzmou::cmd::Lighting, 0, nullptr, 0);
    qzmou::Report reply;
    const auto verdict = Execute (command, reply);
    // out is written only when the exchange succeeds.
    if (verdict.ok)
        out = qzmou::DecodeLighting (reply);
    return verdict;
}
} // namespace tqHid
