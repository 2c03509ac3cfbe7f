// The list of opened mouse interfaces and their arrival and removal.
#pragma once

#include "HidDevice.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace tqHid
{
class CHidManagerEx : public IHotplugSink
{
public:
    CHidManagerEx (std::shared_ptr<IHidBackend> backend, std::shared_ptr<CHidCallback> callback);
    // Stop sequence: every interface closed and unlisted, monitoring stopped.
    ~CHidManagerEx() override;

    CHidManagerEx (const CHidManagerEx&) = delete;
    CHidManagerEx& operator= (const CHidManagerEx&) = delete;

    // Starts the hotplug monitor, raises event 0 and lists the present interfaces.
    bool Start();
    void EnumerateDevices();
    void AddDevice (const HidPath& path);
    void RemoveAllDevices();

    // The first listed interface with this path that is open; null otherwise.
    std::shared_ptr<CHidDeviceEx> FindOpenDevice (std::u16string_view path) const;
    std::vector<std::shared_ptr<CHidDeviceEx>> Devices() const;
    // Present supported interfaces that could not be opened.
    std::vector<HidPath> InaccessiblePaths() const;

    void Dispatch();
    int MonitorFd() const;
    IHidBackend& Backend() { return *backend; }

    void OnArrival (const HidPath& path) override;
    void OnQueryRemove (const HidPath& path) override;
    void OnRemove (const HidPath& path) override;

private:
    void Raise (const std::shared_ptr<CHidDeviceEx>& device, int event);
    std::shared_ptr<CHidDeviceEx> Unlist (std::u16string_view path);
    void NoteInaccessible (const HidPath& path, bool inaccessible);

    std::shared_ptr<IHidBackend> backend;
    std::shared_ptr<CHidCallback> callback;
    std::atomic<bool> monitoring{false};

    // Arrival, removal and enumeration run one at a time.
    std::recursive_mutex hotplugMutex;
    mutable std::mutex listMutex;
    std::vector<std::shared_ptr<CHidDeviceEx>> devices;
    std::vector<HidPath> inaccessible;
};
} // namespace tqHid
