/*
 * Converts between juce::String and 16-bit device text as UTF-16, and formats a device's details
 * for log lines.
 */
#include "DeviceText.h"

namespace zov
{
DeviceText ToDeviceText (const juce::String& text)
{
    DeviceText out;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        auto c = (uint32_t) p.getAndAdvance();
        if (c >= 0x10000)
        {
            // Code points above the 16-bit range become a surrogate pair: U+1F600 gives 0xF600
            // after the subtraction, then 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back ((QzChar16) (0xD800 + (c >> 10)));
            out.push_back ((QzChar16) (0xDC00 + (c & 0x3FF)));
        }
        else
        {
            out.push_back ((QzChar16) c);
        }
    }
    return out;
}

juce::String FromDeviceText (const QzChar16* units, size_t maxUnits)
{
    if (units == nullptr)
        return {};

    juce::String out;
    for (size_t i = 0; i < maxUnits && units[i] != 0; ++i)
    {
        // Cast through uint16_t so the unit reads as 0 to 0xFFFF whatever the signedness of
        // QzChar16.
        auto c = (uint32_t) (uint16_t) units[i];
        // A high surrogate pairs only when its low half lies within maxUnits; otherwise it falls
        // through as a lone surrogate.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < maxUnits)
        {
            const auto low = (uint32_t) (uint16_t) units[i + 1];
            if (low >= 0xDC00 && low < 0xE000)
            {
                out += (juce::juce_wchar) (0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD; // a lone surrogate from the mouse
        out += (juce::juce_wchar) c;
    }
    return out;
}
} // namespace zov

#include "SarvikMouseInfo.h"

namespace zov
{
juce::String DescribeDeviceForLog (const SarvikMouseInfo& device)
{
    return ", device path = " + device.devicePath + ", pid = " + juce::String (device.productId) +
           ", connection type = " + juce::String (device.connectionType);
}
} // namespace zov
