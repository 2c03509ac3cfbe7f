#include "CLibFwUpdate.h"

#include <string>

#if defined(__linux__)
#include <pthread.h>
#endif

namespace tqHid
{
namespace
{
// The bridge whose update is running; the updater's progress function carries no context.
std::atomic<FwUpdateBridge*> relayTarget { nullptr };

const char* StageText (int stage)
{
    static const char* const texts[] = { "Load FW Image\n",
                                         "STAGE_Decode_FW_Image\n",
                                         "STAGE_Open_Device\n",
                                         "STAGE_Enable_SW_Command_Control\n",
                                         "STAGE_Set_RF_IC_BootLoader\n",
                                         "STAGE_Block_Write_Data\n",
                                         "STAGE_Set_Block_Write\n",
                                         "STAGE_Checksum_Checking\n",
                                         "STAGE_RESET_DEVICE\n",
                                         "STAGE_CLOSE_DEVICE\n" };
    return (stage >= 1 && stage <= 10) ? texts[stage - 1] : "";
}

} // namespace

CLibFwUpdate::~CLibFwUpdate ()
{
    if (! module.Close ())
        DebuggerOutput ("Failed to free library. Should not reach here.\n");
}

FwUpdateBridge::FwUpdateBridge () = default;

FwUpdateBridge::~FwUpdateBridge ()
{
    JoinWorker ();
    FwUpdateBridge* self = this;
    relayTarget.compare_exchange_strong (self, nullptr);
    progressCallback = nullptr;
    std::lock_guard<std::mutex> lock (loadLock);
    holder.reset ();
}

void FwUpdateBridge::SetUpdaterFolder (const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock (loadLock);
    folderOverride = folder;
}

void FwUpdateBridge::JoinWorker ()
{
    std::thread w, r;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        if (holder != nullptr)
            w = std::move (holder->worker);
        r = std::move (retired);
    }
    for (std::thread* t : { &w, &r })
        if (t->joinable ())
        {
            if (t->get_id () == std::this_thread::get_id ())
                t->detach (); // only reachable when a callback destroys the library; nothing else runs then
            else
                t->join ();
        }
}

bool FwUpdateBridge::LoadFwUpdateLibrary ()
{
    std::lock_guard<std::mutex> lock (loadLock);
    if (holder != nullptr)
        return true;
    auto h = std::make_unique<CLibFwUpdate> ();
    const std::filesystem::path folder = folderOverride.empty () ? OwnModuleFolder () : folderOverride;
    if (folder.empty () || ! h->module.Open (folder / UpdaterFileName ()))
        return false; // tried again on the next call
    h->progressRelay = &FwUpdateBridge::fwUpdateProgressRelay;
    holder = std::move (h);
    return true;
}

int FwUpdateBridge::UpdateFW (const QzChar16* imagePath, FwUpdateProgressCallback progress)
{
    if (! LoadFwUpdateLibrary () || busy.load () != 0 || imagePath == nullptr || imagePath[0] == 0)
        return 0;
    progressCallback = progress;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        if (holder == nullptr || ! holder->module.IsOpen ())
            return 0;
        if (holder->update == nullptr)
            holder->update = reinterpret_cast<FWU_UpdateFn> (holder->module.Symbol ("FWU_Update"));
        if (holder->update == nullptr)
            return 0;
    }

    int expected = 0;
    if (! busy.compare_exchange_strong (expected, 1))
        return 0; // another thread started one in between

    std::thread previous;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        size_t n = 0;
        for (; n < 259 && imagePath[n] != 0; ++n)
            holder->imagePath[n] = imagePath[n];
        holder->imagePath[n] = 0;
        previous = std::move (holder->worker);
        if (previous.joinable () && previous.get_id () == std::this_thread::get_id ())
        {
            // Started again from the progress callback: this thread still has to return.
            std::swap (previous, retired);
        }
    }
    // The previous worker has relayed its last stage; it is at most returning. Never joined
    // under the lock, which it may still take.
    if (previous.joinable ())
        previous.join ();

    std::lock_guard<std::mutex> lock (loadLock);
    relayTarget = this;
    try
    {
        holder->worker = std::thread ([this] { fwUpdateThread (); });
    }
    catch (...)
    {
        busy = 0;
        return 0;
    }
    return 1;
}

int FwUpdateBridge::GetFWUpdateLibraryVersion (QzChar16* out)
{
    if (out == nullptr || ! LoadFwUpdateLibrary ())
        return 0;
    FWU_GetDllVersionFn fn = nullptr;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        if (holder->getDllVersion == nullptr)
            holder->getDllVersion = reinterpret_cast<FWU_GetDllVersionFn> (holder->module.Symbol ("FWU_GetDllVersion"));
        fn = holder->getDllVersion;
    }
    return fn != nullptr ? fn (out) : 0;
}

void FwUpdateBridge::fwUpdateThread ()
{
#if defined(__linux__)
    pthread_setname_np (pthread_self (), "FwUpdate");
#endif
    // The holder lives until the bridge is destroyed, which joins this thread first.
    CLibFwUpdate* h = nullptr;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        h = holder.get ();
    }
    const int result = h->update (h->imagePath, h->progressRelay);
    if (result == 0)
    {
        FWU_Get_FW_ErrorCodeFn fn = nullptr;
        {
            std::lock_guard<std::mutex> lock (loadLock);
            if (h->getErrorCode == nullptr)
                h->getErrorCode = reinterpret_cast<FWU_Get_FW_ErrorCodeFn> (h->module.Symbol ("FWU_Get_FW_ErrorCode"));
            fn = h->getErrorCode;
        }
        Relay (kStageUpdateFailed, fn != nullptr ? fn () : 0);
    }
    // An updater that returns without a final stage must not block every later update.
    busy = 0;
}

void FwUpdateBridge::fwUpdateProgressRelay (int stage, int value)
{
    FwUpdateBridge* target = relayTarget.load ();
    if (target != nullptr)
        target->Relay (stage, value);
    else
        DebuggerOutput ((std::string ("CB_FW_UpdateProgress...") + StageText (stage)).c_str ());
}

void FwUpdateBridge::Relay (int stage, int value)
{
    DebuggerOutput ((std::string ("CB_FW_UpdateProgress...") + StageText (stage)).c_str ());
    if (FwUpdateProgressCallback cb = progressCallback.load ())
        cb (stage, value);
    if (stage > 9)
        busy = 0;
}
} // namespace tqHid
