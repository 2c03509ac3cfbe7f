/*
 * Keeps the list of opened mouse interfaces in step with the backend's hotplug monitor and reports
 * each change to one callback. Start begins monitoring and enumerates. The backend then calls
 * OnArrival, OnQueryRemove and OnRemove from inside Dispatch, and these lead to AddDevice and
 * Unlist. hotplugMutex is recursive because Start, EnumerateDevices and OnArrival reach AddDevice
 * while already holding it. listMutex only guards the two vectors and is never held across an
 * open, a close or a callback. Removals close a device before raising event 3, and AddDevice opens
 * one and starts its reader before raising event 2.
 */
#include "HidManager.h"

#include "DeviceTable.h"

#include <algorithm>

namespace tqHid
{
CHidManagerEx::CHidManagerEx (std::shared_ptr<IHidBackend> b, std::shared_ptr<CHidCallback> c)
    : backend (std::move (b))
    , callback (std::move (c))
{
}

// Devices are closed and reported removed first, then monitoring stops with event 1. The callback
// is released last, so each of those raises still reaches it.
CHidManagerEx::~CHidManagerEx()
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    RemoveAllDevices();
    if (monitoring)
    {
        backend->StopMonitor();
        monitoring = false;
        Raise (nullptr, HidEventStopped);
    }
    callback.reset();
}

// Monitoring begins before the enumeration. An interface reported by both is listed once, because
// AddDevice returns early for a path that is already listed.
bool CHidManagerEx::Start()
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    if (!backend->StartMonitor (this))
        return false;
    monitoring = true;
    Raise (nullptr, HidEventStarted);
    EnumerateDevices();
    return true;
}

// Exceptions from the callback are swallowed, so a throwing handler cannot stop a removal loop
// midway. These non-input events carry no report and a length of 0.
void CHidManagerEx::Raise (const std::shared_ptr<CHidDeviceEx>& device, int event)
{
    try
    {
        if (callback != nullptr)
            callback->Invoke (device, event, nullptr, 0);
    }
    catch (...)
    {
    }
}

// Works from a copy of the list, so the trial opens below run without listMutex. A listed
// interface that no longer opens is treated as gone: it is unlisted, closed and reported removed.
// The inaccessible list is then rebuilt by the AddDevice call on each present path.
void CHidManagerEx::EnumerateDevices()
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    // Interfaces that went away without a removal broadcast.
    for (const auto& device : Devices())
    {
        if (backend->Open (device->Path(), device->HandleOptions()) == nullptr)
        {
            if (auto gone = Unlist (device->Path()))
            {
                gone->CloseDevice();
                Raise (gone, HidEventRemoved);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock (listMutex);
        inaccessible.clear();
    }
    for (const auto& path : backend->EnumeratePresent())
        AddDevice (path);
}

void CHidManagerEx::NoteInaccessible (const HidPath& path, bool isInaccessible)
{
    std::lock_guard<std::mutex> lock (listMutex);
    auto it = std::find (inaccessible.begin(), inaccessible.end(), path);
    if (isInaccessible && it == inaccessible.end())
        inaccessible.push_back (path);
    else if (!isInaccessible && it != inaccessible.end())
        inaccessible.erase (it);
}

void CHidManagerEx::AddDevice (const HidPath& path)
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    if (path.empty())
        return;
    {
        std::lock_guard<std::mutex> lock (listMutex);
        for (const auto& d : devices)
            if (backend->PathMatches (d->Path(), path))
                return;
    }

    HidInfo info;
    const auto probe = backend->Probe (path, info);
    // Only a supported mouse that may not be opened is remembered as inaccessible. Any other
    // failed probe, including a denied foreign device, is dropped silently.
    if (probe == ProbeResult::AccessDenied && IsSupportedVendorProduct (info.vendorId, info.productId))
    {
        NoteInaccessible (path, true);
        return;
    }
    if (probe != ProbeResult::Ok)
        return;

    // The first collection with a row in the supported table (SupportedRow is not negative) gives
    // the interface its capabilities. A node with several collections is therefore listed once.
    const HidCollection* caps = nullptr;
    for (const auto& c : info.collections)
    {
        if (SupportedRow (info.vendorId, info.productId, c.usagePage, c.usage) >= 0)
        {
            caps = &c;
            break;
        }
    }
    if (caps == nullptr)
        return;

    auto device = std::make_shared<CHidDeviceEx> (backend, path, info, *caps);
    // A node that probed fine but fails to open is marked inaccessible as well. A successful open
    // clears any earlier mark.
    if (!device->OpenDevice())
    {
        NoteInaccessible (path, true);
        return;
    }
    NoteInaccessible (path, false);
    {
        std::lock_guard<std::mutex> lock (listMutex);
        devices.push_back (device);
    }
    device->StartReader (callback);
    Raise (device, HidEventArrived);
}

