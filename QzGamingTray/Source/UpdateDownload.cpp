#include "UpdateDownload.h"

namespace zov::tray
{
juce::String DownloadManifestText (const juce::String&)
{
    return {};
}
} // namespace zov::tray
