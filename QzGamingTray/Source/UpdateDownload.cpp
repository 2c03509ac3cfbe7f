/*
 * Fetches the update manifest into memory under the manifest limits and returns its UTF-8 bytes as
 * text. Any failed fetch is logged as a warning and gives no value.
 */
#include "UpdateDownload.h"

#include "Common/Logging/Logging.h"
#include "Common/Platform/HttpDownload.h"
#include "Common/Settings/Utf8Text.h"

namespace zov::tray
{
std::optional<juce::String> DownloadManifestText (const juce::String& url)
{
    std::string body;
    const auto result = platform::HttpGetToMemory (url.toStdString(), body, platform::HttpLimits::Manifest());
    if (!result.Ok())
    {
        QZ_LOG_WARNING ("Update manifest not fetched: {}", platform::DescribeHttpResult (result));
        return std::nullopt;
    }
    return sarvik::TextFromUtf8 (body.data(), body.size());
}
} // namespace zov::tray
