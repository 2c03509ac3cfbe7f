// key_hook_bench [pairs]: on the current DISPLAY, a second client types `pairs` press/release
// pairs (default 500) through XTest while the keyboard capture runs; each event's time from
// its sending to its arrival at a hook on the message thread is printed as median, p95 and
// max. Then the capture is stopped and the process idles 10 s: the capture must be called 0
// times, watch no descriptor and cost at most one CPU tick.
#include "MessagePump.h"
#include <Common/Platform/KeyboardHook.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/times.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace zov::platform;
using Clock = std::chrono::steady_clock;

namespace
{
std::atomic<int> callbacks{0};
std::atomic<int> watched{0};

// The toolkit's event loop, counted.
DescriptorPump CountingPump()
{
    DescriptorPump pump;
    pump.Watch = [] (int fd, std::function<void()> onReadable)
    {
        ++watched;
        juce::LinuxEventLoop::registerFdCallback (fd,
                                                  [onReadable] (int)
                                                  {
                                                      ++callbacks;
                                                      onReadable();
                                                  });
    };
    pump.Unwatch = [] (int fd)
    {
        --watched;
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    };
    return pump;
}

double Percentile (std::vector<double> v, double p)
{
    std::sort (v.begin(), v.end());
    const auto i = static_cast<size_t> (p * static_cast<double> (v.size() - 1) + 0.5);
    return v[std::min (i, v.size() - 1)];
}

long CpuTicks()
{
    struct tms t;
    times (&t);
    return static_cast<long> (t.tms_utime + t.tms_stime);
}
} // namespace

int main (int argc, char** argv)
{
    const int pairs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 500;
    juce::ScopedJuceInitialiser_GUI toolkit;
    auto* messages = juce::MessageManager::getInstance();
    Display* typist = XOpenDisplay (nullptr);
    if (typist == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }

    auto& chain = KeyHookChain::Get();
    chain.SetDescriptorPump (CountingPump());
    std::atomic<int> arrived{0};
    std::atomic<Clock::rep> sentAt{0}; // written by the typing thread before each event
    std::vector<double> latencies;
    latencies.reserve (static_cast<size_t> (pairs) * 2);
    std::string reason;
    const auto link = chain.Add (
        [&] (const RawKeyEvent* e)
        {
            if (e != nullptr && messages->isThisTheMessageThread())
            {
                const auto sent = Clock::time_point (Clock::duration (sentAt.load()));
                latencies.push_back (std::chrono::duration<double, std::milli> (Clock::now() - sent).count());
                ++arrived;
            }
            return true;
        },
        &reason);
    if (link == 0)
    {
        std::fprintf (stderr, "the capture did not start: %s\n", reason.c_str());
        return 1;
    }

    // One event at a time, each sent only when the last has arrived.
    std::atomic<bool> typingDone{false};
    std::thread typing (
        [&]
        {
            for (int i = 0; i < pairs * 2; ++i)
            {
                sentAt = Clock::now().time_since_epoch().count();
                XTestFakeKeyEvent (typist, 38, i % 2 == 0 ? True : False, CurrentTime);
                XFlush (typist);
                const auto deadline = Clock::now() + std::chrono::seconds (2);
                while (arrived.load() <= i && Clock::now() < deadline)
                    std::this_thread::sleep_for (std::chrono::microseconds (50));
                if (arrived.load() <= i)
                    break;
            }
            typingDone = true;
            juce::MessageManager::callAsync ([] {}); // wakes the loop below
        });
    // Asleep in the loop's own wait: an event is handled as soon as its descriptor is ready, so the
    // latencies hold no time of a poll of this pump.
    qztest::DispatchMessagesAsleepUntil ([&typingDone] { return typingDone.load(); }, pairs * 2 * 2000 + 10000);
    typing.join();
    chain.Remove (link);

    if (latencies.empty())
    {
        std::fprintf (stderr, "no key event arrived\n");
        return 1;
    }
    std::printf ("key events: %zu of %d, latency median %.3f ms, p95 %.3f ms, max %.3f ms\n", latencies.size(),
                 pairs * 2, Percentile (latencies, 0.5), Percentile (latencies, 0.95),
                 *std::max_element (latencies.begin(), latencies.end()));

    // The real message loop blocks until something happens (a loop with a time limit polls
    // every millisecond and would measure itself); a timer ends it after 10 s.
    const int callbacksBefore = callbacks.load();
    const long ticksBefore = CpuTicks();
    juce::Timer::callAfterDelay (10000, [messages] { messages->stopDispatchLoop(); });
    messages->runDispatchLoop();
    std::printf ("idle 10 s after stop: %d capture callbacks, %d descriptors watched, %ld CPU ticks (%ld per s)\n",
                 callbacks.load() - callbacksBefore, watched.load(), CpuTicks() - ticksBefore, sysconf (_SC_CLK_TCK));
    XCloseDisplay (typist);
    return 0;
}
