// Shared set-up of the device tests: a simulated bus installed as the library's backend, short
// waits, the programs' registration table and a recorder of every callback.
#pragma once

#include "PathText.h"
#include "QzMouV1.h"
#include "SimBus.h"
#include "TestHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qzmou::testing
{
using sim::Bytes;
using sim::SimBus;
using sim::SimKind;
using sim::SimMouse;

inline const QzChar16* P (const std::u16string& s)
{
    return reinterpret_cast<const QzChar16*> (s.c_str());
}

inline std::u16string ToU16 (const QzChar16* s)
{
    return std::u16string (ViewOf (s));
}

struct Call
{
    enum Kind
    {
        Arrival,
        Removal,
        Notification
    } kind;
    tagQzMouseInfoStruct record;
    std::thread::id thread;
};

// Callbacks are plain function pointers, so the recorder is global.
class Recorder
{
public:
    static Recorder& Get()
    {
        static Recorder r;
        return r;
    }

    void Add (Call::Kind kind, const tagQzMouseInfoStruct* record)
    {
        decltype (hook) h;
        {
            std::lock_guard<std::mutex> lock (mutex);
            h = hook;
        }
        if (h)
            h (kind, *record); // before the call counts, so that waiters see its effects
        std::lock_guard<std::mutex> lock (mutex);
        calls.push_back ({kind, *record, std::this_thread::get_id()});
        changed.notify_all();
    }

    void SetHook (std::function<void (Call::Kind, const tagQzMouseInfoStruct&)> h)
    {
        std::lock_guard<std::mutex> lock (mutex);
        hook = std::move (h);
    }

    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return calls;
    }

    // Waits until at least n calls arrived (a generous bound: it only fails a broken test).
    bool WaitFor (size_t n)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::seconds (10), [&] { return calls.size() >= n; });
    }

    void Reset()
    {
        std::lock_guard<std::mutex> lock (mutex);
        calls.clear();
        hook = nullptr;
    }

private:
    // Runs inside every callback, on the callback's thread.
    std::function<void (Call::Kind, const tagQzMouseInfoStruct&)> hook;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> calls;
};

inline void OnArrival (tagQzMouseInfoStruct* const r)
{
    Recorder::Get().Add (Call::Arrival, r);
}
inline void OnRemoval (tagQzMouseInfoStruct* const r)
{
    Recorder::Get().Add (Call::Removal, r);
}
inline void OnNotification (tagQzMouseInfoStruct* const r)
{
    Recorder::Get().Add (Call::Notification, r);
}

// The programs' table: the three interfaces and two all-zero rows of type 3.
inline std::vector<tagQzMouseInfoStruct> ProgramRows()
{
    std::vector<tagQzMouseInfoStruct> rows (5);
    for (auto& r : rows)
        std::memset (&r, 0, sizeof (r)), r.connectionType = ConnectionNone;
    const uint16_t pids[3] = {0x0A01, 0x0A02, 0x0A03};
    const uint16_t pages[3] = {0xFF00, 0xFF00, 0xFF05};
    for (int i = 0; i < 3; ++i)
    {
        rows[i].vendorId = 0x2E8B;
        rows[i].productId = pids[i];
        rows[i].usage = 1;
        rows[i].usagePage = pages[i];
        rows[i].connectionType = i;
    }
    return rows;
}

// Registers the programs' table with the recorder's callbacks; the export's result.
inline int RegisterProgramRows()
{
    auto rows = ProgramRows();
    return QzMouV1_RegisterSupportedDevices (rows.data(), int (rows.size()), OnArrival, OnRemoval, OnNotification);
}

// Stops monitoring, drops every registration and forgets what was recorded.
inline void UnregisterAndReset()
{
    QzMouV1_StopMonitoringDeviceChange();
    QzMouV1_UnregisterAllSupportedDevices();
    Recorder::Get().Reset();
}

inline std::u16string PathFor (SimKind kind)
{
    return qzmou::sim::DefaultPathFor (kind);
}

class DeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::RecreateLibraryObject();
        bus = SimBus::Create();
        auto b = bus;
        test::InstallBackend ([b] { return b->CreateBackend(); });
        test::SetReplyTimeout (50);
        test::SetReaderSlice (20);
        test::SetCloseWait (5000);
        Recorder::Get().Reset();
        ASSERT_EQ (1, RegisterProgramRows());
    }

    void TearDown() override
    {
        UnregisterAndReset();
        test::InstallBackend (nullptr);
        test::SetReplyTimeout (1000);
        test::SetReaderSlice (-1);
        test::SetCloseWait (1000);
    }

    std::shared_ptr<SimMouse> Plug (SimKind kind) { return bus->Plug (kind, PathFor (kind)); }

    // A mouse of this kind, listed and open.
    std::shared_ptr<SimMouse> Started (SimKind kind)
    {
        auto mouse = Plug (kind);
        EXPECT_EQ (1, QzMouV1_StartMonitoringDeviceChange (nullptr));
        mouse->ClearWritten();
        return mouse;
    }

    std::shared_ptr<SimBus> bus;
};
} // namespace qzmou::testing
