// The interfaces the library opens; the row index is the ConnectionType of the interface.
#pragma once

#include <cstdint>

namespace tqHid
{
struct SupportedDevice
{
    uint16_t vendorId;
    uint16_t productId;
    uint16_t usagePage;
    uint16_t usage;
};

inline constexpr SupportedDevice kSupportedDevices[3] = {
    {0x2E8B, 0x0A01, 0xFF00, 0x0001}, // cable
    {0x2E8B, 0x0A02, 0xFF00, 0x0001}, // receiver
    {0x2E8B, 0x0A03, 0xFF05, 0x0001}, // Bluetooth
};

inline int SupportedRow (uint16_t vendorId, uint16_t productId, uint16_t usagePage, uint16_t usage)
{
    for (int i = 0; i < 3; ++i)
    {
        const auto& r = kSupportedDevices[i];
        if (r.vendorId == vendorId && r.productId == productId && r.usagePage == usagePage && r.usage == usage)
            return i;
    }
    return -1;
}

inline bool IsSupportedVendorProduct (uint16_t vendorId, uint16_t productId)
{
    for (const auto& r : kSupportedDevices)
        if (r.vendorId == vendorId && r.productId == productId)
            return true;
    return false;
}
} // namespace tqHid
