// The cost of one animation frame of each lighting preview: a timer step plus painting the
// 301 x 480 preview, at the fastest shipped speed.
#include <Lighting/MouseBreathingComponent.h>
#include <Lighting/MouseColorCycleFlowComponent.h>
#include <Lighting/MouseColorfulComponent.h>
#include <Lighting/MouseOffComponent.h>
#include <Lighting/MouseStaticComponent.h>
#include <Lighting/MouseTriggerComponent.h>
#include <Lighting/MouseWaveFlowComponent.h>
#include <Lighting/MouseWaveSimpleComponent.h>

#include <benchmark/benchmark.h>

using namespace zov::sarvik;

namespace
{
// This speed argument is passed to every SetEffect call, so all previews run at the same setting.
constexpr int kFastest = 1000;

template <typename Preview>
std::unique_ptr<Preview> Make()
{
    return std::make_unique<Preview>();
}

template <typename Preview>
void Frame (benchmark::State& state)
{
    // The preview is built and configured once, outside the timed loop, so its construction is not
    // part of the figure.
    auto preview = Make<Preview>();
    preview->setBounds (0, 0, 301, 480);
    preview->SetEffect (true, juce::Colour (0xff00b1ff), juce::Colour (0xffff0000), 100, kFastest);
    juce::Image frame (juce::Image::ARGB, 301, 480, true);
    for (auto _ : state)
    {
        // Timer-driven previews advance through a direct timerCallback, with no message loop. The
        // others have no per-frame step, so re-applying SetEffect stands in as their work for each
        // frame.
        if constexpr (std::is_base_of_v<juce::Timer, Preview>)
        {
            preview->timerCallback();
            // Once the trigger's timer has stopped, the effect is set again, so later iterations
            // keep animating instead of timing an idle callback.
            if constexpr (std::is_same_v<Preview, MouseTriggerComponent>)
                if (!preview->isTimerRunning())
                    preview->SetEffect (true, juce::Colour (0xff00b1ff), juce::Colour (0xffff0000), 100, kFastest);
        }
        else
        {
            preview->SetEffect (true, juce::Colour (0xff00b1ff), juce::Colour (0xffff0000), 100, kFastest);
        }
        // A fresh Graphics context paints the whole 301 x 480 component into the same image on
        // every iteration.
        juce::Graphics g (frame);
        preview->paintEntireComponent (g, true);
        // Reading one pixel keeps the compiler from discarding the painting.
        benchmark::DoNotOptimize (frame.getPixelAt (160, 100));
    }
    preview.reset();
}
} // namespace

// Each preview type gets its own registration, with results reported in milliseconds.
BENCHMARK_TEMPLATE (Frame, MouseStaticComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseBreathingComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseColorfulComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseWaveFlowComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseColorCycleFlowComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseTriggerComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseOffComponent)->Unit (benchmark::kMillisecond);
BENCHMARK_TEMPLATE (Frame, MouseWaveSimpleComponent)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The GUI initialiser must outlive every benchmark, because the components and images need the
    // toolkit set up.
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
