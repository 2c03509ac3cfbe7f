#pragma once

namespace zov
{
// Stand-in of the software update until it lands: logs that no update is available here.
// Runs on the message thread and returns when the update has ended or was abandoned.
void checkForUpdate();
} // namespace zov

namespace zov
{
// Stand-in: removes the calling user's old temporary update folders (none are made here).
void deleteTempDownloadFolders();
} // namespace zov
