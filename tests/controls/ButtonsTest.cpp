/*
 * Tests the custom controls in two ways: placed in a host, driven with a simulated pointer through
 * UiDriver and checked by reading pixels from snapshots, or by calling their static layout and
 * compose helpers directly. GUIButton gets a state fill for each of its four primary and active
 * combinations, and calls onClick only while active. CustomAlertWindow places its buttons from
 * layout numbers and reports its result through its own window. Picture and layout-number
 * providers are global, so each test that sets one clears it right after building the control; the
 * control keeps what it read, and later tests see the defaults again.
 */
#include "MessagePump.h"
#include "UiDriver.h"
#include <Common/Interface/InterfaceFont.h>
#include <Controls/ControlPictures.h>
#include <Controls/ControlSeams.h>
#include <Controls/CustomAlertWindow.h>
#include <Controls/CustomFontLookAndFeel.h>
#include <Controls/GUIButton.h>

#include <gtest/gtest.h>

using qztest::UiDriver;

namespace
{
// Puts the control at the origin of a parent with a fixed size, 200 by 60 by default, so driver
// points are the same in the host and in the control and points past the control are free for
// parking the pointer.
struct Host : juce::Component
{
    explicit Host (juce::Component& child, int w = 200, int h = 60)
    {
        addAndMakeVisible (child);
        child.setTopLeftPosition (0, 0);
        setSize (w, h);
    }
};
} // namespace

TEST (GUIButton, StatePicturesShowTheFillOfTheirSet)
{
    struct Row
    {
        bool primary, active;
        juce::uint32 normal, over, down;
    };
    // The inactive rows repeat one fill for all three states, so hover and press change nothing on
    // an inactive button of either kind.
    const Row table[] = {{true, true, 0xFF00B1FF, 0xFF008DCC, 0xFF006A99},
                         {false, true, 0xFF004666, 0xFF003851, 0xFF002A3D},
                         {true, false, 0xFF484848, 0xFF484848, 0xFF484848},
                         {false, false, 0xFF484848, 0xFF484848, 0xFF484848}};
    for (const auto& row : table)
    {
        zov::GUIButton button ("OK", row.primary, row.active);
        EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (0, 0, 154, 36));
        Host host (button);
        UiDriver driver (host);
        driver.hover ({190, 50}); // start with the pointer beside the button
        // Pixel (100, 2) lies inside the 154-wide button near its top edge; (100, 18) is its
        // middle, since 18 is half of the height 36.
        EXPECT_EQ (driver.snapshot().getPixelAt (100, 2).getARGB(), row.normal);
        driver.hover ({100, 18});
        EXPECT_EQ (driver.snapshot().getPixelAt (100, 2).getARGB(), row.over);
        driver.press ({100, 18});
        EXPECT_EQ (driver.snapshot().getPixelAt (100, 2).getARGB(), row.down);
        driver.release ({100, 18});
    }
}

TEST (GUIButton, OnlyAnActiveButtonReachesOnClick)
{
    // Built inactive, so the first click must not count.
    zov::GUIButton button ("Apply", true, false);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    Host host (button);
    UiDriver driver (host);

    // The point (77, 18) is the centre of the 154 by 36 button.
    driver.click ({77, 18});
    EXPECT_EQ (clicks, 0);

    // The compose count changes only when a state actually changes, so setting the value it
    // already has must leave it equal.
    const int composed = button.GetComposeCount();
    button.SetActive (false); // unchanged: nothing recomposed
    EXPECT_EQ (button.GetComposeCount(), composed);

    button.SetActive (true);
    driver.click ({77, 18});
    EXPECT_EQ (clicks, 1);

    button.onClick = nullptr;
    driver.click ({77, 18}); // an empty callback is simply skipped
    EXPECT_EQ (clicks, 1);
}

TEST (GUIButton, WiderButtonKeepsTheCapAndStretchesTheBody)
{
    zov::GUIButton button ("A much longer caption", true, true);
    button.setSize (300, 36);
    Host host (button, 320, 40);
    UiDriver driver (host);
    // (310, 38) is outside the 300 by 36 button but inside the 320 by 40 host, so the snapshot
    // shows the normal fill.
    driver.hover ({310, 38});
    const auto shot = driver.snapshot();
    EXPECT_EQ (shot.getPixelAt (1, 34).getARGB(), 0xFF161616u); // through the cut corner
    // Points 30 and 297 are near both ends of the 300-wide body; both show the normal fill, so the
    // body spans the full width.
    EXPECT_EQ (shot.getPixelAt (30, 2).getARGB(), 0xFF00B1FFu);
    EXPECT_EQ (shot.getPixelAt (297, 2).getARGB(), 0xFF00B1FFu);
}

