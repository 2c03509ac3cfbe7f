/*
 * The update check only logs a warning, and the folder cleanup does nothing.
 */
#include "CheckForUpdate.h"

#include "Common/logging/Logging.h"

namespace zov
{
void checkForUpdate()
{
    QZ_LOG_WARNING ("Software update is not available in this build.");
}
} // namespace zov

namespace zov
{
void deleteTempDownloadFolders() {}
} // namespace zov
