#pragma once

// The firmware update bridge: loads the outside updater from the library's folder, runs one
// update at a time on a worker thread and relays its progress to the caller's callback.

#include "QzMouV1.h"
#include "UpdaterModule.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace tqHid
{
using FWU_UpdateFn = int (*) (const QzChar16* imagePath, void (*progress) (int stage, int value));
using FWU_Get_FW_ErrorCodeFn = int (*)();
using FWU_GetDllVersionFn = int (*) (QzChar16* out);

constexpr int kStageCloseDevice = 10;
constexpr int kStageUpdateFailed = 11;

// The loaded updater's entries and the worker of the last update.
class FwUpdaterModule
{
public:
    ~FwUpdaterModule();

    QzChar16 imagePath[260] = {};
    void (*progressRelay) (int, int) = nullptr;
    FWU_UpdateFn update = nullptr;
    UpdaterModule module;
    std::thread worker;
    FWU_Get_FW_ErrorCodeFn getErrorCode = nullptr;
    FWU_GetDllVersionFn getDllVersion = nullptr;
};

} // namespace tqHid

// The updater holder of the library object: loads the updater on first need, runs one update at
// a time and relays its progress.
class CLibFwUpdate
{
public:
    CLibFwUpdate();
    virtual ~CLibFwUpdate();
    CLibFwUpdate (const CLibFwUpdate&) = delete;
    CLibFwUpdate& operator= (const CLibFwUpdate&) = delete;

    int UpdateFW (const QzChar16* imagePath, FwUpdateProgressCallback progress);
    int GetFWUpdateLibraryVersion (QzChar16* out);

    // True when the updater is loaded (or could be loaded now).
    bool LoadFwUpdateLibrary();
    bool Busy() const { return busy.load() != 0; }
    // True while a worker has not yet returned from the updater (the busy state may already have
    // ended with the last stage).
    bool WorkerRunning() const { return runningWorkers.load() > 0; }

    // Tests: look for the updater in another folder; wait for the last worker to end.
    void SetUpdaterFolder (const std::filesystem::path& folder);
    void JoinWorker();

    // The updater calls this with stages 1 to 10; stage 11 comes from the worker.
    static void fwUpdateProgressRelay (int stage, int value);

private:
    void fwUpdateThread();
    void Relay (int stage, int value);
    void EndBusy();

    std::mutex loadLock; // holder creation and the worker handle
    std::unique_ptr<tqHid::FwUpdaterModule> holder;
    std::filesystem::path folderOverride;
    std::atomic<FwUpdateProgressCallback> progressCallback{nullptr};
    std::atomic<int> busy{0}; // the run id of the update in progress, 0 when none
    std::atomic<int> runningWorkers{0};
    std::thread retired; // a worker that started the next update from its own callback
};
