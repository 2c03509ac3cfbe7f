// A tooltip window's timer (patched, cmake/juce-patches/12-tooltip-timer-sleeps.patch) runs only
// while a tip waits for its delay: it stops once a tip shows or the component under the pointer
// has none, and every mouse event wakes it again, so tips show, move on and hide as before while
// a resting pointer costs nothing.
#include "TooltipRig.h"

#include <gtest/gtest.h>

namespace
{
// How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
constexpr int kWaitMs = 3000;
using qztest::DispatchMessagesUntil;
using qztest::Polls;
using qztest::UiDriver;

struct Fixture
{
    Fixture()
        : driver (area, 200, 120)
    {
        area.other.setTooltip ("Right button");
        area.grabKeyboardFocus(); // tips are for the foreground program
        EXPECT_TRUE (DispatchMessagesUntil (
            [this] { return area.hasKeyboardFocus (true) && juce::Process::isForegroundProcess(); }, kWaitMs))
            << "the area never had the focus";
    }
    juce::String Shown()
    {
        // The window keeps the text on show to itself: the tip of the component under the
        // pointer while the window is visible.
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return window.isVisible() && under != nullptr ? window.getTipFor (*under) : juce::String();
    }

    qztest::TippedArea area;
    UiDriver driver;
    juce::TooltipWindow window{nullptr, 100};
};
} // namespace

TEST (TooltipWindowTimer, StopsOnceSettledAndEveryPointerEventWakesIt)
{
    Fixture f;
    ASSERT_TRUE (juce::Desktop::getInstance().getMainMouseSource().canHover());

    // A component without a tip: one tick finds nothing to wait for.
    f.driver.hover ({100, 95});
    EXPECT_TRUE (Polls (f.window)) << "the move woke the timer";
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (f.window); }, kWaitMs)) << "no tip: the timer stops";
    EXPECT_FALSE (f.window.isVisible());

    // Resting on a tipped component: ticks until the delay has passed, shows, then stops.
    f.driver.hover ({60, 40});
    EXPECT_TRUE (Polls (f.window));
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return f.window.isVisible(); }, kWaitMs))
        << "the tip shows while the pointer rests";
    EXPECT_EQ (f.Shown(), "Left button");
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (f.window); }, kWaitMs)) << "a tip on show needs no ticks";
    UiDriver::pump (300); // a period: the tip stays in it, and nothing ticks
    EXPECT_TRUE (f.window.isVisible()) << "and stays while the pointer rests";
    EXPECT_FALSE (Polls (f.window));

    // Straight on to another tipped component: its tip replaces the first one at once.
    f.driver.hover ({150, 40});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return f.window.isVisible() && f.Shown() == "Right button"; }, kWaitMs));
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (f.window); }, kWaitMs));

    // A press hides the tip (the press alone wakes the timer); after a move it shows again.
    f.driver.press ({150, 40});
    f.driver.release ({150, 40});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !f.window.isVisible(); }, kWaitMs)) << "a press hides the tip";
    f.driver.hover ({152, 42});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return f.window.isVisible(); }, kWaitMs))
        << "moved after the press: the tip shows again";

    // Onto a component without a tip: hidden, settled.
    f.driver.hover ({100, 95});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !f.window.isVisible(); }, kWaitMs));
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (f.window); }, kWaitMs));
}

TEST (TooltipWindowTimer, ATipShownByHandIsHiddenByTheNextPress)
{
    Fixture f;
    f.driver.hover ({100, 95});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (f.window); }, kWaitMs));

    f.window.displayTip (f.area.localPointToGlobal (juce::Point<int> (100, 95)), "By hand");
    EXPECT_TRUE (f.window.isVisible());
    EXPECT_TRUE (Polls (f.window)) << "a tip shown by hand keeps the timer for its dismissal";
    UiDriver::pump (300); // a period: the tip stays in it
    EXPECT_TRUE (f.window.isVisible()) << "it stays until dismissed";

    f.driver.press ({100, 95});
    f.driver.release ({100, 95});
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !f.window.isVisible(); }, kWaitMs)) << "a press dismisses it";
}
