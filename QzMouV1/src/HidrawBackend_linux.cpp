/*
 * Gives the manager HID access on Linux. udev enumerates hidraw nodes and reports their add and
 * remove events, and each node is probed by opening it and parsing its report descriptor. Probe
 * records for each path whether the node's reports are numbered. Open reuses that record to frame
 * its HidrawHandle, and probes again when there is none; a remove event erases the record. Vendor
 * and product ids are first asked of udev, so a node whose udev ids are unsupported is never
 * opened. The sink hears of events only from Dispatch, which drains the monitor on the caller's
 * thread.
 */
#include "HidrawBackend.h"

#include "DeviceTable.h"
#include "HidrawHandle.h"
#include "PathText.h"
#include "ReportDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tqHid
{
namespace
{
// "0003:00002E8B:00000A01" of the parent hid device gives the ids without opening the node.
bool IdsFromUdev (udev* u, const std::string& node, uint16_t& vendorId, uint16_t& productId)
{
    // Only a character device has a device number that udev can look up. A missing path or any
    // other file type fails here.
    struct stat st;
    if (stat (node.c_str(), &st) != 0 || !S_ISCHR (st.st_mode))
        return false;
    udev_device* dev = udev_device_new_from_devnum (u, 'c', st.st_rdev);
    if (dev == nullptr)
        return false;
    bool found = false;
    // The ids come from the HID_ID property of the nearest ancestor in the hid subsystem. That
    // parent belongs to dev and is released with it by the unref below.
    if (udev_device* hid = udev_device_get_parent_with_subsystem_devtype (dev, "hid", nullptr))
    {
        const char* id = udev_device_get_property_value (hid, "HID_ID");
        unsigned bus = 0, vid = 0, pid = 0;
        // All three fields must parse, or the outputs stay untouched. The bus value is ignored,
        // and vid and pid are cut to 16 bits.
        if (id != nullptr && std::sscanf (id, "%x:%x:%x", &bus, &vid, &pid) == 3)
        {
            vendorId = uint16_t (vid);
            productId = uint16_t (pid);
            found = true;
        }
    }
    udev_device_unref (dev);
    return found;
}

class HidrawBackend : public IHidBackend
{
public:
    // udev_new may fail. A null u disables enumeration, the udev id check and monitoring, but
    // Probe and Open still work from the node alone.
    HidrawBackend()
        : u (udev_new())
    {
    }

    ~HidrawBackend() override
    {
        StopMonitor();
        if (u != nullptr)
            udev_unref (u);
    }

    std::vector<HidPath> EnumeratePresent() override
    {
        std::vector<HidPath> paths;
        if (u == nullptr)
            return paths;
        udev_enumerate* e = udev_enumerate_new (u);
        if (e == nullptr)
            return paths;
        udev_enumerate_add_match_subsystem (e, "hidraw");
        udev_enumerate_scan_devices (e);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach (entry, udev_enumerate_get_list_entry (e))
        {
            const char* sys = udev_list_entry_get_name (entry);
            udev_device* dev = sys != nullptr ? udev_device_new_from_syspath (u, sys) : nullptr;
            if (dev == nullptr)
                continue; // skip it, the others may still be mice
            if (const char* node = udev_device_get_devnode (dev))
                paths.push_back (qzmou::Utf8ToUtf16 (node));
            udev_device_unref (dev);
        }
        udev_enumerate_unref (e);
        return paths;
    }

    ProbeResult Probe (const HidPath& path, HidInfo& info) override
    {
        const std::string node = qzmou::Utf16ToUtf8 (path);
        // Other people's keyboards and gadgets are never opened: udev knows their ids.
        uint16_t vendorId = 0, productId = 0;
        // The node is rejected early only when udev supplied ids. If it could not, the node is
        // opened, and the kernel's ids decide later in AddDevice.
        if (u != nullptr && IdsFromUdev (u, node, vendorId, productId) &&
            !IsSupportedVendorProduct (vendorId, productId))
            return ProbeResult::Failed;
        const int fd = open (node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
        {
            // AccessDenied is returned only with ids in hand, written straight into info, because
            // AddDevice needs them to tell whether a supported mouse was refused. Otherwise this
            // is a plain failure.
            if ((errno == EACCES || errno == EPERM) && u != nullptr &&
                IdsFromUdev (u, node, info.vendorId, info.productId))
                return ProbeResult::AccessDenied;
            return ProbeResult::Failed;
        }
        ProbeResult result = ProbeResult::Failed;
        hidraw_devinfo devinfo{};
        int descriptorSize = 0;
        // The size must be positive and no larger than HID_MAX_DESCRIPTOR_SIZE, the capacity of
        // hidraw_report_descriptor.value, before HIDIOCGRDESC may fill it.
        if (ioctl (fd, HIDIOCGRAWINFO, &devinfo) == 0 && ioctl (fd, HIDIOCGRDESCSIZE, &descriptorSize) == 0 &&
            descriptorSize > 0 && descriptorSize <= HID_MAX_DESCRIPTOR_SIZE)
        {
            hidraw_report_descriptor descriptor{};
            descriptor.size = uint32_t (descriptorSize);
            if (ioctl (fd, HIDIOCGRDESC, &descriptor) == 0)
            {
                const auto parsed = ParseReportDescriptor (descriptor.value, descriptor.size);
                // info and the framing record change only on a parsed descriptor. After a
                // successful open, any failure leaves both untouched and closes fd.
                if (parsed.ok)
                {
                    info.vendorId = uint16_t (devinfo.vendor);
                    info.productId = uint16_t (devinfo.product);
                    info.collections = parsed.collections;
                    std::lock_guard<std::mutex> lock (mutex);
                    numbered[path] = parsed.numbered;
                    result = ProbeResult::Ok;
                }
            }
        }
        close (fd);
        return result;
    }

    // Opens a fresh descriptor on each call, and the handle owns it. With no recorded framing the
    // path is probed first, which fails for unsupported or unreadable nodes. A handle without its
    // eventfd is rejected, and its destructor closes fd.
    std::unique_ptr<IHidHandle> Open (const HidPath& path, const OpenOptions& options) override
    {
        bool isNumbered = false;
        if (!Framing (path, isNumbered))
        {
            HidInfo info;
            if (Probe (path, info) != ProbeResult::Ok || !Framing (path, isNumbered))
                return nullptr;
        }
        const std::string node = qzmou::Utf16ToUtf8 (path);
        const int fd = open (node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return nullptr;
        // acceptedReportIds filters numbered reads, so a node shared by several collections hands
        // this handle only its own report ids.
        auto handle = std::make_unique<HidrawHandle> (fd, isNumbered, options.acceptedReportIds);
        if (!handle->IsValid())
            return nullptr;
        return handle;
    }

    bool PathMatches (const HidPath& listed, std::u16string_view given) const override { return listed == given; }

    bool StartMonitor (IHotplugSink* s) override
    {
        if (u == nullptr || s == nullptr)
            return false;
        monitor = udev_monitor_new_from_netlink (u, "udev");
        if (monitor == nullptr)
            return false;
        if (udev_monitor_filter_add_match_subsystem_devtype (monitor, "hidraw", nullptr) < 0 ||
            udev_monitor_enable_receiving (monitor) < 0)
        {
            StopMonitor();
            return false;
        }
        const int fd = udev_monitor_get_fd (monitor);
        // Non-blocking, so Dispatch can call udev_monitor_receive_device until it returns null
        // instead of waiting.
        fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
        sink = s;
        return true;
    }

    void StopMonitor() override
    {
        if (monitor != nullptr)
            udev_monitor_unref (monitor);
        monitor = nullptr;
        sink = nullptr;
    }

    int MonitorFd() const override { return monitor != nullptr ? udev_monitor_get_fd (monitor) : -1; }

    // Drains every queued event, then returns. The udev device is released before the sink runs,
    // so only the path outlives it. Actions other than add and remove are ignored. A removed
    // node's framing is erased before OnRemove, so a later Open on that path probes it afresh.
    void Dispatch() override
    {
        while (monitor != nullptr && sink != nullptr)
        {
            udev_device* dev = udev_monitor_receive_device (monitor);
            if (dev == nullptr)
                break;
            const char* action = udev_device_get_action (dev);
            const char* node = udev_device_get_devnode (dev);
            const HidPath path = node != nullptr ? qzmou::Utf8ToUtf16 (node) : HidPath();
            udev_device_unref (dev);
            if (path.empty() || action == nullptr)
                continue;
            if (std::strcmp (action, "add") == 0)
                sink->OnArrival (path);
            else if (std::strcmp (action, "remove") == 0)
            {
                {
                    std::lock_guard<std::mutex> lock (mutex);
                    numbered.erase (path);
                }
                sink->OnRemove (path);
            }
        }
    }

private:
    bool Framing (const HidPath& path, bool& isNumbered)
    {
        std::lock_guard<std::mutex> lock (mutex);
        auto it = numbered.find (path);
        if (it == numbered.end())
            return false;
        isNumbered = it->second;
        return true;
    }

    udev* u = nullptr;
    udev_monitor* monitor = nullptr;
    IHotplugSink* sink = nullptr;
    std::mutex mutex;
    std::map<HidPath, bool> numbered; // framing of each probed node
};
} // namespace

std::shared_ptr<IHidBackend> CreateHidrawBackend()
{
    return std::make_shared<HidrawBackend>();
}
} // namespace tqHid
