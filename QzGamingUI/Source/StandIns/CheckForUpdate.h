#pragma once

namespace zov
{
// Stand-in of the software update until it lands: logs that no update is available here.
// Runs on the message thread and returns when the update has ended or was abandoned.
void checkForUpdate();
} // namespace zov
