// The firmware bridge against the fake updater module, loaded from a folder by its real name.

#include "CLibFwUpdate.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using FwUpdateBridge = CLibFwUpdate; // the updater holder of the library object

namespace
{
// One progress callback, with the thread it ran on, so tests can check that stages arrive on the
// worker.
struct Call
{
    int stage, value;
    std::thread::id thread;
};

// Guards both call lists, which worker threads append to while the test thread reads them.
std::mutex callsLock;
std::vector<Call> calls;
std::vector<Call> otherCalls;

// Held while a test wants the update to stay running.
std::mutex gateLock;
// Shared by every waiting callback and the test thread. gateClosed blocks BlockingRecord, and
// insideUpdate tells the test that a callback is running.
std::condition_variable gateCv;
bool gateClosed = false;
bool insideUpdate = false;

void Record (int stage, int value)
{
    std::lock_guard<std::mutex> lock (callsLock);
    calls.push_back ({stage, value, std::this_thread::get_id()});
}

void RecordOther (int stage, int value)
{
    std::lock_guard<std::mutex> lock (callsLock);
    otherCalls.push_back ({stage, value, std::this_thread::get_id()});
}

// Records the stage, signals insideUpdate, then parks the worker for as long as the gate is
// closed, so every stage blocks until the test opens it.
void BlockingRecord (int stage, int value)
{
    Record (stage, value);
    std::unique_lock<std::mutex> lock (gateLock);
    insideUpdate = true;
    gateCv.notify_all();
    gateCv.wait (lock, [] { return !gateClosed; });
}

// Stages whose callback waits while they are held, and the stages that were reached.
std::set<int> heldStages;
std::set<int> reachedStages;

// Marks the stage reached before waiting, so WaitReached returns even while that stage stays held.
void HoldingRecord (int stage, int value)
{
    Record (stage, value);
    std::unique_lock<std::mutex> lock (gateLock);
    reachedStages.insert (stage);
    gateCv.notify_all();
    gateCv.wait (lock, [stage] { return heldStages.count (stage) == 0; });
}

// Must run before the update reaches the stage; otherwise the callback passes straight through.
void Hold (int stage)
{
    std::lock_guard<std::mutex> lock (gateLock);
    heldStages.insert (stage);
}

// Notifies after unlocking, so woken callbacks can take gateLock at once.
void Release (int stage)
{
    {
        std::lock_guard<std::mutex> lock (gateLock);
        heldStages.erase (stage);
    }
    gateCv.notify_all();
}

// Bounded at 20 seconds, so a stage that never comes fails the assertion instead of hanging the
// test.
bool WaitReached (int stage)
{
    std::unique_lock<std::mutex> lock (gateLock);
    return gateCv.wait_for (lock, std::chrono::seconds (20), [stage] { return reachedStages.count (stage) != 0; });
}

// Lets every held callback go, also when a test ends early.
struct ReleaseAll
{
    // Clears every hold so parked workers return and the bridge's join in its destructor cannot
    // block.
    ~ReleaseAll()
    {
        {
            std::lock_guard<std::mutex> lock (gateLock);
            heldStages.clear();
            reachedStages.clear();
        }
        gateCv.notify_all();
    }
};

// Reinterprets the string's buffer; the pointer is valid only while s lives.
const QzChar16* Q (const std::u16string& s)
{
    return reinterpret_cast<const QzChar16*> (s.c_str());
}

class FwUpdate : public ::testing::Test
{
protected:
    // A random directory per test keeps images and copied modules apart between tests.
    void SetUp() override
    {
        std::mt19937_64 rng (std::random_device{}());
        dir = fs::temp_directory_path() / ("qz-fwu-" + std::to_string (rng()));
        fs::create_directories (dir);
        std::lock_guard<std::mutex> lock (callsLock);
        calls.clear();
        otherCalls.clear();
    }
    // Uses the error_code overload, so a directory that cannot be removed does not throw from
    // TearDown.
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all (dir, ec);
    }

    std::u16string Image (const std::string& name, const std::string& script)
    {
        // The temporary stream is flushed and closed at the end of this statement, before the path
        // is handed out.
        std::ofstream (dir / name) << script;
        return (dir / name).u16string();
    }

