// The device library's decoders of what a device sends: replies, input reports, report
// descriptors, macro name replies and the virtual mouse's hello.
#include "FuzzSupport.h"

#include "ButtonMacroCodec.h"
#include "Protocol.h"
#include "ReportDescriptor.h"
#include "VirtualHello.h"

#include <atomic>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace qzmou;
    Report sent{}, reply{};
    const size_t half = size / 2;
    std::copy (data, data + std::min (half, sent.size()), sent.begin());
    std::copy (data + half, data + half + std::min (size - half, reply.size()), reply.begin());
    (void) JudgeReply (sent.data(), reply.data());
    for (int kind = 0; kind < 4; ++kind)
    {
        DeviceInfoData info;
        (void) DecodeDeviceInfo (DeviceKind (kind), reply, info);
    }
    (void) DecodeLighting (reply);
    (void) DecodeVersion (reply.data());

    // Exactly sized copies, so a read past the end is seen by the sanitizer.
    const std::vector<uint8_t> bytes (data, data + size);
    std::atomic<uint8_t> latch{0};
    (void) DecodeDeviceEvent (bytes.data(), bytes.size(), latch, true);
    (void) tqHid::ParseReportDescriptor (bytes.data(), bytes.size());
    if (size > 0)
        (void) tqHid::ButtonMacro::DecodeMacroNameReply ((data[0] & 1) != 0, data[0], uint8_t (data[0] >> 1),
                                                         bytes.data() + 1, size - 1);
    tqHid::HidInfo hello;
    (void) tqHid::DecodeVirtualHello (std::string (bytes.begin(), bytes.end()), hello);
    return 0;
}
