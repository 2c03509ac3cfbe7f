// Device-change pumping for the thread that started monitoring, and inaccessible interfaces.
#include "PathText.h"
#include "QzMouV1_posix.h"
#include "QzMouse.h"

using qzmou::CQzMouse;

extern "C"
{

    QZMOUV1_API int QzMouV1_GetDeviceChangeFd (void)
    {
        try
        {
            auto library = CQzMouse::Get();
            // Both a missing library instance and an escaped exception answer -1, so any negative
            // value means there is no descriptor to poll.
            return library != nullptr ? library->MonitorFd() : -1;
        }
        catch (...)
        {
            return -1;
        }
    }

    QZMOUV1_API void QzMouV1_ProcessDeviceChanges (void)
    {
        try
        {
            // Does nothing without a library instance. Exceptions are swallowed because the export
            // has no way to report them.
            if (auto library = CQzMouse::Get())
                library->ProcessDeviceChanges();
        }
        catch (...)
        {
        }
    }

    QZMOUV1_API int QzMouV1_GetInaccessibleDevices (QzChar16* out, int outUnits)
    {
        try
        {
            // The output is emptied first, so every early return, including the no-manager case,
            // leaves an empty string.
            if (out != nullptr && outUnits > 0)
                out[0] = 0;
            auto library = CQzMouse::Get();
            auto manager = library != nullptr ? library->Manager() : nullptr;
            if (manager == nullptr)
                return 0;
            // Only the first path is copied, through CopyBounded limited to outUnits, but the
            // return counts all of them. For example, three inaccessible interfaces give the first
            // path and a return of 3.
            const auto paths = manager->InaccessiblePaths();
            if (!paths.empty() && out != nullptr && outUnits > 0)
                qzmou::CopyBounded (out, size_t (outUnits), paths.front());
            return int (paths.size());
        }
        catch (...)
        {
            return 0;
        }
    }

} // extern "C"