    fs::path dir;
};

fs::path Folder (const char* moduleFile)
{
    return fs::path (moduleFile).parent_path();
}

TEST_F (FwUpdate, StagesArriveInOrderOnTheWorker)
{
    FwUpdateBridge bridge;
    bridge.SetUpdaterFolder (Folder (FAKE_UPDATER_FULL));
    std::string script;
    for (int s = 1; s <= 10; ++s)
        script += "stage " + std::to_string (s) + " " + std::to_string (s * 10) + "\n";
    script += "return 1\n";
    const auto image = Image ("ok.bin", script);
    // A return of 1 only means the worker started; stages arrive through the callback, and
    // JoinWorker must run before calls is read.
    ASSERT_EQ (bridge.UpdateFW (Q (image), &Record), 1);
    bridge.JoinWorker();
    EXPECT_FALSE (bridge.Busy());
    ASSERT_EQ (calls.size(), 10u);
    for (int s = 1; s <= 10; ++s)
    {
        EXPECT_EQ (calls[size_t (s - 1)].stage, s);
        EXPECT_EQ (calls[size_t (s - 1)].value, s * 10);
        EXPECT_NE (calls[size_t (s - 1)].thread, std::this_thread::get_id());
    }
}

TEST_F (FwUpdate, FailureRelaysStageElevenWithTheErrorCodeThenAllowsANewUpdate)
{
    struct Row
    {
        const char* module;
        int expectedCode;
    };
    // The module built without FWU_Get_FW_ErrorCode has no code to read, so stage 11 must then
    // carry 0.
    for (const Row& row : {Row{FAKE_UPDATER_FULL, 17}, Row{FAKE_UPDATER_NOERR, 0}})
    {
        SCOPED_TRACE (row.module);
        calls.clear();
        FwUpdateBridge bridge;
        bridge.SetUpdaterFolder (Folder (row.module));
        const auto bad = Image ("bad.bin", "stage 1 0\nstage 6 40\nerror 17\nreturn 0\n");
        ASSERT_EQ (bridge.UpdateFW (Q (bad), &Record), 1);
        bridge.JoinWorker();
        // The two scripted stages, then a stage 11 carrying the error code, all on the worker
        // thread.
        ASSERT_EQ (calls.size(), 3u);
        EXPECT_EQ (calls[2].stage, 11);
        EXPECT_EQ (calls[2].value, row.expectedCode);
        EXPECT_NE (calls[2].thread, std::this_thread::get_id());
        // After a failure the bridge is no longer busy and starts again.
        EXPECT_EQ (bridge.UpdateFW (Q (bad), &Record), 1);
        bridge.JoinWorker();
    }
}

TEST_F (FwUpdate, SecondUpdateRefusedWhileOneRunsAndAcceptedAfter)
{
    FwUpdateBridge bridge;
    bridge.SetUpdaterFolder (Folder (FAKE_UPDATER_FULL));
    // Success without a closing stage 10 must not leave the bridge busy for ever.
    const auto image = Image ("nostage10.bin", "stage 1 0\nstage 6 50\nreturn 1\n");
    {
        // The gate closes before the start, so the first stage parks the worker and the update
        // stays running.
        std::lock_guard<std::mutex> lock (gateLock);
        gateClosed = true;
        insideUpdate = false;
    }
    ASSERT_EQ (bridge.UpdateFW (Q (image), &BlockingRecord), 1);
    {
        std::unique_lock<std::mutex> lock (gateLock);
        gateCv.wait (lock, [] { return insideUpdate; });
    }
    EXPECT_TRUE (bridge.Busy());
    // A second start while one runs returns 0 without touching the running one.
    EXPECT_EQ (bridge.UpdateFW (Q (image), &Record), 0);
    {
        std::lock_guard<std::mutex> lock (gateLock);
        gateClosed = false;
    }
    gateCv.notify_all();
    bridge.JoinWorker();
    EXPECT_FALSE (bridge.Busy());
    EXPECT_EQ (bridge.UpdateFW (Q (image), &Record), 1);
    bridge.JoinWorker();
}

