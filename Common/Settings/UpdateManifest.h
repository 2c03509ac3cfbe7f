#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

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
// What one look at the update manifest found. Only Latest and Newer mean that a manifest was
// read and compared; the others mean that no check took place.
enum class UpdateCheckOutcome
{
    NoAddress,  // ver.json gives no manifest address ("SwJsonURL" empty)
    NotFetched, // the download failed (no answer, refused, an HTTP error, too large, too slow)
    Unusable,   // the text is not a JSON object with a "Version" that holds a number
    Latest,     // the installed version is the same or newer
    Newer,      // the server offers a newer version
};

struct UpdateCheck
{
    UpdateCheckOutcome outcome = UpdateCheckOutcome::NotFetched;
    std::unique_ptr<UpdateManifest> manifest = std::make_unique<UpdateManifest>(); // never null
    juce::String offered;                                                          // "Version" of a usable manifest

    bool Checked() const { return outcome == UpdateCheckOutcome::Latest || outcome == UpdateCheckOutcome::Newer; }
};

// Judges the manifest fetched from address: text is its downloaded text, or none when the
// download failed (the downloader logs why). Logs the outcome: "Version (On Server): " and
// "Version checked: already latest version" only for a manifest that was read.
UpdateCheck JudgeUpdateManifest (const juce::String& address, const std::optional<juce::String>& text,
                                 const juce::String& installedVersion);

// What the user is told of a check that offers nothing to install: the latest version is in use,
// or why no check took place. Empty for Newer. Translated.
juce::String DescribeUpdateCheck (UpdateCheckOutcome outcome);

// "SHA256", default empty: the hex digest of the package. The package is never unpacked or run
// unless its digest matches, so a manifest without one offers nothing to install.
juce::String GetManifestSha256 (const UpdateManifest& manifest);
} // namespace zov::sarvik
