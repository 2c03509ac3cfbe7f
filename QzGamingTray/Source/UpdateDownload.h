#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace zov::tray
{
// The update manifest's text from its address: https only (http to 127.0.0.1 for tests), status
// 200, at most 64 KiB, within 10 s. None on any failure (logged).
std::optional<juce::String> DownloadManifestText (const juce::String& url);
} // namespace zov::tray
