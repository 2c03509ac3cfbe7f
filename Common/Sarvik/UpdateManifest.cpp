#include "UpdateManifest.h"

#include "Common/Sarvik/JsonFile.h"
#include "Common/Sarvik/JsonGuard.h"
#include "Common/logging/Logging.h"

namespace zov::sarvik
{
std::unique_ptr<UpdateManifest> ParseManifest (const juce::String& text)
{
    // Any JSON value is accepted here, a bare string or number included. The text comes from
    // the network: a refused one offers no update.
    juce::String refusal;
    auto manifest = std::make_unique<UpdateManifest> (ParseJsonValue (text, &refusal));
    if (refusal.isNotEmpty())
        QZ_LOG_WARNING ("Update manifest refused: it holds {}", refusal);
    return manifest;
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
