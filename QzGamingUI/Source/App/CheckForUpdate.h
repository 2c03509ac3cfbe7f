#pragma once

namespace zov
{
// The software update of "--do-ota", on the message thread: fetch the manifest named in ver.json
// and, when it offers a newer version, download, verify and start its installer. True only when
// the installer runs.
bool checkForUpdate();

// Removes the calling user's temporary update and firmware folders left by earlier runs (at every
// start): a run that ended mid-flash leaves its image behind.
void deleteTempDownloadFolders();
} // namespace zov