TEST_F (FwUpdate, EmptyPathIsRefusedAndKeepsTheStoredCallback)
{
    FwUpdateBridge bridge;
    bridge.SetUpdaterFolder (Folder (FAKE_UPDATER_FULL));
    const auto image = Image ("one.bin", "stage 10 0\nreturn 1\n");
    ASSERT_EQ (bridge.UpdateFW (Q (image), &Record), 1);
    bridge.JoinWorker();
    // Both an empty and a null path return 0 and must leave the callback from the earlier update
    // in place.
    EXPECT_EQ (bridge.UpdateFW (Q (u""), &RecordOther), 0);
    EXPECT_EQ (bridge.UpdateFW (nullptr, &RecordOther), 0);
    // The next relay still reaches the first callback.
    FwUpdateBridge::fwUpdateProgressRelay (3, 0);
    // One entry from the update's stage 10 and one from the direct relay call.
    EXPECT_EQ (calls.size(), 2u);
    EXPECT_TRUE (otherCalls.empty());
}

TEST_F (FwUpdate, MissingUpdaterGivesZeroAndIsLoadedOnALaterCall)
{
    FwUpdateBridge bridge;
    bridge.SetUpdaterFolder (dir);
    const auto image = Image ("img.bin", "stage 10 0\nreturn 1\n");
    QzChar16 version[64] = {};
    EXPECT_EQ (bridge.UpdateFW (Q (image), &Record), 0);
    EXPECT_EQ (bridge.GetFWUpdateLibraryVersion (version), 0);

    // The module only appears after the earlier failed calls, so each call looks for it again
    // rather than remembering the failure.
    fs::copy_file (FAKE_UPDATER_FULL, dir / fs::path (FAKE_UPDATER_FULL).filename());
    // A null buffer gives 0 even though the module now loads.
    EXPECT_EQ (bridge.GetFWUpdateLibraryVersion (nullptr), 0);
    EXPECT_EQ (bridge.GetFWUpdateLibraryVersion (version), 7);
    EXPECT_EQ (std::u16string (reinterpret_cast<const char16_t*> (version)), u"9.8.7");
    EXPECT_EQ (bridge.UpdateFW (Q (image), &Record), 1);
    bridge.JoinWorker();
    EXPECT_EQ (calls.size(), 1u);
}

TEST_F (FwUpdate, AWorkerStillReturningDoesNotEndTheNextUpdatesBusyState)
{
    FwUpdateBridge bridge;
    ReleaseAll releaseAll; // declared after the bridge: held workers go before it joins them
    bridge.SetUpdaterFolder (Folder (FAKE_UPDATER_FULL));
    // The first updater reports its last stage, is still busy for a while, then fails (stage 11).
    const auto first = Image ("first.bin", "stage 10 0\nstage 2 0\nerror 5\nreturn 0\n");
    const auto second = Image ("second.bin", "stage 3 0\nreturn 1\n");
    Hold (2);
    Hold (3);
    ASSERT_EQ (bridge.UpdateFW (Q (first), &HoldingRecord), 1);
    ASSERT_TRUE (WaitReached (2));
    EXPECT_FALSE (bridge.Busy()) << "after the last stage a new update may start";
    EXPECT_TRUE (bridge.WorkerRunning()) << "the updater has not returned: its image may still be read";

    // The next update is accepted at once and waits for the first worker to return.
    int secondResult = -1;
    // Runs on its own thread because the start waits for the first worker to return. The loop then
    // waits up to about 20 seconds for Busy, so stage 2 is released only after the second update
    // is accepted.
    std::thread starter ([&] { secondResult = bridge.UpdateFW (Q (second), &HoldingRecord); });
    for (int i = 0; i < 20000 && !bridge.Busy(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    Release (2);
    starter.join();
    ASSERT_EQ (secondResult, 1);
    ASSERT_TRUE (WaitReached (3));

    // The first worker's stage 11 arrives after the second update began; Busy must still belong to
    // the second one.
    ASSERT_TRUE (bridge.Busy()) << "the first worker's end cleared the running update's busy state";
    EXPECT_EQ (bridge.UpdateFW (Q (second), &Record), 0);
    Release (3);
    bridge.JoinWorker();
    EXPECT_FALSE (bridge.Busy());
    EXPECT_FALSE (bridge.WorkerRunning());
}
} // namespace
