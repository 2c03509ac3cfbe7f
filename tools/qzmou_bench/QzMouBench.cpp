// Software overhead of the device library: every figure is against SimMouse with no reply delay,
// so it is the library's own cost. Prints the median and 99th percentile of single calls.
#include "InterfaceRows.h"
#include "QzMouV1.h"
#include "SimBus.h"
#include "TestHooks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
using qzmou::sim::SimBus;
using qzmou::sim::SimKind;

// The result points into s, so it is valid only while that string lives; the callers keep the
// string alive across the call.
const QzChar16* P (const std::u16string& s)
{
    return reinterpret_cast<const QzChar16*> (s.c_str());
}

// Sorts the samples in place and records microsecond counters. For 200000 samples, the median is
// index 100000 and p99 is index 198000. The min keeps a single sample at index 0, and with no
// samples no counters are set.
void Percentiles (benchmark::State& state, std::vector<double>& samples)
{
    if (samples.empty())
        return;
    std::sort (samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[std::min (samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["max_us"] = samples.back();
}

double Microseconds (Clock::duration d)
{
    return std::chrono::duration<double, std::micro> (d).count();
}

// Puts the library onto a simulated bus with the given kinds plugged in and registers the
// supported devices. The destructor undoes this in reverse order: stop monitoring, unregister,
// then remove the backend.
struct Monitored
{
    explicit Monitored (std::initializer_list<SimKind> kinds)
    {
        bus = SimBus::Create();
        auto b = bus;
        // The factory captures its own copy of the shared pointer, so each backend it creates can
        // reach the bus independently of this object's member.
        qzmou::test::InstallBackend ([b] { return b->CreateBackend(); });
        const char16_t* paths[] = {u"/dev/hidraw1", u"/dev/hidraw2", u"/dev/hidraw3"};
        for (auto k : kinds)
            bus->Plug (k, paths[int (k)]);
        auto rows = qzmou::sim::InterfaceRows();
        QzMouV1_RegisterSupportedDevices (rows.data(), 3, nullptr, nullptr, nullptr);
    }

    ~Monitored()
    {
        QzMouV1_StopMonitoringDeviceChange();
        QzMouV1_UnregisterAllSupportedDevices();
        qzmou::test::InstallBackend (nullptr);
    }

    std::shared_ptr<SimBus> bus;
};

template <typename Call>
void RoundTrip (benchmark::State& state, Call call)
{
    // Only the cable interface is plugged in, and monitoring starts once outside the loop, so only
    // the export call itself is timed.
    Monitored m ({SimKind::Cable});
    QzMouV1_StartMonitoringDeviceChange (nullptr);
    const std::u16string path = u"/dev/hidraw1";
    std::vector<double> samples;
    // Reserving 2^20 slots covers the 200000 fixed iterations, so push_back never reallocates
    // during the run.
    samples.reserve (1 << 20);
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const int ok = call (P (path));
        samples.push_back (Microseconds (Clock::now() - t0));
        // Any return value other than 1 marks the whole benchmark as failed, though every sample
        // is still kept.
        if (ok != 1)
            state.SkipWithError ("export failed");
    }
    Percentiles (state, samples);
}

void BM_SetDPI (benchmark::State& state)
{
    RoundTrip (state, [] (const QzChar16* p) { return QzMouV1_SetDPI (p, nullptr, 2, 1, 4, 8, 16, 32, 64); });
}

void BM_GetLightingInfoEx (benchmark::State& state)
{
    RoundTrip (state,
               [] (const QzChar16* p)
               {
                   // There are fourteen separate byte outputs and four int outputs, each passed
                   // through its own pointer.
                   uint8_t b[14];
                   int f[4];
                   return QzMouV1_GetLightingInfoEx (p, nullptr, b, b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7,
                                                     b + 8, b + 9, b + 10, b + 11, b + 12, b + 13, f, f + 1, f + 2,
                                                     f + 3);
               });
}

// Start lists three interfaces (one reader thread each); stop closes them and joins the readers.
void BM_StartStopMonitoring (benchmark::State& state)
{
    Monitored m ({SimKind::Cable, SimKind::Receiver, SimKind::Bluetooth});
    std::vector<double> stops;
    for (auto _ : state)
    {
        // Start runs untimed in each iteration; only stop is measured.
        QzMouV1_StartMonitoringDeviceChange (nullptr);
        const auto t0 = Clock::now();
        QzMouV1_StopMonitoringDeviceChange();
        stops.push_back (Microseconds (Clock::now() - t0));
        // After every stop, no handle may remain open on the simulated bus.
        if (m.bus->OpenHandleCount() != 0)
            state.SkipWithError ("handles left open");
    }
    Percentiles (state, stops);
}

// Fixed iteration counts make the sample counts, and so the percentile indices, the same on every
// run.
BENCHMARK (BM_SetDPI)->Iterations (200000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GetLightingInfoEx)->Iterations (200000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_StartStopMonitoring)->Iterations (500)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
