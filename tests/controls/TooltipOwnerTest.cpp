#include "Controls/TooltipOwner.h"
#include "Controls/CustomFontLookAndFeel.h"
#include "UiDriver.h"

#include <gtest/gtest.h>

using qztest::UiDriver;

namespace
{
struct Area : juce::Component
{
    Area()
    {
        setWantsKeyboardFocus (true);
        tipped.setTooltip ("Left button");
        tipped.setBounds (20, 20, 80, 40);
        addAndMakeVisible (tipped);
        plain.setBounds (120, 20, 60, 40);
        addAndMakeVisible (plain);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    juce::Label tipped, plain;
};

bool PumpUntil (const std::function<bool()>& done, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 20)
    {
        if (done())
            return true;
        UiDriver::pump (20);
    }
    return done();
}
} // namespace

// The tooltip window lives only while the pointer is over the area; a tip shows as before.
TEST (TooltipOwner, WindowOnlyWhileThePointerIsInsideAndTipsStillShow)
{
    Area area;
    CustomFontLookAndFeel look;
    zov::TooltipOwner owner (area, look, 100);
    UiDriver driver (area, 200, 80);
    area.grabKeyboardFocus(); // tips are for the foreground program
    UiDriver::pump (100);
    EXPECT_EQ (owner.GetWindow(), nullptr) << "no pointer yet: nothing polls";

    driver.hover ({140, 40}); // a child without a tip: the window is made
    ASSERT_NE (owner.GetWindow(), nullptr);
    EXPECT_EQ (&owner.GetWindow()->getLookAndFeel(), &look);
    driver.hover ({60, 40});
    ASSERT_TRUE (PumpUntil ([&] { return owner.GetWindow() != nullptr && owner.GetWindow()->isVisible(); }, 3000))
        << "the tip shows while the pointer rests on its component";
    EXPECT_EQ (owner.GetWindow()->getTipFor (area.tipped), "Left button");

    driver.hover ({150, 30}); // moving between children keeps the window
    UiDriver::pump (50);
    EXPECT_NE (owner.GetWindow(), nullptr);

    driver.hover ({-40, -40}); // out of the window
    ASSERT_TRUE (PumpUntil ([&] { return owner.GetWindow() == nullptr; }, 1000)) << "gone once the pointer left";
    UiDriver::pump (300);
    EXPECT_EQ (owner.GetWindow(), nullptr) << "and nothing brings it back while outside";

    driver.hover ({60, 40}); // back in: the tip shows again
    ASSERT_NE (owner.GetWindow(), nullptr);
    EXPECT_TRUE (PumpUntil ([&] { return owner.GetWindow() != nullptr && owner.GetWindow()->isVisible(); }, 3000));
    driver.hover ({-40, -40});
    EXPECT_TRUE (PumpUntil ([&] { return owner.GetWindow() == nullptr; }, 1000));
}
