// An animated preview in a real window stops its timer once it cannot be seen and starts again
// when it is shown.
#include "IconicWindow.h"

#include "MessagePump.h"
#include <Lighting/MouseBreathingComponent.h>

#include <gtest/gtest.h>

#include <functional>

using namespace zov::sarvik;

namespace
{
class CountedBreathing : public MouseBreathingComponent
{
public:
    void timerCallback() override
    {
        ++ticks;
        MouseBreathingComponent::timerCallback();
    }
    int ticks = 0;
};

} // namespace

TEST (PreviewPause, StopsWithinOneTickWhileUnseenAndResumesWhenShown)
{
    juce::Component window, container;
    CountedBreathing preview;
    window.setBounds (50, 50, 400, 560);
    container.setBounds (window.getLocalBounds());
    preview.setBounds (40, 40, 301, 480);
    window.addAndMakeVisible (container);
    container.addAndMakeVisible (preview);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    window.setVisible (true);
    preview.SetEffect (true, juce::Colour (0xff00b1ff), juce::Colour (0xffff0000), 100, 100); // from every 16 ms
    // Ticks come every 16 ms; on a busy machine a few may take longer than that.
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return preview.ticks > 3; }, 5000)) << preview.ticks;

    const struct
    {
        const char* name;
        std::function<void()> hide, show;
        std::function<bool()> known; // the program knows it is unseen (a minimise comes from the server)
    } ways[] = {
        {"preview hidden", [&] { preview.setVisible (false); }, [&] { preview.setVisible (true); }, [] { return true; }},
        {"ancestor hidden", [&] { container.setVisible (false); }, [&] { container.setVisible (true); },
         [] { return true; }},
        {"minimised", [&] { ASSERT_TRUE (qztool::SetIconic (*window.getPeer(), true)); },
         [&] { ASSERT_TRUE (qztool::SetIconic (*window.getPeer(), false)); },
         [&] { return window.getPeer()->isMinimised(); }},
    };
    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.name);
        way.hide();
        ASSERT_TRUE (qztest::DispatchMessagesUntil (way.known, 5000));
        preview.ticks = 0;
        // Time passing is the point: the ticks that would come meanwhile are counted.
        qztest::DispatchMessagesFor (400);
        EXPECT_LE (preview.ticks, 1) << "at most the tick that finds it unseen";
        EXPECT_FALSE (preview.isTimerRunning());
        EXPECT_TRUE (preview.IsPausedUnseen());

        way.show();
        // The breath's frames stay up to 7 steps of 16 ms, or the dark end's pause.
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return preview.ticks > 3; }, 5000)) << preview.ticks;
        EXPECT_TRUE (preview.isTimerRunning());
    }
    window.removeFromDesktop();
}
