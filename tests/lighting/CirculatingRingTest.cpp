// The two previews whose ring shows a travelling band of colours.
#include "PreviewProbe.h"

#include <Lighting/MouseColorCycleFlowComponent.h>
#include <Lighting/MouseWaveSimpleComponent.h>

#include <climits>

using namespace zov::sarvik;
using namespace lightingtest;

namespace
{

// Spaces n fully saturated hues evenly round the HSV circle so that neighbours differ clearly; for
// n = 4 the hues are 0, 0.25, 0.5 and 0.75.
std::vector<juce::Colour> Palette (int n)
{
    std::vector<juce::Colour> list;
    for (int i = 0; i < n; ++i)
        list.push_back (juce::Colour::fromHSV ((float) i / (float) n, 1.0f, 1.0f, 1.0f));
    return list;
}

struct Frame
{
    juce::Image left, right, wheel;
};

template <typename P>
Frame Capture (const P& p)
{
    // The copies are taken so that a later tick does not change a frame that has already been
    // captured.
    return {p.LeftImage().createCopy(), p.RightImage().createCopy(), p.WheelImage().createCopy()};
}

bool SameFrame (const Frame& a, const Frame& b)
{
    return SamePixels (a.left, b.left) && SamePixels (a.right, b.right) && SamePixels (a.wheel, b.wheel);
}

// The colour of the fully covered pixel nearest to the top or the bottom of a part image.
juce::Colour EdgePixel (const juce::Image& image, bool top)
{
    // Scans rows inward from the chosen edge and returns the first fully opaque pixel, which skips
    // the antialiased rim; a part with no such pixel gives a default Colour.
    for (int i = 0; i < image.getHeight(); ++i)
    {
        const int y = top ? i : image.getHeight() - 1 - i;
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                return image.getPixelAt (x, y);
    }
    return {};
}

// Which palette entry a pixel is closest to.
size_t Nearest (const std::vector<juce::Colour>& list, juce::Colour c)
{
    size_t best = 0;
    int bestDistance = INT_MAX;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // RGB distance as a sum of absolute differences; on a tie the earlier entry wins because
        // the test is strict.
        const int d = std::abs (list[i].getRed() - c.getRed()) + std::abs (list[i].getGreen() - c.getGreen()) +
                      std::abs (list[i].getBlue() - c.getBlue());
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}
} // namespace

TEST (CirculatingRing, GradientEndsFollowTheIndexForEvenAndOddLists)
{
    for (int n : {2, 6, 7})
    {
        const auto list = Palette (n);
        // The right strip shows a + 1 colours and the left n - a + 1, both running from list[i]
        // down to list[i + a]; for n = 7 and index 0 that is a = 3, four colours against five,
        // both ending at list[3].
        const int a = n / 2;
        Probe<MouseColorCycleFlowComponent> p (list);
        p.SetEffect (true, {}, {}, 100, 3000);
        // The index runs to n, so the last step checks that the tick after list[n - 1] wraps back
        // to list[0].
        for (int index = 0; index < n + 1; ++index)
        {
            SCOPED_TRACE (testing::Message() << "n " << n << " index " << index);
            const auto i = (size_t) (index % n);
            const auto end = (size_t) ((index + a) % n);
            ASSERT_NE (p.RightFill().gradient, nullptr);
            ASSERT_NE (p.LeftFill().gradient, nullptr);
            const auto& right = *p.RightFill().gradient;
            const auto& left = *p.LeftFill().gradient;
            EXPECT_EQ (right.getNumColours(), a + 1);
            EXPECT_EQ (left.getNumColours(), n - a + 1);
            EXPECT_EQ (right.getColourAtPosition (0.0), list[i]);
            EXPECT_EQ (right.getColourAtPosition (1.0), list[end]);
            EXPECT_EQ (left.getColourAtPosition (0.0), list[i]) << "the loop closes at the top";
            EXPECT_EQ (left.getColourAtPosition (1.0), list[end]);
            EXPECT_LT (right.point1.y, right.point2.y) << "top to bottom";

            // And the pixels agree: the strips' tops are nearest list[i], their bottoms list[i + a].
            EXPECT_EQ (Nearest (list, EdgePixel (p.RightImage(), true)), i);
            EXPECT_EQ (Nearest (list, EdgePixel (p.RightImage(), false)), end);
            EXPECT_EQ (Nearest (list, EdgePixel (p.LeftImage(), true)), i);
            EXPECT_EQ (Nearest (list, EdgePixel (p.LeftImage(), false)), end);
            EXPECT_EQ (p.WheelColour(), list[i]);
            // Each tick moves the starting colour on by one entry.
            p.timerCallback();
        }
    }
}

