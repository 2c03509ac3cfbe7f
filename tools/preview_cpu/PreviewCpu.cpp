// preview_cpu [seconds]: runs each animated lighting preview at its fastest shipped speed in a
// window, for the given time (10 s) in each of four states, and prints the process's CPU time and
// the preview's timer ticks per state. Run under an X server (xvfb-run -a).
#include "IconicWindow.h"
#include "MessagePump.h"

#include <Lighting/MouseBreathingComponent.h>
#include <Lighting/MouseColorCycleFlowComponent.h>
#include <Lighting/MouseColorfulComponent.h>
#include <Lighting/MouseTriggerComponent.h>
#include <Lighting/MouseWaveFlowComponent.h>
#include <Lighting/MouseWaveSimpleComponent.h>

#include <Common/Settings/MouseJson.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace zov::sarvik;

#include <Common/X11/WindowManagerAtoms.h>

namespace
{
// Asleep between messages: the toolkit's runDispatchLoopUntil polls every millisecond instead,
// which would be measured as the previews' cost.
void RunFor (int milliseconds)
{
    qztest::DispatchMessagesAsleepFor (milliseconds);
}

double CpuMs()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

// A preview that counts its ticks, and keeps a trigger fading so that it animates throughout.
template <typename Preview>
class Counted : public Preview
{
public:
    using Preview::Preview;
    void timerCallback() override
    {
        ++ticks;
        Preview::timerCallback();
        if constexpr (std::is_same_v<Preview, MouseTriggerComponent>)
            if (!this->isTimerRunning() && !this->IsPausedUnseen())
                this->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {},
                                                   juce::ModifierKeys::leftButtonModifier, 1.0f, 0, 0, 0, 0, this, this,
                                                   juce::Time(), {}, juce::Time(), 1, false));
    }
    int ticks = 0;
};

struct Run
{
    double cpuMs = 0;
    int ticks = 0;
};

struct States
{
    Run shown, hidden, ancestorHidden, minimised;
    bool resumed = true;
};

// A window holding a container holding the preview (or, without one, a plain component of its
// size: the toolkit's own cost of such a window, which every figure is compared with).
States MeasureStates (juce::Component& content, juce::Timer* timer, const std::function<int()>& ticks,
                      const std::function<void()>& resetTicks, int seconds)
{
    juce::Component window, container;
    window.setBounds (100, 100, 400, 560);
    container.setBounds (window.getLocalBounds());
    window.addAndMakeVisible (container);
    content.setBounds (40, 40, 301, 480);
    container.addAndMakeVisible (content);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    RunFor (300);

    auto run = [&] (const std::function<void()>& enter, const std::function<void()>& leave)
    {
        enter();
        RunFor (200);
        resetTicks();
        const double cpu0 = CpuMs();
        RunFor (seconds * 1000);
        Run r{CpuMs() - cpu0, ticks()};
        leave();
        RunFor (300);
        return r;
    };
    auto* peer = window.getPeer();
    States s;
    s.shown = run ([] {}, [] {});
    s.hidden = run ([&] { content.setVisible (false); }, [&] { content.setVisible (true); });
    s.ancestorHidden = run ([&] { container.setVisible (false); }, [&] { container.setVisible (true); });
    s.minimised = run ([&] { qztool::SetIconic (*peer, true); }, [&] { qztool::SetIconic (*peer, false); });
    s.resumed = timer == nullptr || timer->isTimerRunning();
    return s;
}

