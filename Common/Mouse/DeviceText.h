#pragma once

#include <QzMouV1.h>

#include <juce_core/juce_core.h>

#include <string>

namespace zov
{
// Paths and macro names cross the device library as 16-bit code units on every OS.
using DeviceText = std::basic_string<QzChar16>;

DeviceText ToDeviceText (const juce::String& text);
// The text up to the first zero unit, reading at most maxUnits units.
juce::String FromDeviceText (const QzChar16* units, size_t maxUnits);
} // namespace zov

namespace zov
{
struct SarvikMouseInfo;
// ", device path = <path>, pid = <product id>, connection type = <type>" for failure log lines.
juce::String DescribeDeviceForLog (const SarvikMouseInfo& device);
} // namespace zov
