#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace zov::sarvik
{
// The parsed software update manifest: "Version", "BaseURL" and "File".
using UpdateManifest = juce::var;

// Parses the downloaded text as any JSON value; text that does not parse, and the empty text,
// give a void value. Never null.
std::unique_ptr<UpdateManifest> ParseManifest (const juce::String& text);

// "Version", default empty.
juce::String GetManifestVersion (const UpdateManifest& manifest);
// "BaseURL" as a URL; an empty URL when missing.
juce::URL GetManifestBaseURL (const UpdateManifest& manifest);
// "File", default empty.
juce::String GetManifestFile (const UpdateManifest& manifest);
// "SHA256", default empty: the hex digest of the package. The package is never unpacked or run
// unless its digest matches, so a manifest without one offers nothing to install.
juce::String GetManifestSha256 (const UpdateManifest& manifest);
} // namespace zov::sarvik
