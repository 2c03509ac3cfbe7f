#include "UpdateManifest.h"

#include "Common/Sarvik/JsonFile.h"

namespace zov::sarvik
{
std::unique_ptr<UpdateManifest> ParseManifest (const juce::String& text)
{
    // Any JSON value is accepted here, a bare string or number included.
    return std::make_unique<UpdateManifest> (juce::JSON::fromString (text));
}

juce::String GetManifestVersion (const UpdateManifest& manifest)
{
    return GetStringProperty (manifest, "Version", {});
}

juce::URL GetManifestBaseURL (const UpdateManifest& manifest)
{
    return juce::URL (GetStringProperty (manifest, "BaseURL", {}));
}

juce::String GetManifestFile (const UpdateManifest& manifest)
{
    return GetStringProperty (manifest, "File", {});
}

juce::String GetManifestSha256 (const UpdateManifest& manifest)
{
    return GetStringProperty (manifest, "SHA256", {}).trim();
}
} // namespace zov::sarvik
