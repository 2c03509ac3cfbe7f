// Firmware update bridge exports.
#include "CLibFwUpdate.h"
#include "QzMouse.h"

using qzmou::CQzMouse;

namespace
{
// Lazily creates the single updater used by all three firmware exports. The check and the creation
// both happen under firmwareMutex, so two first callers cannot each build one. The returned
// shared_ptr copy keeps the updater alive for the caller after the lock is released.
std::shared_ptr<CLibFwUpdate> UpdaterHolder (CQzMouse& library)
{
    std::lock_guard<std::mutex> lock (library.firmwareMutex);
    if (library.fwUpdate == nullptr)
        library.fwUpdate = std::make_shared<CLibFwUpdate>();
    return library.fwUpdate;
}
} // namespace

extern "C"
{

    QZMOUV1_API int QzMouV1_UpdateFW (const QzChar16* imagePath, FwUpdateProgressCallback progress)
    {
        try
        {
            auto library = CQzMouse::Get();
            // A missing library instance answers 0, the same value as a failed update. The
            // progress callback is forwarded unchanged.
            return library != nullptr ? UpdaterHolder (*library)->UpdateFW (imagePath, progress) : 0;
        }
        catch (...)
        {
            return 0;
        }
    }

    QZMOUV1_API int QzMouV1_IsFWUpdateRunning (void)
    {
        try
        {
            auto library = CQzMouse::Get();
            if (library == nullptr)
                return 0;
            // The pointer is copied under the lock and queried outside it, and no updater is
            // created here. With none created yet, the answer is 0.
            std::shared_ptr<CLibFwUpdate> holder;
            {
                std::lock_guard<std::mutex> lock (library->firmwareMutex);
                holder = library->fwUpdate;
            }
            return holder != nullptr && holder->WorkerRunning() ? 1 : 0;
        }
        catch (...)
        {
            return 0;
        }
    }

    QZMOUV1_API int QzMouV1_GetFWUpdateLibraryVersion (QzChar16* out)
    {
        try
        {
            auto library = CQzMouse::Get();
            // A null out returns 0 before any updater is created.
            if (library == nullptr || out == nullptr)
                return 0;
            return UpdaterHolder (*library)->GetFWUpdateLibraryVersion (out);
        }
        catch (...)
        {
            return 0;
        }
    }

} // extern "C"
