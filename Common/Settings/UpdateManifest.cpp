/*
 * Turns a downloaded update manifest into a verdict on whether to update. JudgeUpdateManifest
 * checks, in order, that there is an address, that a text was fetched, and that the parsed
 * document holds a "Version" with a digit; only then does it compare that version with the
 * installed one. ParseManifest and the Get accessors read fields of the parsed value.
 * DescribeUpdateCheck gives the user's text for outcomes that offer nothing to install.
 */
#include "UpdateManifest.h"

#include "JsonFile.h"
#include "JsonGuard.h"
#include "VersionTriple.h"
#include <Common/Logging/Logging.h>

namespace zov::sarvik
{
namespace
{
// Outside text in a log line: control characters escaped, at most 64 characters kept.
juce::String VersionForLog (const juce::String& text)
{
    juce::String out;
    int kept = 0;
    // The bound counts code points read, not characters written: an escaped character adds four
    // characters but counts once.
    for (auto p = text.getCharPointer(); !p.isEmpty() && kept < 64; ++kept)
    {
        const auto c = p.getAndAdvance();
        // Control characters become "\x" and two lowercase hex digits, so "1.2" followed by a
        // newline logs as "1.2\x0a" and cannot start a new log line.
        if (c < 0x20 || c == 0x7F)
            out << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            out << juce::String::charToString (c);
    }
    return out;
}
} // namespace

std::unique_ptr<UpdateManifest> ParseManifest (const juce::String& text)
{
    // Any JSON value is accepted here, a bare string or number included. The text comes from
    // the network: a refused one offers no update.
    juce::String refusal;
    // The value is returned whatever the refusal says; JudgeUpdateManifest decides afterwards
    // whether it is usable.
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
    // Trimming lets a digest written with a trailing newline or spaces still compare equal to the
    // package's digest.
    return GetStringProperty (manifest, "SHA256", {}).trim();
}

UpdateCheck JudgeUpdateManifest (const juce::String& address, const std::optional<juce::String>& text,
                                 const juce::String& installedVersion)
{
    UpdateCheck check;
    if (address.isEmpty())
    {
        check.outcome = UpdateCheckOutcome::NoAddress;
        QZ_LOG_WARNING ("Update not checked: no manifest address (\"SwJsonURL\" of ver.json is empty)");
        return check;
    }
    if (!text.has_value())
    {
        check.outcome = UpdateCheckOutcome::NotFetched;
        QZ_LOG_WARNING ("Update not checked: the manifest was not fetched");
        return check;
    }

    check.manifest = ParseManifest (*text);
    // The trimmed text is used only for the digit test; check.offered keeps the untrimmed value.
    const auto offered = GetManifestVersion (*check.manifest).trim();
    // A version without a digit reads as 0.0.0 and would pass for "latest".
    if (check.manifest->getDynamicObject() == nullptr || !offered.containsAnyOf ("0123456789"))
    {
        check.outcome = UpdateCheckOutcome::Unusable;
        QZ_LOG_WARNING ("Update not checked: the manifest holds no usable \"Version\"");
        return check;
    }

    check.offered = GetManifestVersion (*check.manifest);
    QZ_LOG_INFO ("Version (On Server): {}", VersionForLog (check.offered));
    check.outcome =
        IsNewerVersion (check.offered, installedVersion) ? UpdateCheckOutcome::Newer : UpdateCheckOutcome::Latest;
    if (check.outcome == UpdateCheckOutcome::Latest)
        QZ_LOG_INFO ("Version checked: already latest version{}", VersionForLog (check.offered));
    return check;
}

juce::String DescribeUpdateCheck (UpdateCheckOutcome outcome)
{
    switch (outcome)
    {
        case UpdateCheckOutcome::NoAddress:
            return TRANS ("Could not check for updates: no update server is configured.");
        case UpdateCheckOutcome::NotFetched:
            return TRANS ("Could not check for updates: the update server could not be reached.");
        case UpdateCheckOutcome::Unusable:
            return TRANS ("Could not check for updates: the update server sent no usable version information.");
        case UpdateCheckOutcome::Latest:
            return TRANS ("You are using the latest version of SARVIK Wireless Mouse K5.");
        case UpdateCheckOutcome::Newer:
            break;
    }
    // Newer leaves the switch and gets the empty text, as does any value outside the enum.
    return {};
}
} // namespace zov::sarvik
