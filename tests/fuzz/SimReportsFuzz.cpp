// Reports a client could send the simulated mouse: the first byte picks the interface, then each
// report is one length byte and that many bytes (cut at the input's end).
#include "FuzzSupport.h"

#include "SimMouse.h"

#include <memory>
#include <vector>

using qzmou::sim::SimKind;
using qzmou::sim::SimMouse;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const SimKind kinds[] = {SimKind::Cable, SimKind::Receiver, SimKind::Bluetooth};
    auto mouse = SimMouse::Create (kinds[data[0] % 3], u"/fuzz/mouse");
    mouse->KeepWrittenReports (false);
    const auto handle = mouse->OpenHandle ({});
    for (size_t at = 1; at < size;)
    {
        const size_t length = std::min<size_t> (data[at], size - at - 1);
        // Exactly sized, so a read past the report's end is seen by the sanitizer.
        std::vector<uint8_t> report (data + at + 1, data + at + 1 + length);
        mouse->Receive (report.data(), report.size());
        at += 1 + length;
    }
    return 0;
}
