// The library object: registrations, callbacks, the HID manager and the event handler.
#pragma once

#include "HidManager.h"
#include "QzMouV1.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CLibFwUpdate;

namespace qzmou
{
using BackendFactory = std::function<std::shared_ptr<tqHid::IHidBackend>()>;

class CQzMouse : public std::enable_shared_from_this<CQzMouse>
{
public:
    CQzMouse();
    ~CQzMouse();

    // The library object of the process; null only after a test destroyed it.
    static std::shared_ptr<CQzMouse> Get();

    struct Callbacks
    {
        MouseDeviceCallback arrival = nullptr;
        MouseDeviceCallback removal = nullptr;
        MouseDeviceCallback notification = nullptr;
    };
    void SetCallbacks (const Callbacks& callbacks);
    Callbacks GetCallbacks() const;

    void AddRegistrations (const tagQzMouseInfoStruct* rows, int count);
    void RemoveRegistrations (const tagQzMouseInfoStruct* rows, int count);
    void RemoveAllRegistrations();
    // Copy of the first registration with this identity, path and notices cleared.
    bool FindRegistration (uint16_t vendorId, uint16_t productId, uint16_t usage, uint16_t usagePage,
                           tagQzMouseInfoStruct& out) const;
    size_t RegistrationCount() const;

    int StartMonitoring();
    void StopMonitoring();
    void ProcessDeviceChanges();
    int MonitorFd() const;
    std::shared_ptr<tqHid::CHidManagerEx> Manager() const;

    // The open listed interface with this path; null for a null or empty path or while
    // monitoring is off.
    std::shared_ptr<tqHid::CHidDeviceEx> FindDevice (const QzChar16* devicePath) const;

    void OnHidEvent (const std::shared_ptr<tqHid::CHidDeviceEx>& device, int event, const uint8_t* report,
                     size_t length);

    // Firmware update state (button/macro and firmware code lives in files of its own).
    std::mutex firmwareMutex;
    std::shared_ptr<CLibFwUpdate> fwUpdate;
    std::atomic<FwUpdateProgressCallback> progressCallback{nullptr};
    std::atomic<int> updateBusy{0};

private:
    mutable std::mutex registrationMutex;
    std::vector<tagQzMouseInfoStruct> registrations; // front is the head of the list
    Callbacks callbacks;

    // Start, stop and dispatch run one at a time; a callback may call them again.
    std::recursive_mutex monitorMutex;
    mutable std::mutex managerMutex;
    std::shared_ptr<tqHid::CHidManagerEx> manager;

    std::atomic<uint8_t> lightingLatch{0};
};
} // namespace qzmou
