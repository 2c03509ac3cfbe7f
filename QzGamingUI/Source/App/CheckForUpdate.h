#pragma once

namespace zov
{
// The software update of "--do-ota", on the message thread: fetch the manifest named in ver.json
// and, when it offers a newer version, download, verify and start its installer. True only when
// the installer runs: the program quits then, and only then (otherwise it goes on as it was).
bool checkForUpdate();

// Removes the calling user's temporary update folders left by earlier runs (at every start).
void deleteTempDownloadFolders();
} // namespace zov
