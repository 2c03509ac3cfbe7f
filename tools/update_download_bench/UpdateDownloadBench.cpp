// update_download_bench (under xvfb-run): serves a generated 64 MB package on the loopback
// server and fetches it, in one run, with plain libcurl, through the settings program's download
// window in this process (its thread, the bounded downloader, the progress messages), and by the
// settings program itself started with "--do-ota" from a copy of the program folder, whose
// ver.json points at the server; each into the same kind of folder. Prints the throughputs and
// their ratio to libcurl's (the program's should be at least 0.80), the resident memory growth
// during each program transfer (at most 8 MB), and the SHA-256 time of the package apart.
#include "MessagePump.h"
#include "ProgramSession.h"
#include "TestHttpServer.h"
#include "XServer.h"
#include <App/InstallPackageDownloadProgressWindow.h>
#include <App/PackageStager.h>
#include <Common/X11/WindowManagerAtoms.h>
#include <Controls/Boxes.h>

#include <juce_events/juce_events.h>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <unistd.h>

namespace
{
constexpr std::int64_t kPackageBytes = 64ll * 1024 * 1024;

long ResidentKb (const std::string& process = "self")
{
    std::ifstream status ("/proc/" + process + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:")
        {
            long kb = 0;
            status >> kb;
            return kb;
        }
    return 0;
}

double Seconds (juce::int64 start)
{
    return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
}

size_t WriteToFile (char* data, size_t size, size_t count, void* file)
{
    return std::fwrite (data, size, count, static_cast<FILE*> (file)) * size;
}

double PlainCurl (const std::string& url, const juce::File& target)
{
    FILE* out = std::fopen (target.getFullPathName().toRawUTF8(), "wb");
    CURL* easy = curl_easy_init();
    curl_easy_setopt (easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, out);
    const auto start = juce::Time::getHighResolutionTicks();
    const auto code = curl_easy_perform (easy);
    const double seconds = Seconds (start);
    curl_easy_cleanup (easy);
    std::fclose (out);
    return code == CURLE_OK && target.getSize() == kPackageBytes ? seconds : -1.0;
}

struct Transfer
{
    double seconds = -1.0; // negative: it failed
    long growthKb = 0;
};

// One "--do-ota" run of the settings program: from its request of the package until the whole
// package is in its download folder, with the peak of its resident memory over that time.
Transfer DoOta (qztest::ProgramSession& session, const qztest::TestHttpServer& server)
{
    Transfer t;
    const auto package =
        std::filesystem::path (session.RuntimeDir()) / "sarvik/{B846A75F-1044-489A-9B3F-EB4AFBFF4BE1}/sarvikpk.zip";
    const int requestsBefore = server.RequestCount ("/sw/pkg.zip");
    auto* program = session.StartProgram ("WvGamingUI", {"--do-ota"});
    if (program == nullptr)
        return t;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    auto waiting = [&] { return std::chrono::steady_clock::now() < deadline && program->IsRunning(); };
    while (server.RequestCount ("/sw/pkg.zip") == requestsBefore && waiting())
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    const auto start = juce::Time::getHighResolutionTicks();
    const auto pid = std::to_string (program->Pid());
    const long before = ResidentKb (pid);
    long peak = before;
    std::error_code ec;
    while (waiting())
    {
        peak = std::max (peak, ResidentKb (pid));
        const auto size = std::filesystem::file_size (package, ec);
        if (!ec && size == std::uintmax_t (kPackageBytes))
        {
            t.seconds = Seconds (start);
            t.growthKb = peak - before;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // What follows (digest, unpacking) is not part of the transfer.
    program->Stop (10000);
    return t;
}
} // namespace

int main()
{
    // A bare Xvfb lacks the window manager's atoms that the toolkit's windows use.
    if (zov::x11::OpenDisplayWithWindowManagerAtoms() == nullptr)
    {
        std::fprintf (stderr, "No X display: run under xvfb-run.\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = juce::File::createTempFile ("update_bench");
    root.getChildFile ("sw").createDirectory();
    const auto served = root.getChildFile ("sw/pkg.zip");
    {
        juce::FileOutputStream out (served);
        juce::Random random (42);
        juce::HeapBlock<char> block (1 << 20);
        for (std::int64_t written = 0; written < kPackageBytes; written += 1 << 20)
        {
            random.fillBitsRandomly (block.getData(), 1 << 20);
            out.write (block, 1 << 20);
        }
    }
    qztest::TestHttpServer server (root.getFullPathName().toStdString());
    const auto url = server.Url ("/sw/pkg.zip");

    const auto curlFolder = root.getChildFile ("curl");
    curlFolder.createDirectory();
    // Warm the page cache of the served file, then measure each way twice and keep the best.
    PlainCurl (url, curlFolder.getChildFile ("warm.zip"));
    double curlSeconds = 1e9, programSeconds = 1e9;
    long growthKb = 0;
    for (int round = 0; round < 2; ++round)
    {
        const double c = PlainCurl (url, curlFolder.getChildFile ("sarvikpk.zip"));
        if (c < 0)
        {
            std::fprintf (stderr, "plain libcurl download failed\n");
            return 1;
        }
        curlSeconds = std::min (curlSeconds, c);

        const auto folder = root.getChildFile ("program" + juce::String (round));
        folder.createDirectory();
        const auto target = folder.getChildFile ("sarvikpk.zip");
        // The window is shown and drawn first: its pictures and font are not the transfer's.
        auto window =
            std::make_unique<zov::InstallPackageDownloadProgressWindow> (juce::URL (juce::String (url)), target);
        auto* download = window.get();
        std::optional<int> answer;
        juce::int64 answeredAt = 0; // the loop's own pace is not the transfer's
        zov::Boxes::Open (std::move (window), nullptr,
                          [&answer, &answeredAt] (int result)
                          {
                              answeredAt = juce::Time::getHighResolutionTicks();
                              answer = result;
                          });
        const std::string display = std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "";
        const bool drawn = qztest::DispatchMessagesUntil (
            [&]
            {
                auto* peer = download->getTopLevelComponent()->getPeer();
                return peer != nullptr &&
                       qztest::WaitForPainted (display,
                                               (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), 0);
            },
            10000);
        if (!drawn)
        {
            std::fprintf (stderr, "the download window never painted\n");
            return 1;
        }
        const long before = ResidentKb();
        std::atomic<long> peak{before};
        std::atomic<bool> sampling{true};
        std::thread sampler (
            [&]
            {
                while (sampling)
                {
                    peak = std::max (peak.load(), ResidentKb());
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
            });
        const auto start = juce::Time::getHighResolutionTicks();
        download->Start();
        // The loop as the program runs it, asleep between messages (a loop that polls differs from
        // the program's in what the transfer's messages cost). The figure ends when the window answered.
        while (!answer.has_value())
            qztest::DispatchMessagesAsleepUntil ([&answer] { return answer.has_value(); }, 60000);
        const double p = juce::Time::highResolutionTicksToSeconds (answeredAt - start);
        sampling = false;
        sampler.join();
        if (*answer != 1 || target.getSize() != kPackageBytes)
        {
            std::fprintf (stderr, "program download failed\n");
            return 1;
        }
        programSeconds = std::min (programSeconds, p);
        growthKb = std::max (growthKb, peak.load() - before);
    }

    const auto digestStart = juce::Time::getHighResolutionTicks();
    const auto digest = zov::FileSha256 (served);
    const double digestSeconds = Seconds (digestStart);

    // The settings program as a process of its own, from a copy of the folder it was built into.
    char self[4096] = {};
    const auto selfLength = readlink ("/proc/self/exe", self, sizeof (self) - 1);
    const auto programFolder = std::filesystem::path (std::string (self, size_t (std::max<ssize_t> (0, selfLength))));
    setenv ("QZ_PROGRAM_DIR", programFolder.parent_path().c_str(), 1);
    qztest::ProgramSession session;
    qztest::HttpRule manifest;
    manifest.hasBody = true;
    manifest.body = "{\"Version\":\"1.5.84\",\"BaseURL\":\"" + server.Url ("/sw") +
                    "\",\"File\":\"pkg.zip\",\"SHA256\":\"" + digest.toStdString() + "\"}";
    server.SetRule ("/sw/update.json", manifest);
    Transfer process;
    if (session.IsReady())
    {
        std::ofstream (session.ProgramFolder() + "/ver.json", std::ios::trunc)
            << "{\"AppVersion\":\"1.5.83\",\"SwJsonURL\":\"" << server.Url ("/sw/update.json") << "\"}";
        for (int round = 0; round < 2; ++round)
        {
            const auto t = DoOta (session, server);
            if (t.seconds < 0)
                break;
            process.seconds = process.seconds < 0 ? t.seconds : std::min (process.seconds, t.seconds);
            process.growthKb = std::max (process.growthKb, t.growthKb);
        }
    }
    session.StopAll();
    if (process.seconds < 0)
    {
        std::fprintf (stderr, "\"WvGamingUI --do-ota\" did not fetch the package:\n%s\n",
                      session.ErrorOutput ("WvGamingUI").c_str());
        return 1;
    }

    const double mb = (double) kPackageBytes / (1024.0 * 1024.0);
    std::printf ("plain libcurl:        %8.1f MB/s\n", mb / curlSeconds);
    std::printf ("program download:     %8.1f MB/s (%.2f of libcurl, bound 0.80)\n", mb / programSeconds,
                 curlSeconds / programSeconds);
    std::printf ("resident growth:      %8.1f MB during the transfer (bound 8 MB)\n", growthKb / 1024.0);
    std::printf ("WvGamingUI --do-ota:  %8.1f MB/s (%.2f of libcurl, bound 0.80)\n", mb / process.seconds,
                 curlSeconds / process.seconds);
    std::printf ("its resident growth:  %8.1f MB during the transfer (bound 8 MB)\n", process.growthKb / 1024.0);
    std::printf ("SHA-256 of %.0f MB:    %8.3f s (%s...)\n", mb, digestSeconds, digest.substring (0, 12).toRawUTF8());
    root.deleteRecursively();
    const bool withinBounds = curlSeconds / programSeconds >= 0.80 && growthKb <= 8 * 1024 &&
                              curlSeconds / process.seconds >= 0.80 && process.growthKb <= 8 * 1024;
    return withinBounds ? 0 : 2;
}