TEST (GUIButton, MissingPicturesDrawNothingAndTheButtonStillWorks)
{
    // Every picture id now yields an empty image while the button is built.
    zov::ControlPictures::SetProvider ([] (zov::PictureId) { return juce::Image(); });
    zov::GUIButton button ("OK", true, true);
    zov::ControlPictures::SetProvider ({});
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    Host host (button);
    UiDriver driver (host);
    // The same value the previous test reads through the cut corner, so no fill was drawn where
    // the normal state's would be.
    EXPECT_EQ (driver.snapshot().getPixelAt (100, 2).getARGB(), 0xFF161616u);
    driver.click ({77, 18});
    EXPECT_EQ (clicks, 1);
}

TEST (CustomAlertWindow, ButtonLayoutTable)
{
    using R = juce::Rectangle<int>;
    struct Row
    {
        bool cancel, ok;
        int cancelWidth, okWidth;
        R expectCancel, expectOk;
    };
    // For a 500-wide window the buttons are centred with a 16 pixel gap: 130 + 16 + 130 = 276 and
    // (500 - 276) / 2 = 112, so OK starts at 112 + 130 + 16 = 258. A lone OK sits at (500 - 130) /
    // 2 = 185, and every button is 36 high at y 154.
    const Row table[] = {{true, true, 130, 130, R (112, 154, 130, 36), R (258, 154, 130, 36)},
                         {false, true, 130, 130, R(), R (185, 154, 130, 36)},
                         {true, true, 110, 150, R (112, 154, 110, 36), R (238, 154, 150, 36)},
                         {false, false, 130, 130, R(), R()}};
    for (const auto& row : table)
    {
        const auto places =
            zov::CustomAlertWindow::LayoutButtons (500, row.cancel, row.cancelWidth, row.ok, row.okWidth);
        EXPECT_EQ (places.cancel, row.expectCancel);
        EXPECT_EQ (places.ok, row.expectOk);
    }

    // The widths come from the layout numbers of the "Privacy" section.
    zov::ControlSeams::SetLayoutNumberProvider (
        [] (const juce::String& section, const juce::String& key, int fallback)
        { return section == "Privacy" ? (key == "OkayButtonWidth" ? 150 : 110) : fallback; });
    // The provider answers 150 for OkayButtonWidth and 110 for any other Privacy key, the widths
    // of the table's third row, so the expected bounds are that row's.
    zov::CustomAlertWindow alert ("Title", "Question?", "Yes", "No", {}, juce::MessageBoxIconType::QuestionIcon,
                                  nullptr);
    zov::ControlSeams::SetLayoutNumberProvider ({});
    ASSERT_NE (alert.GetOkButton(), nullptr);
    ASSERT_NE (alert.GetCancelButton(), nullptr);
    EXPECT_EQ (alert.GetOkButton()->getBounds(), R (238, 154, 150, 36));
    EXPECT_EQ (alert.GetCancelButton()->getBounds(), R (112, 154, 110, 36));
    // Caller texts only decide which buttons exist.
    EXPECT_EQ (alert.GetOkButton()->GetText(), "OK");
    EXPECT_EQ (alert.GetCancelButton()->GetText(), "Cancel");

    // With empty OK and Cancel texts, no buttons are made at all.
    zov::CustomAlertWindow none ("Title", "Message", {}, {}, {}, juce::MessageBoxIconType::NoIcon, nullptr);
    EXPECT_EQ (none.GetOkButton(), nullptr);
    EXPECT_EQ (none.GetCancelButton(), nullptr);
}

namespace
{
// The alert is already a window of its own: drive it through that window's peer.
void clickInWindow (juce::Component& window, juce::Point<int> at)
{
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Static, so event times keep rising across calls and every event is 10 ms after the previous
    // one.
    static juce::int64 time = juce::Time::currentTimeMillis();
    const auto pos = at.toFloat();
    // The three events are a move with no button held, a left-button press and a release, which
    // make one click at the same point.
    for (auto mods :
         {juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::ModifierKeys()})
    {
        // Keeps the global modifier state in line with the event, so code reading it while
        // handling the event sees the same buttons.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, pos, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 10);
        qztest::DispatchMessagesPostedSoFar(); // what the event posted runs before the next, as for a person
    }
}
} // namespace

