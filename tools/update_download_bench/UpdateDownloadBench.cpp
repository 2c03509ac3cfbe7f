// update_download_bench (under xvfb-run): serves a generated 64 MB package on the loopback
// server and fetches it, in one run, with plain libcurl and through the settings program's
// download window (its worker, the bounded downloader, the progress polling) into the same kind
// of folder. Prints both throughputs and their ratio (the program's should be at least 0.80 of
// libcurl's), the resident memory growth during the program's transfer (at most 8 MB), and the
// SHA-256 time of the package apart.
#include "App/InstallPackageDownloadProgressWindow.h"
#include "App/PackageStager.h"
#include "TestHttpServer.h"

#include <juce_events/juce_events.h>

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

namespace
{
constexpr std::int64_t kPackageBytes = 64ll * 1024 * 1024;

long ResidentKb()
{
    std::ifstream status ("/proc/self/status");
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
} // namespace

namespace qztest
{
void* InternWindowManagerAtoms();
}

int main()
{
    // A bare Xvfb lacks the window manager's atoms that the toolkit's windows use.
    if (qztest::InternWindowManagerAtoms() == nullptr)
    {
        std::fprintf (stderr, "No X display: run under xvfb-run.\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const auto root = juce::File::createTempFile ("update_bench");
    root.createDirectory();
    {
        juce::FileOutputStream out (root.getChildFile ("pkg.zip"));
        juce::Random random (42);
        juce::HeapBlock<char> block (1 << 20);
        for (std::int64_t written = 0; written < kPackageBytes; written += 1 << 20)
        {
            random.fillBitsRandomly (block.getData(), 1 << 20);
            out.write (block, 1 << 20);
        }
    }
    qztest::TestHttpServer server (root.getFullPathName().toStdString());
    const auto url = server.Url ("/pkg.zip");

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
        zov::InstallPackageDownloadProgressWindow window (juce::URL (juce::String (url)), target);
        window.launchThread();
        while (!window.waitForThreadToExit (100))
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        const double p = Seconds (start);
        sampling = false;
        sampler.join();
        if (!window.Succeeded() || target.getSize() != kPackageBytes)
        {
            std::fprintf (stderr, "program download failed\n");
            return 1;
        }
        programSeconds = std::min (programSeconds, p);
        growthKb = std::max (growthKb, peak.load() - before);
    }

    const auto digestStart = juce::Time::getHighResolutionTicks();
    const auto digest = zov::FileSha256 (root.getChildFile ("pkg.zip"));
    const double digestSeconds = Seconds (digestStart);

    const double mb = (double) kPackageBytes / (1024.0 * 1024.0);
    std::printf ("plain libcurl:        %8.1f MB/s\n", mb / curlSeconds);
    std::printf ("program download:     %8.1f MB/s (%.2f of libcurl, bound 0.80)\n", mb / programSeconds,
                 curlSeconds / programSeconds);
    std::printf ("resident growth:      %8.1f MB during the transfer (bound 8 MB)\n", growthKb / 1024.0);
    std::printf ("SHA-256 of %.0f MB:    %8.3f s (%s...)\n", mb, digestSeconds, digest.substring (0, 12).toRawUTF8());
    root.deleteRecursively();
    const bool withinBounds = curlSeconds / programSeconds >= 0.80 && growthKb <= 8 * 1024;
    return withinBounds ? 0 : 2;
}
