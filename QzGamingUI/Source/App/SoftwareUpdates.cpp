/*
 * Runs software update requests one at a time through a single updater: each request's callback
 * waits in a queue, StartNext takes the front one and starts its check, and when that update ends
 * the next held request starts, unless an installer now runs, in which case every held callback is
 * answered true later and later requests are refused.
 */
#include "SoftwareUpdates.h"

#include <Common/Logging/Logging.h>
#include <Common/Settings/VerJson.h>

namespace zov
{
SoftwareUpdates::~SoftwareUpdates()
{
    Abort();
}

void SoftwareUpdates::Request (Ended ended)
{
    // Answered through callAsync so `ended` never runs inside Request, as the header promises.
    if (installerRuns)
    {
        QZ_LOG_INFO ("Software update not started: the installer of an earlier one runs.");
        juce::MessageManager::callAsync ([ended = std::move (ended)] { ended (true); });
        return;
    }
    // Queued before the check so StartNext below finds it at the front.
    held.push_back (std::move (ended));
    if (updater.IsRunning())
    {
        QZ_LOG_INFO ("Software update asked for while one runs: it follows once that one has ended.");
        return;
    }
    StartNext();
}

void SoftwareUpdates::StartNext()
{
    // Needs a non-empty queue; both callers ensure one.
    auto ended = std::move (held.front());
    held.pop_front();
    updater.CheckForUpdate (sarvik::GetApplicationVersion(),
                            [this, ended = std::move (ended)] (bool installed)
                            {
                                if (installed)
                                {
                                    installerRuns = true;
                                    // Each is answered later on the message thread, never inside
                                    // this callback.
                                    for (auto& dropped : held)
                                    {
                                        QZ_LOG_INFO ("Held software update dropped: the installer runs.");
                                        juce::MessageManager::callAsync ([dropped] { dropped (true); });
                                    }
                                    held.clear();
                                }
                                else if (!held.empty())
                                    StartNext();
                                ended (installed);
                            });
}

void SoftwareUpdates::Abort()
{
    held.clear();
    updater.Abort();
}

void deleteTempDownloadFolders()
{
    const auto root = GetTempFilesFolder();
    // The default name is the update folders' name; the firmware flow's folders are removed too.
    deleteTempDownloadFolders (root);
    deleteTempDownloadFolders (root, kFirmwareFolderName);
}
} // namespace zov