TEST (CustomAlertWindow, ResultsThroughItsOwnWindow)
{
    enum Action
    {
        ClickOk,
        ClickCancel,
        PressEscape
    };
    // OK gives 1; Cancel and Escape both give 0.
    const std::pair<Action, int> table[] = {{ClickOk, 1}, {ClickCancel, 0}, {PressEscape, 0}};
    for (auto [action, expected] : table)
    {
        auto alert =
            std::make_unique<zov::CustomAlertWindow> ("Set values of Gaming Mouse", "Restore?", "OK", "Cancel",
                                                      juce::String(), juce::MessageBoxIconType::NoIcon, nullptr);
        // -1 is outside the possible results, so it marks that the callback has not run yet.
        int result = -1;
        // The last argument leaves deletion to the unique_ptr when the alert is dismissed.
        alert->enterModalState (true, juce::ModalCallbackFunction::create ([&] (int r) { result = r; }), false);
        ASSERT_TRUE (alert->isShowing());
        qztest::DispatchMessagesPostedSoFar(); // what showing it posted (focus, layout) runs first
        if (action == ClickOk)
            clickInWindow (*alert, qztest::CentreIn (*alert, *alert->GetOkButton()));
        else if (action == ClickCancel)
            clickInWindow (*alert, qztest::CentreIn (*alert, *alert->GetCancelButton()));
        else
            alert->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        // The modal callback arrives through the message loop, so messages are pumped for up to
        // 5000 ms until it sets a result.
        EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return result >= 0; }, 5000)) << "no result: " << action;
        EXPECT_EQ (result, expected) << action;
    }
}

TEST (CustomAlertWindow, BackgroundPieces)
{
    // Composed at the window's own size of 500 by 206.
    const auto background = zov::CustomAlertWindow::ComposeBackground (500, 206);
    EXPECT_EQ (background.getPixelAt (10, 59).getARGB(), 0xFF003345u); // line under the title
    EXPECT_EQ (background.getPixelAt (250, 100).getARGB(), 0xFF161616u);
    EXPECT_EQ (background.getPixelAt (0, 205).getAlpha(), 0);            // the cut corner
    EXPECT_EQ (background.getPixelAt (250, 205).getARGB(), 0xFF003345u); // bottom border
}

TEST (CustomAlertWindow, IsCentredAtItsFinalSize)
{
    juce::Component owner;
    // The owner's centre is (550, 470), so the 500 by 206 alert should sit with its top left at
    // about (300, 367); a margin of 1 allows for rounding.
    owner.setBounds (100, 120, 900, 700);
    owner.addToDesktop (0);
    zov::CustomAlertWindow alert ("Title", "A message", "OK", "Cancel", {}, juce::MessageBoxIconType::NoIcon, &owner);
    EXPECT_EQ (alert.getWidth(), 500);
    EXPECT_EQ (alert.getHeight(), 206);
    const auto centre = alert.getScreenBounds().getCentre();
    const auto expected = owner.getScreenBounds().getCentre();
    EXPECT_NEAR (centre.x, expected.x, 1);
    EXPECT_NEAR (centre.y, expected.y, 1);
    owner.removeFromDesktop();
}

TEST (CustomFontLookAndFeel, InterfaceFontEverywhere)
{
    zov::CustomFontLookAndFeel feel;
    juce::TextButton button;
    // The font height is 0.6 of the button height, 36 giving 21.6; a height of 0 still gives 0.1
    // rather than 0.
    EXPECT_FLOAT_EQ (feel.getTextButtonFont (button, 36).getHeight(), 21.6f);
    EXPECT_FLOAT_EQ (feel.getTextButtonFont (button, 0).getHeight(), 0.1f);

    // The requests differ in family, size and style, yet each must resolve to the interface
    // typeface.
    const juce::Font requests[] = {juce::Font ("Serif", 12.0f, juce::Font::bold),
                                   juce::Font (20.0f, juce::Font::italic),
                                   juce::Font ("Anything", 30.0f, juce::Font::plain)};
    for (const auto& request : requests)
    {
        auto typeface = feel.getTypefaceForFont (request);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), zov::sarvik::GetInterfaceTypefaceName());
    }
}