std::shared_ptr<CHidDeviceEx> CHidManagerEx::Unlist (std::u16string_view path)
{
    std::lock_guard<std::mutex> lock (listMutex);
    for (auto it = devices.begin(); it != devices.end(); ++it)
    {
        if (backend->PathMatches ((*it)->Path(), path))
        {
            auto device = *it;
            devices.erase (it);
            return device;
        }
    }
    return nullptr;
}

// The whole list is swapped out under listMutex, so the list is already empty while the closes and
// event-3 raises run without the lock.
void CHidManagerEx::RemoveAllDevices()
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    std::vector<std::shared_ptr<CHidDeviceEx>> all;
    {
        std::lock_guard<std::mutex> lock (listMutex);
        all.swap (devices);
        inaccessible.clear();
    }
    for (const auto& device : all)
    {
        device->CloseDevice();
        Raise (device, HidEventRemoved);
    }
}

// The search stops at the first path match. If that entry is closed, as OnQueryRemove leaves it,
// the result is null.
std::shared_ptr<CHidDeviceEx> CHidManagerEx::FindOpenDevice (std::u16string_view path) const
{
    if (path.empty())
        return nullptr;
    std::lock_guard<std::mutex> lock (listMutex);
    for (const auto& d : devices)
        if (backend->PathMatches (d->Path(), path))
            return d->IsOpen() ? d : nullptr;
    return nullptr;
}

std::vector<std::shared_ptr<CHidDeviceEx>> CHidManagerEx::Devices() const
{
    std::lock_guard<std::mutex> lock (listMutex);
    return devices;
}

std::vector<HidPath> CHidManagerEx::InaccessiblePaths() const
{
    std::lock_guard<std::mutex> lock (listMutex);
    return inaccessible;
}

void CHidManagerEx::Dispatch()
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    if (monitoring)
        backend->Dispatch();
}

int CHidManagerEx::MonitorFd() const
{
    return monitoring ? backend->MonitorFd() : -1;
}

void CHidManagerEx::OnArrival (const HidPath& path)
{
    AddDevice (path);
}

// Takes only listMutex, and only to find the entry. It closes the entry outside the lock and
// raises no event, so FindOpenDevice returns null for it from now on.
void CHidManagerEx::OnQueryRemove (const HidPath& path)
{
    std::shared_ptr<CHidDeviceEx> device;
    {
        std::lock_guard<std::mutex> lock (listMutex);
        for (const auto& d : devices)
            if (backend->PathMatches (d->Path(), path))
            {
                device = d;
                break;
            }
    }
    // It stays listed, closed, until the removal arrives.
    if (device != nullptr)
        device->CloseDevice();
}

// Clears any inaccessible mark first, so a node that never opened also leaves that list. An
// unlisted path raises nothing.
void CHidManagerEx::OnRemove (const HidPath& path)
{
    std::lock_guard<std::recursive_mutex> hotplug (hotplugMutex);
    NoteInaccessible (path, false);
    if (auto device = Unlist (path))
    {
        device->CloseDevice();
        Raise (device, HidEventRemoved);
    }
}
} // namespace tqHid
