/*
 * Thin entry points: a fresh updater checks against the running version, and cleanup runs on the
 * temp root twice, once plainly and once with kFirmwareFolderName.
 */
#include "CheckForUpdate.h"

#include "App/SoftwareUpdate.h"
#include "Common/Settings/VerJson.h"

namespace zov
{
bool checkForUpdate()
{
    SoftwareUpdater updater;
    return updater.checkForUpdate (sarvik::GetApplicationVersion());
}

void deleteTempDownloadFolders()
{
    const auto root = GetTempFilesFolder();
    deleteTempDownloadFolders (root);
    deleteTempDownloadFolders (root, kFirmwareFolderName);
}
} // namespace zov
