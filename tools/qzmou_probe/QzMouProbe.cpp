// Prints every hidraw node with its ids and top-level collections, and whether the device library
// would open it: the first thing to run when a mouse does not show up.
#include "DeviceTable.h"
#include "HidrawBackend.h"
#include "PathText.h"

#include <cstdio>

int main()
{
    auto backend = tqHid::CreateHidrawBackend();
    const auto paths = backend->EnumeratePresent();
    // With no nodes, usable stays 0 and the probe exits with 1.
    if (paths.empty())
        std::printf ("no hidraw nodes\n");
    int usable = 0;
    for (const auto& path : paths)
    {
        const std::string node = qzmou::Utf16ToUtf8 (path);
        tqHid::HidInfo info;
        // Only Ok falls through to the collection listing. Every other result prints one line and
        // moves on to the next node.
        switch (backend->Probe (path, info))
        {
            case tqHid::ProbeResult::Failed:
                std::printf ("%s: not a mouse interface, or unreadable\n", node.c_str());
                continue;
            case tqHid::ProbeResult::AccessDenied:
                std::printf ("%s: %04X:%04X present but not accessible (install the udev rule "
                             "QzMouV1/udev/70-sarvik-mouse.rules)\n",
                             node.c_str(), info.vendorId, info.productId);
                continue;
            case tqHid::ProbeResult::Silent:
                std::printf ("%s: present but not answering\n", node.c_str());
                continue;
            case tqHid::ProbeResult::Ok:
                break;
        }
        std::printf ("%s: %04X:%04X\n", node.c_str(), info.vendorId, info.productId);
        for (const auto& c : info.collections)
        {
            // A negative row means this combination of vendor id, product id, usage page and usage
            // is not supported. A non-negative row is printed as the connection type.
            const int row = tqHid::SupportedRow (info.vendorId, info.productId, c.usagePage, c.usage);
            std::printf ("  collection %04X/%04X input %u output %u feature %u ids", c.usagePage, c.usage,
                         c.inputReportLength, c.outputReportLength, c.featureReportLength);
            for (auto id : c.reportIds)
                std::printf (" %u", id);
            // A collection with no report ids prints "none" instead of an empty list.
            std::printf (c.reportIds.empty() ? " none" : "");
            std::printf (row >= 0 ? "  <- supported (connection type %d)\n" : "\n", row);
            // Each supported collection counts once, so one node can add more than one.
            usable += row >= 0 ? 1 : 0;
        }
    }
    // The exit status is 0 only when at least one collection of a readable node matched a
    // supported row.
    return usable > 0 ? 0 : 1;
}
