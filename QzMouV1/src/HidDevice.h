// One opened HID interface of the mouse.
#pragma once

#include "HidBackend.h"
#include "Protocol.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tqHid
{
class CHidDeviceEx;
class CHidCallback;

enum HidEvent
{
    HidEventStarted = 0,
    HidEventStopped = 1,
    HidEventArrived = 2,
    HidEventRemoved = 3,
    HidEventInputReport = 4
};

class CHidDevice : public std::enable_shared_from_this<CHidDevice>
{
public:
    CHidDevice (std::shared_ptr<IHidBackend> backend, HidPath path, const HidInfo& info, const HidCollection& caps);
    virtual ~CHidDevice();

    CHidDevice (const CHidDevice&) = delete;
    CHidDevice& operator= (const CHidDevice&) = delete;

    virtual bool IsSupported() const { return false; }
    virtual bool IsUsbDevice() const { return false; }
    virtual bool IsRfDongleDevice() const { return false; }

    const HidPath& Path() const { return path; }
    uint16_t VendorId() const { return vendorId; }
    uint16_t ProductId() const { return productId; }
    uint16_t Usage() const { return caps.usage; }
    uint16_t UsagePage() const { return caps.usagePage; }
    uint16_t InputReportLength() const { return caps.inputReportLength; }
    uint16_t OutputReportLength() const { return caps.outputReportLength; }
    bool IsOpen() const { return open.load(); }

    IHidBackend& Backend() { return *backend; }
    const OpenOptions& HandleOptions() const { return options; }
    // Serialises the command transfers of this interface; never held while a callback runs.
    std::mutex& CommandMutex() { return commandMutex; }

    // Opens the persistent handle; the device is open from then on.
    bool OpenDevice();
    // Starts the reader thread that raises event 4 through sink for every input report.
    void StartReader (std::shared_ptr<CHidCallback> sink);
    // Stops and joins the reader (up to the close wait), closes the persistent handle.
    void CloseDevice();

private:
    void ReaderLoop (std::shared_ptr<CHidDeviceEx> self, std::shared_ptr<CHidCallback> sink,
                     std::shared_ptr<IHidHandle> handle);

    std::shared_ptr<IHidBackend> backend;
    const HidPath path;
    const uint16_t vendorId;
    const uint16_t productId;
    const HidCollection caps;
    OpenOptions options;

    std::atomic<bool> open{false};
    std::atomic<bool> stop{false};
    std::mutex commandMutex;

    std::mutex readerMutex; // guards the fields below
    std::shared_ptr<IHidHandle> persistent;
    std::thread reader;
    std::condition_variable readerDone;
    bool readerRunning = false;
};

class CHidDeviceEx : public CHidDevice
{
public:
    using CHidDevice::CHidDevice;

    bool IsSupported() const override;
    bool IsUsbDevice() const override;
    bool IsRfDongleDevice() const override;
    bool IsBluetoothDevice() const;

    qzmou::DeviceKind Kind() const;
    // Report id of command reports: 4 on the Bluetooth interface, else 0.
    uint8_t CommandReportId() const { return IsBluetoothDevice() ? qzmou::kBluetoothReportId : 0; }

    // Builds, sends and judges one command (the reply is taken on a handle of its own).
    qzmou::Verdict Execute (const qzmou::Report& command, qzmou::Report& reply);

    qzmou::Verdict ReadDeviceInfo (qzmou::DeviceInfoData& out);
    qzmou::Verdict ReadLightingInfo (qzmou::LightingData& out);
};

// Event sink of the HID manager.
class CHidCallback
{
public:
    virtual ~CHidCallback() = default;
    virtual bool Invoke (const std::shared_ptr<CHidDeviceEx>& device, int event, const uint8_t* report,
                         size_t length) = 0;
};

// Binds a member function of an object that may go away before the sink does.
template <typename T>
class THidCallback : public CHidCallback
{
public:
    using Member = void (T::*) (const std::shared_ptr<CHidDeviceEx>&, int, const uint8_t*, size_t);

    THidCallback (std::weak_ptr<T> object, Member member)
        : object (std::move (object))
        , member (member)
    {
    }

    bool Invoke (const std::shared_ptr<CHidDeviceEx>& device, int event, const uint8_t* report, size_t length) override
    {
        auto target = object.lock();
        if (target == nullptr || member == nullptr)
            return false;
        ((*target).*member) (device, event, report, length);
        return true;
    }

private:
    std::weak_ptr<T> object;
    Member member;
};
} // namespace tqHid
