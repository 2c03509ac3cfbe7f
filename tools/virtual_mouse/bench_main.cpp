// sarvik-virtual-mouse-bench: how long writing and reading back a 98-event macro takes on the
// virtual mouse, against the floor set by its reply latency: the mouse sends at most one input
// report per latency period, so every reply costs one period.
//
//   sarvik-virtual-mouse-bench [--latency MS] [--iterations N]

#include "InterfaceRows.h"
#include "PathText.h"
#include "QzMouV1.h"
#include "QzMouV1_posix.h"
#include "VirtualMouseServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{
// Turns a steady-clock duration into fractional milliseconds, so sub-millisecond timings survive
// in the printed results.
double Ms (Clock::duration d)
{
    return std::chrono::duration<double, std::milli> (d).count();
}

// Takes the samples by value, sorts that copy and picks the rounded nearest rank: with 30 samples,
// p 0.5 gives index 29 × 0.5 + 0.5 = 15 and p 0.9 gives index 26.6, truncated to 26. The std::min
// keeps p 1.0 on the last sample.
double Percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    return v[std::min (v.size() - 1, size_t (p * double (v.size() - 1) + 0.5))];
}
} // namespace

int main (int argc, char** argv)
{
    double latencyMs = 1.0;
    int iterations = 30;
    // Options come as flag and value pairs: a flag left without a value at the end, or an unknown
    // flag, is skipped. A non-numeric latency reads as 0, and the iteration count never drops
    // below 1.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp (argv[i], "--latency") == 0)
            latencyMs = std::atof (argv[i + 1]);
        else if (std::strcmp (argv[i], "--iterations") == 0)
            iterations = std::max (1, std::atoi (argv[i + 1]));
    }

    // mkdtemp overwrites the Xs in place, so the same pattern later names the folder that
    // remove_all deletes. Start then creates the sockets folder inside it.
    char pattern[] = "/tmp/qz-vm-bench-XXXXXX";
    if (mkdtemp (pattern) == nullptr)
        return 1;
    const std::string folder = std::string (pattern) + "/sockets";
    qzvm::ServerOptions options;
    options.folder = folder;
    options.kinds = {qzmou::sim::SimKind::Cable, qzmou::sim::SimKind::Bluetooth};
    // Milliseconds become whole microseconds: 1.0 gives 1000, and anything below 0.001 truncates
    // to 0.
    options.latency = std::chrono::microseconds (long (latencyMs * 1000));
    qzvm::VirtualMouseServer server;
    std::string error;
    if (!server.Start (options, error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }
    setenv ("QZ_VIRTUAL_MOUSE_DIR", folder.c_str(), 1);

    auto rows = qzmou::sim::InterfaceRows();
    QzMouV1_RegisterSupportedDevices (rows.data(), 3, nullptr, nullptr, nullptr);
    if (QzMouV1_StartMonitoringDeviceChange (nullptr) != 1)
        return 1;

    // The 98 events differ only in their key byte, which cycles through 26 values starting at 4.
    std::vector<tagQzMouseMacroKeyData> events (98);
    for (size_t i = 0; i < events.size(); ++i)
        events[i] = {1, {0, uint8_t (4 + i % 26), 0, 20, 0}};

    std::printf ("98-event macro on the virtual mouse, reply latency %.3f ms, %d iterations\n", latencyMs, iterations);
    int failures = 0;
    for (auto kind : options.kinds)
    {
        const std::string path8 = server.SocketPath (kind);
        const std::u16string path = qzmou::Utf8ToUtf16 (path8);
        const auto* p = reinterpret_cast<const QzChar16*> (path.c_str());
        const bool bt = kind == qzmou::sim::SimKind::Bluetooth;
        // Input reports the mouse sends: one acknowledgement per written report (header and
        // continuations); to read, the header reply and the continuations that carry data.
        const int writeReports = bt ? 1 + 49 : 1 + 10;
        const int readReports = bt ? 1 + 49 : 1 + 9;
        std::vector<double> write, read, both;
        for (int n = 0; n < iterations; ++n)
        {
            int err = 0;
            const auto t0 = Clock::now();
            failures += QzMouV1_SetMacroKeyData (p, &err, 5, events.data(), 98) != 1;
            const auto t1 = Clock::now();
            // The buffer holds two more entries than were written. count goes in as its capacity
            // and must come back as 98, or the round counts as failed.
            std::vector<tagQzMouseMacroKeyData> back (100);
            uint16_t count = 100;
            failures += QzMouV1_GetMacroKeyData (p, &err, 5, back.data(), &count) != 1 || count != 98;
            const auto t2 = Clock::now();
            write.push_back (Ms (t1 - t0));
            read.push_back (Ms (t2 - t1));
            both.push_back (Ms (t2 - t0));
        }
        // The floor is the reply count times the latency: cable is 11 + 10 = 21 replies, which at
        // 1 ms is 21 ms; Bluetooth is 50 + 50 = 100 replies, or 100 ms.
        const int replies = writeReports + readReports;
        const double floor = replies * latencyMs;
        const double median = Percentile (both, 0.5);
        const char* name = bt ? "bluetooth" : "cable";
        std::printf ("%-9s write: %2d replies, median %8.3f ms | read: %2d replies, median %8.3f ms\n", name,
                     writeReports, Percentile (write, 0.5), readReports, Percentile (read, 0.5));
        std::printf ("%-9s write + read: median %8.3f ms, p90 %8.3f ms | floor %d replies x %.3f ms = %.3f ms\n", name,
                     median, Percentile (both, 0.9), replies, latencyMs, floor);
        // Without a latency the floor is 0, and the ratio and per-reply excess would divide by it.
        // The bound flags a median more than 10 % above the floor.
        if (floor > 0)
            std::printf ("%-9s RATIO median/floor = %.3f (bound 1.100: %s), %.3f ms per reply above the floor\n", name,
                         median / floor, median <= floor * 1.1 ? "within" : "OVER", (median - floor) / replies);
        else
            std::printf ("%-9s no floor without a reply latency\n", name);
    }
    // The client side is shut down before the server, which removes the sockets and ends the
    // connections.
    QzMouV1_StopMonitoringDeviceChange();
    QzMouV1_UnregisterAllSupportedDevices();
    server.Stop();
    std::error_code ec;
    std::filesystem::remove_all (pattern, ec);
    if (failures != 0)
        std::printf ("%d transfers failed\n", failures);
    // The exit status is 1 when any write or read failed, even though the timings were still
    // printed.
    return failures == 0 ? 0 : 1;
}
