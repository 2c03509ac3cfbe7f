// The lighting previews, stepped by hand: intervals, colours in the part images, animation
// sequences and the guards for bad speeds and palettes.
#include "PreviewProbe.h"

#include <Lighting/MakeEffectPreview.h>
#include <Lighting/MouseBreathingComponent.h>
#include <Lighting/MouseColorCycleFlowComponent.h>
#include <Lighting/MouseColorfulComponent.h>
#include <Lighting/MouseOffComponent.h>
#include <Lighting/MouseStaticComponent.h>
#include <Lighting/MouseTriggerComponent.h>
#include <Lighting/MouseWaveFlowComponent.h>
#include <Lighting/MouseWaveSimpleComponent.h>

#include "BuildFolders.h"

#include <Common/Platform/Folders.h>

#include <cstdlib>
#include <optional>

using namespace zov::sarvik;
using namespace lightingtest;

namespace
{
// Pure primaries keep the scaled channels easy to predict: at brightness 50 the red sides become
// 0xff800000 and the blue wheel 0xff000080, as the static test expects.
const juce::Colour kRed{0xffff0000}, kGreen{0xff00ff00}, kBlue{0xff0000ff};
// Five colours so that the wave flow and colour cycle tests can check positions modulo 5 and see
// the order wrap.
const std::vector<juce::Colour> kFive = {juce::Colour (0xffff0000), juce::Colour (0xffffff00),
                                         juce::Colour (0xff00ff00), juce::Colour (0xff00ffff),
                                         juce::Colour (0xff0000ff)};

// Registered once for the whole test program, so every test here runs with the program folder set
// and JUCE's GUI side initialised.
class Environment : public ::testing::Environment
{
public:
    // The program folder must be set before any preview is built, since the default palettes are
    // read from there; a missing folder is recorded as a failure but the tests still run.
    void SetUp() override
    {
        // The default palettes come from default_mouse.json beside the programs.
        if (const auto dir = qztest::ProgramFolder(); !dir.empty())
            zov::platform::SetProgramFolderForTesting (dir);
        else
            ADD_FAILURE() << qztest::MissingMessage ("The program folder with default_mouse.json", "<build>/bin");
        // Components, images and timers need JUCE's GUI initialised; the initialiser lives until
        // TearDown resets it after the last test.
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { juce.reset(); }

private:
    // Owned here so that TearDown can end JUCE at a known point rather than at static destruction.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
// Google Test takes ownership of the environment; the pointer exists only to register it while
// statics are initialised.
const auto* const environment = ::testing::AddGlobalTestEnvironment (new Environment());

// Builds a fresh preview with the ring on at full brightness and reads the timer interval
// SetEffect chose for the speed; its signature fits the function pointer in the interval table.
template <typename Preview>
int IntervalFor (int speedValue)
{
    Preview p;
    p.SetEffect (true, kRed, kBlue, 100, speedValue);
    return p.getTimerInterval();
}
} // namespace

// Each colour channel is expected to be scaled by brightness / 100 with alpha untouched. For
// example, 0xff at 50 gives 127.5, expected as 0x80 within 1. At 200, 0x80 doubles to 256 and is
// expected as 0xff.
TEST (PreviewBase, ScaleColourScalesBrightnessAndKeepsAlpha)
{
    const struct
    {
        juce::uint32 in;
        int brightness;
        juce::uint32 out;
    } cases[] = {
        {0xffff0000, 100, 0xffff0000}, {0xffff0000, 50, 0xff800000}, {0xffff0000, 0, 0xff000000},
        {0x80ff0000, 50, 0x80800000},  {0x00ffffff, 0, 0x00000000},  {0xff00b1ff, 100, 0xff00b1ff},
        {0xff800000, 200, 0xffff0000}, {0xff808080, 50, 0xff404040},
    };
    for (const auto& c : cases)
    {
        const auto got = PreviewMouseComponent::ScaleColour (juce::Colour (c.in), c.brightness);
        EXPECT_NEAR (got.getRed(), juce::Colour (c.out).getRed(), 1) << std::hex << c.in << " at " << c.brightness;
        EXPECT_NEAR (got.getGreen(), juce::Colour (c.out).getGreen(), 1);
        EXPECT_NEAR (got.getBlue(), juce::Colour (c.out).getBlue(), 1);
        EXPECT_EQ (got.getAlpha(), juce::Colour (c.out).getAlpha());
    }
    // At 100 the colour must come back bit for bit, not just within the tolerance of 1 used above.
    EXPECT_EQ (PreviewMouseComponent::ScaleColour (juce::Colour (0xff00b1ff), 100).getARGB(), 0xff00b1ffu);
}

// The part images exist at their full sizes before any SetEffect, but none of their pixels has any
// alpha.
TEST (PreviewBase, PartsAreTransparentUntilTheFirstRecord)
{
    Probe<MouseStaticComponent> p;
    EXPECT_TRUE (IsTransparent (p.LeftImage()));
    EXPECT_TRUE (IsTransparent (p.RightImage()));
    EXPECT_TRUE (IsTransparent (p.WheelImage()));
    EXPECT_EQ (p.WheelImage().getBounds(), juce::Rectangle<int> (0, 0, 32, 91));
    EXPECT_EQ (p.LeftImage().getBounds(), juce::Rectangle<int> (0, 0, 88, 178));
}

// Static scales both colours by brightness. With the ring off, the sides show the unlit colour
// while the wheel keeps its own colour. The off preview shows every part unlit whatever the
// colours and speed.
TEST (PreviewBase, StaticOffAndRingOffPixels)
{
    {
        Probe<MouseStaticComponent> p;
        p.SetEffect (true, kRed, kBlue, 50, 0);
        EXPECT_TRUE (FilledWith (p.LeftImage(), juce::Colour (0xff800000)));
        EXPECT_TRUE (FilledWith (p.RightImage(), juce::Colour (0xff800000)));
        EXPECT_TRUE (FilledWith (p.WheelImage(), juce::Colour (0xff000080)));
    }
    {
        Probe<MouseStaticComponent> p;
        p.SetEffect (false, kRed, kBlue, 100, 0);
        EXPECT_TRUE (FilledWith (p.LeftImage(), kUnlit));
        EXPECT_TRUE (FilledWith (p.RightImage(), kUnlit));
        EXPECT_TRUE (FilledWith (p.WheelImage(), kBlue));
    }
    {
        Probe<MouseOffComponent> p;
        p.SetEffect (true, kRed, kBlue, 100, 3000);
        EXPECT_TRUE (FilledWith (p.LeftImage(), kUnlit));
        EXPECT_TRUE (FilledWith (p.RightImage(), kUnlit));
        EXPECT_TRUE (FilledWith (p.WheelImage(), kUnlit));
    }
}

// RenderMouse takes the ring opacity, then the wheel opacity; at 0 the sides are left fully
// transparent, not drawn in a dark colour.
TEST (PreviewBase, OpacityZeroLeavesAPartTransparent)
{
    Probe<MouseStaticComponent> p;
    p.SetEffect (true, kRed, kBlue, 100, 0);
    p.RenderMouse (0.0f, 1.0f);
    EXPECT_TRUE (IsTransparent (p.LeftImage()));
    EXPECT_TRUE (IsTransparent (p.RightImage()));
    EXPECT_TRUE (FilledWith (p.WheelImage(), kBlue));
}

// Only what a step changed is rendered and repainted: the paint areas of the parts whose fill
// (colour or opacity) differs from what their image holds, nothing when none does.
TEST (PreviewBase, RepaintsOnlyThePartsThatChanged)
{
    Probe<MouseStaticComponent> p;
    p.SetEffect (true, kRed, kBlue, 100, 0);
    // This first repaint takes up what SetEffect drew, so the steps below start from parts whose
    // images match their fills; its result is dropped.
    p.Repaint();
    auto sides = p.LeftArea();
    sides.add (p.RightArea());
    auto all = sides;
    all.add (p.WheelArea());
    // Each step gives the opacities and an optional new side colour, with the area that must be
    // repainted. Dimming only the ring touches both sides, dimming only the wheel touches the
    // wheel, and repeating a step touches nothing.
    const struct
    {
        const char* what;
        float ring, wheel;
        std::optional<juce::Colour> sideColour;
        juce::RectangleList<int> repainted;
    } steps[] = {
        {"the same again", 1.0f, 1.0f, {}, {}},          {"ring dimmed", 0.5f, 1.0f, {}, sides},
        {"wheel dimmed", 0.5f, 0.3f, {}, p.WheelArea()}, {"both", 0.2f, 0.1f, {}, all},
        {"side colour", 0.2f, 0.1f, kGreen, sides},      {"unchanged", 0.2f, 0.1f, {}, {}},
    };
    for (const auto& step : steps)
    {
        // A colour change alone, with the opacities the same as the step before, must still
        // repaint the sides.
        if (step.sideColour)
            p.SetColours (*step.sideColour);
        p.RenderMouse (step.ring, step.wheel);
        const auto repainted = p.Repaint();
        EXPECT_TRUE (SameArea (repainted, step.repainted)) << step.what << ": " << repainted.getBounds().toString()
                                                           << " in " << repainted.getNumRectangles() << " rectangles";
    }
    // The last step rendered the ring at 0.2 and the wheel at 0.1: 0.2 × 255 = 51 and 0.1 × 255 =
    // 25.5, seen as 26.
    EXPECT_NEAR (PeakAlpha (p.LeftImage()), 51, 1) << "the images hold the last step";
    EXPECT_NEAR (PeakAlpha (p.WheelImage()), 26, 1);
}

// A part keeps its image while its fill is unchanged: each animation step still shows exactly the
// frame of a preview that draws every part on every step. And a step repaints only the parts'
// paint areas: every pixel in which its frame differs from the one before lies in them.
TEST (EffectPreviews, KeptPartsShowTheSameFramesAsDrawingEveryStep)
{
    // Both previews get the same size and effect. Only everyStep forgets its rendered state before
    // each tick, so it redraws every part, while kept redraws only the parts whose fill changed.
    auto compare = [] (const char* name, auto& kept, auto& everyStep, bool ringOn, int speed)
    {
        for (auto* p : {static_cast<PreviewMouseComponent*> (&kept), static_cast<PreviewMouseComponent*> (&everyStep)})
        {
            p->setBounds (0, 0, PreviewMouseComponent::kPictureWidth, PreviewMouseComponent::kPictureHeight);
            p->SetEffect (ringOn, kRed, kBlue, 100, speed);
        }
        // The union of the three paint areas is taken once, before any tick; any pixel that
        // changes between two frames must lie inside it.
        auto areas = kept.LeftArea();
        areas.add (kept.RightArea());
        areas.add (kept.WheelArea());
        auto before = Frame (kept);
        for (int step = 0; step < 90; ++step)
        {
            // Forget has to come before the tick, so that the tick's render finds nothing drawn
            // and draws every part.
            everyStep.Forget();
            kept.timerCallback();
            everyStep.timerCallback();
            auto frame = Frame (kept);
            ASSERT_TRUE (SamePixels (frame, Frame (everyStep)))
                << name << (ringOn ? " ring on" : " ring off") << ", step " << step;
            for (const auto pixel : ChangedPixels (before, frame))
                ASSERT_TRUE (areas.containsPoint (pixel)) << name << (ringOn ? " ring on" : " ring off") << ", step "
                                                          << step << ": " << pixel.toString() << " changed outside";
            // Each frame becomes the base for the next comparison, so changes are checked one step
            // at a time.
            before = std::move (frame);
        }
    };
    // Both ring states run for every class, since with the ring off the sides take another path,
    // drawn unlit.
    for (const bool ringOn : {true, false})
    {
        {
            Probe<MouseBreathingComponent> kept, everyStep;
            compare ("breathing", kept, everyStep, ringOn, 1000);
        }
        {
            // The palette classes get the same five colours in both copies, so their frames can be
            // compared.
            Probe<MouseWaveFlowComponent> kept (kFive), everyStep (kFive);
            compare ("wave flow", kept, everyStep, ringOn, 1000);
        }
        {
            Probe<MouseColorCycleFlowComponent> kept (kFive), everyStep (kFive);
            compare ("colour cycle", kept, everyStep, ringOn, 1000);
        }
        {
            Probe<MouseTriggerComponent> kept, everyStep;
            compare ("trigger", kept, everyStep, ringOn, 1000);
        }
        {
            Probe<MouseWaveSimpleComponent> kept, everyStep;
            compare ("wave simple", kept, everyStep, ringOn, 1000);
        }
        {
            // One colour: the random pick is always the same.
            const std::vector<juce::Colour> one{kGreen};
            Probe<MouseColorfulComponent> kept (one), everyStep (one);
            compare ("colorful", kept, everyStep, ringOn, 1000);
        }
    }
}

// The factory maps effect numbers 0 to 7 to one class each; 8 and 255 lie outside that range and
// give no preview.
TEST (EffectPreviews, FactoryGivesTheClassOfEachEffect)
{
    EXPECT_NE (dynamic_cast<MouseStaticComponent*> (MakeEffectPreview (0).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseBreathingComponent*> (MakeEffectPreview (1).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseColorfulComponent*> (MakeEffectPreview (2).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseWaveFlowComponent*> (MakeEffectPreview (3).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseColorCycleFlowComponent*> (MakeEffectPreview (4).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseTriggerComponent*> (MakeEffectPreview (5).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseOffComponent*> (MakeEffectPreview (6).get()), nullptr);
    EXPECT_NE (dynamic_cast<MouseWaveSimpleComponent*> (MakeEffectPreview (7).get()), nullptr);
    EXPECT_EQ (MakeEffectPreview (8), nullptr);
    EXPECT_EQ (MakeEffectPreview (255), nullptr);
}

// The expected values follow speed / 40 for breathing (3000 gives 75, 1000 gives 25, and 100 gives
// 2.5, raised to 16), speed / 10 for colorful, two thirds of speed for colour cycle (1000 gives
// 666), and speed / 2.2 for wave simple (1000 gives 454). Wave flow and trigger keep a fixed
// interval whatever the speed.
TEST (EffectPreviews, IntervalPerClassAndSpeed)
{
    // Speeds at or below 0 stand for the shipped medium (3000); no interval is under one frame.
    const struct
    {
        const char* name;
        int (*interval) (int);
        int speed;
        int expected;
    } cases[] = {
        {"breathing", IntervalFor<MouseBreathingComponent>, 3000, 75},
        {"breathing", IntervalFor<MouseBreathingComponent>, 1000, 25},
        {"breathing", IntervalFor<MouseBreathingComponent>, 0, 75},
        {"breathing", IntervalFor<MouseBreathingComponent>, -5, 75},
        {"breathing", IntervalFor<MouseBreathingComponent>, 100, 16},
        {"colorful", IntervalFor<MouseColorfulComponent>, 5000, 500},
        {"colorful", IntervalFor<MouseColorfulComponent>, 0, 300},
        {"colour cycle", IntervalFor<MouseColorCycleFlowComponent>, 3000, 2000},
        {"colour cycle", IntervalFor<MouseColorCycleFlowComponent>, 1000, 666},
        {"colour cycle", IntervalFor<MouseColorCycleFlowComponent>, -5, 2000},
        {"wave simple", IntervalFor<MouseWaveSimpleComponent>, 1000, 454},
        {"wave simple", IntervalFor<MouseWaveSimpleComponent>, 0, 1363},
        {"wave flow", IntervalFor<MouseWaveFlowComponent>, 0, 66},
        {"wave flow", IntervalFor<MouseWaveFlowComponent>, 1000, 66},
        {"trigger", IntervalFor<MouseTriggerComponent>, 0, 33},
        {"trigger", IntervalFor<MouseTriggerComponent>, 5000, 33},
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.interval (c.speed), c.expected) << c.name << " at speed " << c.speed;

    MouseStaticComponent still;
    still.SetEffect (true, kRed, kBlue, 100, 3000);
    MouseOffComponent off;
    off.SetEffect (true, kRed, kBlue, 100, 3000);
}

// The tick loop stops at 100, so a timer that never stops fails the checks below instead of
// hanging the test.
TEST (EffectPreviews, TriggerFadesOnceAndReplaysOnAClickOnlyWithTheRingOn)
{
    Probe<MouseTriggerComponent> p;
    p.SetEffect (true, kRed, kBlue, 100, 1000); // the light fades by 0.1 a tick
    EXPECT_TRUE (p.isTimerRunning());
    int ticks = 0;
    while (p.isTimerRunning() && ticks < 100)
    {
        p.timerCallback();
        ++ticks;
    }
    EXPECT_FALSE (p.isTimerRunning());
    // From full light to a rest of at most 0.1, in steps of 0.1, takes at least 9 ticks.
    EXPECT_GE (ticks, 9);
    const int rest = PeakAlpha (p.WheelImage());
    EXPECT_GT (rest, 0) << "the fade rests above 0";
    // 0.1 of light is 25.5 in alpha, so 26 allows for rounding.
    EXPECT_LE (rest, 26) << "at most one step (0.1) of light";

    // A click restarts the fade at full light straight away; the wheel is opaque before any
    // further tick.
    p.mouseDown (PressOn (p));
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_EQ (PeakAlpha (p.WheelImage()), 255);

    Probe<MouseTriggerComponent> ringOff;
    ringOff.SetEffect (false, kRed, kBlue, 100, 1000);
    while (ringOff.isTimerRunning())
        ringOff.timerCallback();
    EXPECT_TRUE (FilledWith (ringOff.LeftImage(), kUnlit)) << "the strips stay unlit and opaque";
    // With the ring off, a click must not restart the fade.
    ringOff.mouseDown (PressOn (ringOff));
    EXPECT_FALSE (ringOff.isTimerRunning());

    // No SetEffect has been called, so there is no effect for the click to replay.
    MouseTriggerComponent never;
    never.mouseDown (PressOn (never)); // before any record: nothing to replay
    EXPECT_FALSE (never.isTimerRunning());
}

// The breath draws its levels at the times linear steps of 0.05 opacity reach them, each frame
// staying until the next level's time; the darkest stays its step and the pause longer, by its
// timer (never a sleep). A breath lasts as long as 36 steps and the pause, 0.05 to 0.95 and back.
TEST (EffectPreviews, BreathingDrawsItsLevelsAtTheirTimesAndPausesAtTheDarkEnd)
{
    Probe<MouseBreathingComponent> p;
    // Speed 2000 at speed / 40 gives a step of 50 ms.
    p.SetEffect (true, kRed, kBlue, 100, 2000);
    const int step = p.getTimerInterval();
    ASSERT_EQ (step, 50);
    // The levels rise 1, 2, 4, 7, 12, 19 twentieths and fall back again. The frame at level 1 that
    // ends a breath stays one step plus kDarkPauseMs.
    const struct
    {
        int level; // in twentieths of full opacity
        int steps; // how long the frame stays
        bool pause;
    } frames[] = {
        {1, 1, false},  {2, 2, false},  {4, 3, false},  {7, 5, false}, {12, 7, false}, {19, 7, false}, {12, 5, false},
        {7, 3, false},  {4, 2, false},  {2, 1, false},  {1, 1, true},  {2, 2, false},  {4, 3, false},  {7, 5, false},
        {12, 7, false}, {19, 7, false}, {12, 5, false}, {7, 3, false}, {4, 2, false},  {2, 1, false},  {1, 1, true},
    };
    int breathMs = 0;
    for (size_t i = 0; i < std::size (frames); ++i)
    {
        const auto& f = frames[i];
        p.timerCallback();
        ASSERT_TRUE (p.isTimerRunning());
        // Level 19 is 0.95 × 255 = 242.25, expected as 242 within 1.
        EXPECT_NEAR (PeakAlpha (p.WheelImage()), std::lround (f.level * 0.05 * 255), 1) << "frame " << i;
        EXPECT_NEAR (PeakAlpha (p.LeftImage()), std::lround (f.level * 0.05 * 255), 1) << "frame " << i;
        EXPECT_EQ (p.getTimerInterval(), f.steps * step + (f.pause ? MouseBreathingComponent::kDarkPauseMs : 0))
            << "frame " << i;
        // Frames 11 to 20 make one whole breath: 2+3+5+7+7+5+3+2+1+1 = 36 steps, plus the pause.
        // The first breath is left out of the sum.
        if (i > 10)
            breathMs += p.getTimerInterval();
    }
    EXPECT_EQ (breathMs, 36 * step + MouseBreathingComponent::kDarkPauseMs);

    // A new effect drops a pause that was waiting.
    p.SetEffect (true, kRed, kBlue, 100, 2000);
    // Right after the new SetEffect the timer runs at the plain step, not at the longer interval
    // of the pause that was pending.
    EXPECT_EQ (p.getTimerInterval(), step);
    p.timerCallback();
    EXPECT_GT (PeakAlpha (p.WheelImage()), 0) << "the new breath rises at once";
}

TEST (EffectPreviews, WaveFlowMovesColoursBackwardsAndWraps)
{
    Probe<MouseWaveFlowComponent> p (kFive);
    // The palette starts with the wheel at index 0, the left side at 1 and the right side at 3.
    p.SetEffect (true, kRed, kBlue, 100, 70); // a step of 1: every other tick is a dim point
    EXPECT_EQ (p.WheelColour(), kFive[0]);
    EXPECT_EQ (p.LeftColour(), kFive[1]);
    EXPECT_EQ (p.RightColour(), kFive[3]);

    std::vector<size_t> wheel;
    for (int i = 0; i < 14; ++i)
    {
        p.timerCallback();
        // Only even ticks are read, since the odd ones are the dim points between colours.
        if (i % 2 == 0)
        {
            const auto it = std::find (kFive.begin(), kFive.end(), p.WheelColour());
            ASSERT_NE (it, kFive.end());
            const auto d = (size_t) (it - kFive.begin());
            wheel.push_back (d);
            // The sides keep their offsets of 1 and 3 from the wheel as it moves.
            EXPECT_EQ (p.LeftColour(), kFive[(d + 1) % 5]);
            EXPECT_EQ (p.RightColour(), kFive[(d + 3) % 5]);
        }
    }
    // The wheel's index falls by one every two ticks and wraps from 0 back to 4.
    EXPECT_EQ (wheel, (std::vector<size_t>{4, 3, 2, 1, 0, 4, 3}));
}

TEST (EffectPreviews, WaveFlowLightsOnlyTheWheelWithTheRingOff)
{
    Probe<MouseWaveFlowComponent> p (kFive);
    p.SetEffect (false, kRed, kBlue, 100, 70);
    for (int i = 0; i < 5; ++i)
    {
        p.timerCallback();
        EXPECT_TRUE (FilledWith (p.LeftImage(), kUnlit));
        EXPECT_TRUE (FilledWith (p.RightImage(), kUnlit));
    }
}

TEST (EffectPreviews, ColorfulShowsPaletteColours)
{
    // Every tick picks a palette colour and shows it on the wheel and the sides alike.
    Probe<MouseColorfulComponent> p ({kRed, kGreen, kBlue});
    p.SetEffect (true, kRed, kBlue, 100, 1000);
    for (int i = 0; i < 60; ++i)
    {
        p.timerCallback();
        const auto c = p.WheelColour();
        EXPECT_TRUE (c == kRed || c == kGreen || c == kBlue) << c.toDisplayString (true);
        EXPECT_EQ (p.LeftColour(), c);
    }

    Probe<MouseColorfulComponent> one ({kGreen});
    one.SetEffect (false, kRed, kBlue, 50, 1000);
    for (int i = 0; i < 30; ++i)
    {
        one.timerCallback();
        // Green at brightness 50 is 0xff008000; with the ring off, only the wheel takes it.
        EXPECT_EQ (one.WheelColour(), juce::Colour (0xff008000));
        EXPECT_EQ (one.LeftColour(), kUnlit);
    }
}

TEST (EffectPreviews, EmptyPalettesShowAnUnlitStillMouse)
{
    // With empty palettes nothing can be picked or moved: SetEffect leaves the timer stopped and
    // the random pick returns the unlit colour.
    Probe<MouseColorfulComponent> colourful (std::vector<juce::Colour>{});
    Probe<MouseWaveFlowComponent> flow (std::vector<juce::Colour>{});
    Probe<MouseColorCycleFlowComponent> cycle (std::vector<juce::Colour>{});
    colourful.SetEffect (true, kRed, kBlue, 100, 0);
    flow.SetEffect (true, kRed, kBlue, 100, 0);
    cycle.SetEffect (true, kRed, kBlue, 100, 0);
    EXPECT_EQ (colourful.PickRandomColour(), kUnlit);
    for (PreviewMouseComponent* p : std::initializer_list<PreviewMouseComponent*>{&colourful, &flow, &cycle})
        EXPECT_FALSE (dynamic_cast<juce::Timer*> (p)->isTimerRunning());
    // A tick that arrives anyway changes nothing.
    flow.timerCallback();
    cycle.timerCallback();
    colourful.timerCallback();
    EXPECT_TRUE (FilledWith (flow.LeftImage(), kUnlit));
    EXPECT_TRUE (FilledWith (cycle.RightImage(), kUnlit));
    EXPECT_TRUE (FilledWith (cycle.WheelImage(), kUnlit));
}

TEST (EffectPreviews, DefaultPalettesComeFromTheShippedDefaults)
{
    // No palette is passed, so the colour cycle takes its defaults from default_mouse.json in the
    // program folder set up by the environment.
    Probe<MouseColorCycleFlowComponent> cycle;
    cycle.SetEffect (true, kRed, kBlue, 100, 3000);
    EXPECT_EQ (cycle.WheelColour(), juce::Colour (0xffff0000)) << "the first shipped colour";
    EXPECT_TRUE (cycle.isTimerRunning());
}