TEST (CirculatingRing, AFullCycleReturnsToTheFirstFrame)
{
    Probe<MouseColorCycleFlowComponent> cycle (Palette (5));
    cycle.SetEffect (true, {}, {}, 80, 3000);
    const auto first = Capture (cycle);
    // Five colours bring the frame back after five ticks, and none of the first four frames may
    // match it.
    for (int i = 0; i < 5; ++i)
    {
        cycle.timerCallback();
        if (i < 4)
        {
            EXPECT_FALSE (SameFrame (first, Capture (cycle)));
        }
    }
    EXPECT_TRUE (SameFrame (first, Capture (cycle)));

    Probe<MouseWaveSimpleComponent> wave;
    wave.SetEffect (true, juce::Colour (0xff00b1ff), {}, 100, 3000);
    // The wave's frame is taken after one tick, and its cycle of eight ticks must bring the same
    // frame back.
    wave.timerCallback();
    const auto firstWave = Capture (wave);
    for (int i = 0; i < 8; ++i)
        wave.timerCallback();
    EXPECT_TRUE (SameFrame (firstWave, Capture (wave)));
}

TEST (CirculatingRing, WaveWheelFlashesHalfFullHalfWhileTheBandPassesTheTop)
{
    Probe<MouseWaveSimpleComponent> wave;
    const juce::Colour ring (0xffff8000);
    wave.SetEffect (true, ring, juce::Colour (0xff0000ff), 100, 3000);
    EXPECT_EQ (PeakAlpha (wave.WheelImage()), 0);

    // Indexes after each tick: 8, 0, 2, 3, 4, 5, 6, 7, then again.
    const int expectedAlpha[] = {0, 128, 255, 128, 0, 0, 0, 0};
    // Two full cycles check that the pattern repeats; the tolerance of 1 absorbs rounding of the
    // half alpha, 128.
    for (int cycle = 0; cycle < 2; ++cycle)
        for (int i = 0; i < 8; ++i)
        {
            wave.timerCallback();
            EXPECT_NEAR (PeakAlpha (wave.WheelImage()), expectedAlpha[i], 1) << "tick " << i << " cycle " << cycle;
            // The wheel's colour counts only where it is drawn.
            if (expectedAlpha[i] > 0)
            {
                EXPECT_EQ (wave.WheelColour(), ring);
            }
        }
}

TEST (CirculatingRing, RingOffGivesFlatUnlitStrips)
{
    Probe<MouseColorCycleFlowComponent> cycle (Palette (4));
    cycle.SetEffect (false, {}, {}, 100, 3000);
    Probe<MouseWaveSimpleComponent> wave;
    wave.SetEffect (false, juce::Colour (0xff00ff00), {}, 100, 3000);
    for (int i = 0; i < 6; ++i)
    {
        cycle.timerCallback();
        wave.timerCallback();
        EXPECT_TRUE (FilledWith (cycle.LeftImage(), kUnlit));
        EXPECT_TRUE (FilledWith (cycle.RightImage(), kUnlit));
        EXPECT_TRUE (FilledWith (wave.LeftImage(), kUnlit));
        EXPECT_TRUE (FilledWith (wave.RightImage(), kUnlit));
    }
    // With the ring off, the wheel still follows the index: six ticks from 0 over four colours
    // leave 6 mod 4 = 2.
    EXPECT_TRUE (FilledWith (cycle.WheelImage(), Palette (4)[2]));
}

TEST (CirculatingRing, OneColourGivesFlatStrips)
{
    const juce::Colour only (0xff20c040);
    // With a single colour, every part of each frame is that colour, with no gradient.
    Probe<MouseColorCycleFlowComponent> cycle (std::vector<juce::Colour>{only});
    cycle.SetEffect (true, {}, {}, 100, 3000);
    cycle.timerCallback();
    EXPECT_TRUE (FilledWith (cycle.LeftImage(), only));
    EXPECT_TRUE (FilledWith (cycle.RightImage(), only));
    EXPECT_TRUE (FilledWith (cycle.WheelImage(), only));
}