template <typename Preview>
void Measure (const char* name, uint8_t effect, int seconds, const States& bare, double noiseMs, bool& withinBounds)
{
    Counted<Preview> preview;
    const int speed = GetEffectSpeedValue (effect, 5);
    preview.SetEffect (true, juce::Colour (0xff00b1ff), juce::Colour (0xffff0000), 100, speed);
    const auto s = MeasureStates (
        preview, &preview, [&] { return preview.ticks; }, [&] { preview.ticks = 0; }, seconds);

    // Per 10 s, beyond what the same window without a preview costs.
    const double scale = 10.0 / seconds;
    auto net = [&] (const Run& r, const Run& base) { return juce::jmax (0.0, (r.cpuMs - base.cpuMs) * scale); };
    std::printf ("%-13s speed %4d | shown %6.1f ms %4d ticks | hidden %5.1f ms %d | ancestor hidden %5.1f ms %d"
                 " | minimised %5.1f ms %d | resumed %s\n",
                 name, speed, net (s.shown, bare.shown), (int) (s.shown.ticks * scale), net (s.hidden, bare.hidden),
                 s.hidden.ticks, net (s.ancestorHidden, bare.ancestorHidden), s.ancestorHidden.ticks,
                 net (s.minimised, bare.minimised), s.minimised.ticks, s.resumed ? "yes" : "NO");
    withinBounds = withinBounds && net (s.shown, bare.shown) <= 500.0 && s.resumed;
    for (const auto& [r, base] : {std::pair (s.hidden, bare.hidden), std::pair (s.ancestorHidden, bare.ancestorHidden),
                                  std::pair (s.minimised, bare.minimised)})
        withinBounds = withinBounds && r.ticks <= 1 && net (r, base) <= juce::jmax (10.0, noiseMs);
}
} // namespace

int main (int argc, char** argv)
{
    auto* display = zov::x11::OpenDisplayWithWindowManagerAtoms();
    if (display == nullptr)
    {
        std::fprintf (stderr, "No X display: run under xvfb-run -a.\n");
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    const int seconds = argc > 1 ? juce::jmax (1, juce::String (argv[1]).getIntValue()) : 10;
    // The bare window twice: how much its own cost varies between runs is the floor under which
    // a difference is noise (the toolkit's own work, and other processes on the machine).
    juce::Component plain;
    const auto bare = MeasureStates (
        plain, nullptr, [] { return 0; }, [] {}, seconds);
    const auto bareAgain = MeasureStates (
        plain, nullptr, [] { return 0; }, [] {}, seconds);
    const double scale = 10.0 / seconds;
    double noiseMs = 0.0;
    for (const auto& [a, b] :
         {std::pair (bare.shown, bareAgain.shown), std::pair (bare.hidden, bareAgain.hidden),
          std::pair (bare.ancestorHidden, bareAgain.ancestorHidden), std::pair (bare.minimised, bareAgain.minimised)})
        noiseMs = juce::jmax (noiseMs, std::abs (a.cpuMs - b.cpuMs) * scale);
    std::printf ("The same window without a preview, per 10 s: shown %.1f ms, hidden %.1f ms, ancestor hidden %.1f ms,"
                 " minimised %.1f ms; between two runs it varies by up to %.1f ms\n",
                 bare.shown.cpuMs * scale, bare.hidden.cpuMs * scale, bare.ancestorHidden.cpuMs * scale,
                 bare.minimised.cpuMs * scale, noiseMs);
    std::printf ("CPU time beyond that and timer ticks per 10 s, at the fastest shipped speed (bounds: shown <= 500 "
                 "ms; otherwise no tick after the first and <= 10 ms or within the variation above)\n");
    bool ok = true;
    Measure<MouseBreathingComponent> ("breathing", Breathing, seconds, bare, noiseMs, ok);
    Measure<MouseColorfulComponent> ("colorful", Colorful, seconds, bare, noiseMs, ok);
    Measure<MouseWaveFlowComponent> ("wave flow", WaveFlow, seconds, bare, noiseMs, ok);
    Measure<MouseColorCycleFlowComponent> ("colour cycle", ColorCycleFlow, seconds, bare, noiseMs, ok);
    Measure<MouseTriggerComponent> ("trigger", Trigger, seconds, bare, noiseMs, ok);
    Measure<MouseWaveSimpleComponent> ("wave simple", WaveSimple, seconds, bare, noiseMs, ok);
    std::printf ("%s\n", ok ? "within bounds" : "OUT OF BOUNDS");
    zov::x11::CloseDisplay (display);
    return ok ? 0 : 1;
}
