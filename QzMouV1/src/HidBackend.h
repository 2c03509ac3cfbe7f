// The seam between the portable HID core and one operating system's HID access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tqHid
{
using HidPath = std::u16string;

// One top-level collection of an interface. Lengths count the report id byte, as on Windows,
// and are 0 when the collection has no report of that direction.
struct HidCollection
{
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint16_t inputReportLength = 0;
    uint16_t outputReportLength = 0;
    uint16_t featureReportLength = 0;
    std::vector<uint8_t> reportIds; // empty when the reports carry no id
};

struct HidInfo
{
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;
    std::vector<HidCollection> collections; // every top-level collection of the interface
};

enum class ProbeResult
{
    Ok,
    AccessDenied, // present, ids known, but it cannot be opened
    // Present, but its first exchange timed out (a busy or stopped mouse): the backend keeps
    // looking at it and reports its arrival to the hotplug sink once it answers.
    Silent,
    Failed
};

enum class ReadResult
{
    Ok,
    Timeout,
    Cancelled,
    Error
};

// An open handle on one interface. Every input report that arrives after the open is queued
// for every open handle of the interface.
class IHidHandle
{
public:
    virtual ~IHidHandle() = default;
    // Whole output report, byte 0 the report id.
    virtual bool Write (const uint8_t* report, size_t length) = 0;
    // One input report in Windows framing (byte 0 the report id, 0 when unnumbered), zero-padded
    // to length. timeoutMs < 0 waits until a report arrives, an error, or Cancel.
    virtual ReadResult Read (uint8_t* report, size_t length, int timeoutMs) = 0;
    // Wakes a blocked Read at once; every later Read answers Cancelled.
    virtual void Cancel() = 0;
};

struct OpenOptions
{
    // Input reports whose id is not listed are not delivered; empty delivers everything.
    std::vector<uint8_t> acceptedReportIds;
    // The interface's long-lived handle (the reader's): the system may announce its removal.
    bool persistent = false;
};

class IHotplugSink
{
public:
    virtual ~IHotplugSink() = default;
    virtual void OnArrival (const HidPath& path) = 0;
    virtual void OnQueryRemove (const HidPath& path) = 0;
    virtual void OnRemove (const HidPath& path) = 0;
};

class IHidBackend
{
public:
    virtual ~IHidBackend() = default;
    // Paths of the present HID interfaces in the system's order; interfaces whose path cannot
    // be fetched are skipped.
    virtual std::vector<HidPath> EnumeratePresent() = 0;
    virtual ProbeResult Probe (const HidPath& path, HidInfo& info) = 0;
    virtual std::unique_ptr<IHidHandle> Open (const HidPath& path, const OpenOptions& options) = 0;
    // Whether a listed path names the same interface as a given one.
    virtual bool PathMatches (const HidPath& listed, std::u16string_view given) const = 0;
    // Hotplug events are delivered by Dispatch on the thread that calls it.
    virtual bool StartMonitor (IHotplugSink* sink) = 0;
    virtual void StopMonitor() = 0;
    virtual int MonitorFd() const { return -1; }
    virtual void Dispatch() = 0;
};

std::shared_ptr<IHidBackend> CreatePlatformBackend();
} // namespace tqHid
