#include "TooltipRig.h"
#include <Controls/CustomFontLookAndFeel.h>
#include <Controls/TooltipOwner.h>

#include <gtest/gtest.h>

using qztest::DispatchMessagesUntil;
using qztest::Polls;
using qztest::UiDriver;

namespace
{
// Until the area has the keyboard focus and its program is the foreground one (tips are for it).
bool Focused (const juce::Component& area)
{
    return DispatchMessagesUntil ([&] { return area.hasKeyboardFocus (true) && juce::Process::isForegroundProcess(); },
                                  5000);
}
} // namespace

// The tooltip window lives only while the pointer is over the area; a tip shows as before.
TEST (TooltipOwner, WindowOnlyWhileThePointerIsInsideAndTipsStillShow)
{
    qztest::TippedArea area;
    zov::CustomFontLookAndFeel look;
    zov::TooltipOwner owner (area, look, 100);
    UiDriver driver (area, 200, 80);
    area.grabKeyboardFocus(); // tips are for the foreground program
    ASSERT_TRUE (Focused (area));
    qztest::DispatchMessagesPostedSoFar();
    EXPECT_EQ (owner.GetWindow(), nullptr) << "no pointer yet: nothing polls";

    driver.hover ({140, 40}); // a child without a tip: the window is made
    ASSERT_NE (owner.GetWindow(), nullptr);
    EXPECT_EQ (&owner.GetWindow()->getLookAndFeel(), &look);
    driver.hover ({60, 40});
    ASSERT_TRUE (
        DispatchMessagesUntil ([&] { return owner.GetWindow() != nullptr && owner.GetWindow()->isVisible(); }, 3000))
        << "the tip shows while the pointer rests on its component";
    EXPECT_EQ (owner.GetWindow()->getTipFor (area.tipped), "Left button");

    driver.hover ({150, 30}); // moving between children keeps the window
    EXPECT_TRUE (
        DispatchMessagesUntil ([&] { return owner.GetWindow() != nullptr && !Polls (*owner.GetWindow()); }, 3000))
        << "the window settled on the untipped child";
    EXPECT_NE (owner.GetWindow(), nullptr);

    driver.hover ({-40, -40}); // out of the window
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return owner.GetWindow() == nullptr; }, 1000))
        << "gone once the pointer left";
    UiDriver::pump (300); // a period: nothing may bring the window back in it
    EXPECT_EQ (owner.GetWindow(), nullptr) << "and nothing brings it back while outside";

    driver.hover ({60, 40}); // back in: the tip shows again
    ASSERT_NE (owner.GetWindow(), nullptr);
    EXPECT_TRUE (
        DispatchMessagesUntil ([&] { return owner.GetWindow() != nullptr && owner.GetWindow()->isVisible(); }, 3000));
    driver.hover ({-40, -40});
    EXPECT_TRUE (DispatchMessagesUntil ([&] { return owner.GetWindow() == nullptr; }, 1000));
}

namespace
{
// The desktop's timer is a private base too (see Polls).
bool DesktopWatchesThePointer()
{
    return ((juce::Timer&) juce::Desktop::getInstance()).isTimerRunning();
}
} // namespace

// While the pointer rests over the area nothing polls: the desktop's pointer watch stays off
// (the window hears the area's events instead) and the window's timer stops once settled; the
// area's events still reach the window, so a tip shows, follows the pointer and a press hides it.
TEST (TooltipOwner, NothingPollsWhileThePointerRests)
{
    qztest::TippedArea area;
    area.other.setTooltip ("Right button");
    zov::CustomFontLookAndFeel look;
    zov::TooltipOwner owner (area, look, 100);
    UiDriver driver (area, 200, 80);
    area.grabKeyboardFocus();
    ASSERT_TRUE (Focused (area));
    ASSERT_FALSE (DesktopWatchesThePointer()) << "no other desktop listener in this test";

    driver.hover ({60, 40});
    auto* window = owner.GetWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (DesktopWatchesThePointer()) << "the window is no listener of the desktop";
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return window->isVisible(); }, 3000))
        << "the tip shows while the pointer rests";
    ASSERT_TRUE (DispatchMessagesUntil ([&] { return !Polls (*window); }, 1000)) << "a tip on show needs no ticks";
    UiDriver::pump (300); // a period: the tip stays in it, and nothing ticks
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (Polls (*window));
    EXPECT_FALSE (DesktopWatchesThePointer());

    driver.hover ({150, 30}); // the area's move reaches the window: the other tip replaces it
    EXPECT_TRUE (Polls (*window));
    ASSERT_TRUE (DispatchMessagesUntil (
        [&]
        {
            auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
            return window->isVisible() && under == &area.other && !Polls (*window);
        },
        3000));

    driver.press ({150, 30}); // and a press hides it
    driver.release ({150, 30});
    EXPECT_TRUE (DispatchMessagesUntil ([&] { return !window->isVisible(); }, 3000));
    EXPECT_FALSE (DesktopWatchesThePointer());
}
