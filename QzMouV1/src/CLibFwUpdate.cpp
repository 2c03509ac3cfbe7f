#include "CLibFwUpdate.h"
#include "PathText.h"
#include "ThreadName.h"

#include <string>

namespace
{
// The bridge whose update is running; the updater's progress function carries no context.
std::atomic<CLibFwUpdate*> relayTarget{nullptr};

// The update run of the worker thread this is (0 on other threads): a worker that is still
// returning after its last stage must not end the busy state of the update started after it.
thread_local int workerRun = 0;
std::atomic<int> runCounter{0};

int NextRun()
{
    int run = ++runCounter;
    while (run <= 0)
        run = ++runCounter; // stays positive: 0 means "not busy"
    return run;
}

// An entry of the updater, looked up on first use and kept; the caller holds loadLock.
template <typename Fn>
Fn Entry (const tqHid::UpdaterModule& module, Fn& kept, const char* name)
{
    if (kept == nullptr)
        kept = reinterpret_cast<Fn> (module.Symbol (name));
    return kept;
}

const char* StageText (int stage)
{
    static const char* const texts[] = {"Load FW Image\n",
                                        "STAGE_Decode_FW_Image\n",
                                        "STAGE_Open_Device\n",
                                        "STAGE_Enable_SW_Command_Control\n",
                                        "STAGE_Set_RF_IC_BootLoader\n",
                                        "STAGE_Block_Write_Data\n",
                                        "STAGE_Set_Block_Write\n",
                                        "STAGE_Checksum_Checking\n",
                                        "STAGE_RESET_DEVICE\n",
                                        "STAGE_CLOSE_DEVICE\n"};
    return (stage >= 1 && stage <= 10) ? texts[stage - 1] : "";
}

} // namespace

tqHid::FwUpdaterModule::~FwUpdaterModule()
{
    if (!module.Close())
        tqHid::DebuggerOutput ("Failed to free library. Should not reach here.\n");
}

CLibFwUpdate::CLibFwUpdate() = default;

CLibFwUpdate::~CLibFwUpdate()
{
    JoinWorker();
    CLibFwUpdate* self = this;
    relayTarget.compare_exchange_strong (self, nullptr);
    progressCallback = nullptr;
    std::lock_guard<std::mutex> lock (loadLock);
    holder.reset();
}

void CLibFwUpdate::SetUpdaterFolder (const std::filesystem::path& folder)
{
    std::lock_guard<std::mutex> lock (loadLock);
    folderOverride = folder;
}

void CLibFwUpdate::JoinWorker()
{
    std::thread w, r;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        if (holder != nullptr)
            w = std::move (holder->worker);
        r = std::move (retired);
    }
    for (std::thread* t : {&w, &r})
        if (t->joinable())
        {
            if (t->get_id() == std::this_thread::get_id())
                t->detach(); // only reachable when a callback destroys the library; nothing else runs then
            else
                t->join();
        }
}

bool CLibFwUpdate::LoadFwUpdateLibrary()
{
    std::lock_guard<std::mutex> lock (loadLock);
    if (holder != nullptr)
        return true;
    auto h = std::make_unique<tqHid::FwUpdaterModule>();
    const std::filesystem::path folder = folderOverride.empty() ? tqHid::OwnModuleFolder() : folderOverride;
    if (folder.empty() || !h->module.Open (folder / tqHid::UpdaterFileName()))
        return false; // tried again on the next call
    h->progressRelay = &CLibFwUpdate::fwUpdateProgressRelay;
    holder = std::move (h);
    return true;
}

int CLibFwUpdate::UpdateFW (const QzChar16* imagePath, FwUpdateProgressCallback progress)
{
    if (!LoadFwUpdateLibrary() || busy.load() != 0 || imagePath == nullptr || imagePath[0] == 0)
        return 0;
    progressCallback = progress;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        if (holder == nullptr || !holder->module.IsOpen())
            return 0;
        if (Entry (holder->module, holder->update, "FWU_Update") == nullptr)
            return 0;
    }

    int expected = 0;
    const int run = NextRun();
    if (!busy.compare_exchange_strong (expected, run))
        return 0; // another thread started one in between

    std::thread previous;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        qzmou::CopyBounded (holder->imagePath, 260, qzmou::ViewOf (imagePath, 259));
        previous = std::move (holder->worker);
        if (previous.joinable() && previous.get_id() == std::this_thread::get_id())
        {
            // Started again from the progress callback: this thread still has to return.
            std::swap (previous, retired);
        }
    }
    // The previous worker has relayed its last stage; it is at most returning. Never joined
    // under the lock, which it may still take.
    if (previous.joinable())
        previous.join();

    std::lock_guard<std::mutex> lock (loadLock);
    relayTarget = this;
    ++runningWorkers;
    try
    {
        holder->worker = std::thread (
            [this, run]
            {
                workerRun = run;
                fwUpdateThread();
                --runningWorkers;
            });
    }
    catch (...)
    {
        --runningWorkers;
        busy = 0;
        return 0;
    }
    return 1;
}

int CLibFwUpdate::GetFWUpdateLibraryVersion (QzChar16* out)
{
    if (out == nullptr || !LoadFwUpdateLibrary())
        return 0;
    tqHid::FWU_GetDllVersionFn fn = nullptr;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        fn = Entry (holder->module, holder->getDllVersion, "FWU_GetDllVersion");
    }
    return fn != nullptr ? fn (out) : 0;
}

void CLibFwUpdate::fwUpdateThread()
{
    qzmou::SetCurrentThreadName ("FwUpdate");
    // The holder lives until the bridge is destroyed, which joins this thread first.
    tqHid::FwUpdaterModule* h = nullptr;
    {
        std::lock_guard<std::mutex> lock (loadLock);
        h = holder.get();
    }
    const int result = h->update (h->imagePath, h->progressRelay);
    if (result == 0)
    {
        tqHid::FWU_Get_FW_ErrorCodeFn fn = nullptr;
        {
            std::lock_guard<std::mutex> lock (loadLock);
            fn = Entry (h->module, h->getErrorCode, "FWU_Get_FW_ErrorCode");
        }
        Relay (tqHid::kStageUpdateFailed, fn != nullptr ? fn() : 0);
    }
    // An updater that returns without a final stage must not block every later update.
    EndBusy();
}

void CLibFwUpdate::EndBusy()
{
    // On the worker only its own run ends; elsewhere (an updater calling back from a thread of
    // its own) whichever run is current.
    int expected = workerRun != 0 ? workerRun : busy.load();
    busy.compare_exchange_strong (expected, 0);
}

void CLibFwUpdate::fwUpdateProgressRelay (int stage, int value)
{
    CLibFwUpdate* target = relayTarget.load();
    if (target != nullptr)
        target->Relay (stage, value);
    else
        tqHid::DebuggerOutput ((std::string ("CB_FW_UpdateProgress...") + StageText (stage)).c_str());
}

void CLibFwUpdate::Relay (int stage, int value)
{
    tqHid::DebuggerOutput ((std::string ("CB_FW_UpdateProgress...") + StageText (stage)).c_str());
    if (FwUpdateProgressCallback cb = progressCallback.load())
        cb (stage, value);
    if (stage > 9)
        EndBusy();
}
