// Reads the top-level collections, report ids and report lengths out of a HID report descriptor,
// which is what Windows reports as an interface's capabilities.
#pragma once

#include "HidBackend.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tqHid
{
struct ParsedDescriptor
{
    bool ok = false;
    bool numbered = false; // the device puts a report id in front of its reports
    std::vector<HidCollection> collections;
};

ParsedDescriptor ParseReportDescriptor (const uint8_t* data, size_t length);
} // namespace tqHid
