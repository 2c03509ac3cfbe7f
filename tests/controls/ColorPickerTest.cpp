/*
 * Drives zov::ColorPicker and its call-out box through a UiDriver and the message loop. The tests
 * check the current colour, the wheel marker, the RGB fields, the brightness slider, the
 * favourites grid, and the order in which the store is written and the owner's callbacks run.
 * PickerFixture builds a picker over a LoggingStore whose save writes into the same log the tests'
 * callbacks append to, so one vector records saving and callbacks in order. Wheel picks are
 * reported through the message loop, so those tests pump until a report appears and then drain
 * what is already queued before counting. CallOutRun shows a picker in a modal call-out and waits
 * for that picker to be deleted.
 */
#include "MessagePump.h"
#include "UiDriver.h"
#include <Controls/ColorPicker.h>
#include <Controls/ColorPickerCallOut.h>
#include <Controls/ControlPictures.h>

#include <gtest/gtest.h>

using qztest::UiDriver;

namespace
{
// A store that writes into a shared log, so the order of saving and callbacks shows.
struct LoggingStore : zov::InMemoryFavoriteColorStore
{
    // The log is held by reference, so the vector passed in must outlive the store; PickerFixture
    // meets this by declaring its log before its store.
    LoggingStore (std::vector<juce::uint32> initial, std::vector<std::string>& l)
        : zov::InMemoryFavoriteColorStore (std::move (initial))
        , log (l)
    {
    }
    // Logs "save" before delegating, so an attempt is recorded even when the base store refuses
    // it, and the base result is returned unchanged.
    bool SaveFavoriteColors (const std::vector<juce::uint32>& c) override
    {
        log.push_back ("save");
        return zov::InMemoryFavoriteColorStore::SaveFavoriteColors (c);
    }
    std::vector<std::string>& log;
};

// Each colour depends only on its index: i = 0 gives 0xFF100033 and i = 1 gives 0xFF200033, so
// storedColours(14) equals the first 14 entries of storedColours(16).
std::vector<juce::uint32> storedColours (int count)
{
    std::vector<juce::uint32> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back (0xFF000000u | (juce::uint32) (0x100000 * (i + 1) + 0x33));
    return colours;
}

struct PickerFixture
{
    // Members initialise in declaration order: log first so the store can bind to it, then the
    // store, whose address the picker takes. onColorChanged is attached only after the picker is
    // built, so notified never holds a report from construction.
    explicit PickerFixture (juce::Colour initial = juce::Colour (0xFFFF8040), std::vector<juce::uint32> stored = {})
        : store (std::move (stored), log)
        , picker (initial, &store)
    {
        // The cell bounds and wheel offsets checked below are measured at this size.
        picker.setSize (296, 550);
        picker.onColorChanged = [this] (juce::Colour c) { notified.push_back (c); };
    }

    // Turns a point in the wheel's own coordinates into picker coordinates by adding the wheel's
    // position, the form the driver's clicks take.
    juce::Point<int> inWheel (int x, int y) { return picker.GetWheel().getPosition() + juce::Point<int> (x, y); }
    juce::Point<int> cellCentre (int index) { return qztest::CentreIn (picker, picker.GetCell (index)); }

    // Counts the visible cells out of GetCellCount(); with three stored favourites, 3 of the 14
    // cells are visible.
    int visibleCells()
    {
        int n = 0;
        for (int i = 0; i < picker.GetCellCount(); ++i)
            n += picker.GetCell (i).isVisible() ? 1 : 0;
        return n;
    }

    // Shared by the store and by the callbacks the tests attach, so it holds one ordered history.
    std::vector<std::string> log;
    LoggingStore store;
    zov::ColorPicker picker;
    // Every current-colour report from onColorChanged, oldest first.
    std::vector<juce::Colour> notified;
};

// Types a value into one of the colour fields and commits it with Return.
void typeIntoField (UiDriver& driver, zov::ColorPicker& picker, int field, const juce::String& text,
                    juce::String* shownWhileTyping = nullptr)
{
    driver.click (picker.GetField (field));
    // ASSERT_NE inside a void helper only returns from this helper on failure; the calling test
    // carries on.
    ASSERT_NE (picker.GetField (field).getCurrentTextEditor(), nullptr);
    // Backspace comes before typing, so the field's content afterwards is judged as the typed text
    // alone.
    driver.key (juce::KeyPress (juce::KeyPress::backspaceKey));
    driver.type (text);
    auto* editor = picker.GetField (field).getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Read before Return, so the text shown while typing is checked separately from the committed
    // value.
    if (shownWhileTyping != nullptr)
        *shownWhileTyping = editor->getText();
    driver.key (juce::KeyPress (juce::KeyPress::returnKey));
}
} // namespace

TEST (ColorPicker, ConstructionMakesTheColourOpaqueAndSetsTheSlider)
{
    // A half-transparent start colour comes back with alpha 0xFF, and the empty log shows that
    // building the picker does not save.
    PickerFixture translucent (juce::Colour (0x80FF8040));
    EXPECT_EQ (translucent.picker.GetColor().getARGB(), 0xFFFF8040u);
    EXPECT_TRUE (translucent.log.empty());

    PickerFixture dim (juce::Colour (0xFF804020));
    // The brightest channel of 0xFF804020 is 0x80, so brightness 128/255 ≈ 0.502 shows as 50 on
    // the 0–100 slider.
    EXPECT_EQ (dim.picker.GetBrightnessSlider().getValue(), 50.0);

    PickerFixture red (juce::Colour (0xFFFF0000));
    // Brightness 0 leaves a dark trace of the red (0xFF030000) rather than black, and the
    // synchronous slider change reports exactly once.
    red.picker.GetBrightnessSlider().setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (red.picker.GetColor().getARGB(), 0xFF030000u);
    ASSERT_EQ (red.notified.size(), 1u);
    EXPECT_EQ (red.notified.back(), red.picker.GetColor());
}

TEST (ColorPicker, BrightnessRoundTripKeepsTheHue)
{
    PickerFixture f (juce::Colour (0xFFFF8040));
    // Dropping to 0 and raising back to 100 must restore each channel of 0xFF8040 within 1, so the
    // hue is not lost at the dark end.
    f.picker.GetBrightnessSlider().setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (f.picker.GetColor().getARGB(), 0xFF030101u);
    f.picker.GetBrightnessSlider().setValue (100.0, juce::sendNotificationSync);
    const auto back = f.picker.GetColor();
    EXPECT_NEAR (back.getRed(), 0xFF, 1);
    EXPECT_NEAR (back.getGreen(), 0x80, 1);
    EXPECT_NEAR (back.getBlue(), 0x40, 1);
}

TEST (ColorPicker, WheelPickSetsColourAndMarkerAndDragsCoalesce)
{
    PickerFixture f;
    UiDriver driver (f.picker);
    auto& wheel = f.picker.GetWheel();

    // The pick is reported through the message loop, so the test waits up to 5 s for it.
    driver.click (f.inWheel (40, 100));
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return !f.notified.empty(); }, 5000))
        << "the pick reported nothing";
    const auto pixel = wheel.GetImage().getPixelAt (40, 100);
    // The wheel colour is the image pixel under the click, and the 20 by 20 marker is centred on
    // it: (40 - 10, 100 - 10).
    EXPECT_EQ (wheel.wheelColour, pixel);
    EXPECT_EQ (wheel.marker.getBounds(), juce::Rectangle<int> (30, 90, 20, 20));
    // The current colour takes the pixel's hue and saturation at full brightness; alpha is forced
    // to 255 on both sides before comparing.
    EXPECT_EQ (f.picker.GetColor().withAlpha ((juce::uint8) 255),
               juce::Colour (pixel.getHue(), pixel.getSaturation(), 1.0f, (juce::uint8) 255));
    ASSERT_FALSE (f.notified.empty());
    EXPECT_EQ (f.notified.back(), f.picker.GetColor());

    // Outside the pick area the wheel colour stays, but the change still reports.
    const size_t before = f.notified.size();
    driver.click (f.inWheel (3, 3));
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return f.notified.size() > before; }, 5000));
    qztest::DispatchMessagesPostedSoFar(); // a second report would be posted with the first
    // wheelColour is still the pixel from the first click, and exactly one report came.
    EXPECT_EQ (wheel.wheelColour, pixel);
    EXPECT_EQ (f.notified.size(), before + 1);

    // Several drag events before the message loop runs arrive as one change.
    const size_t beforeDrag = f.notified.size();
    auto& peer = driver.peer();
    // Timestamps start ahead of the current time and rise by 10 ms per event, so each event is
    // later than the one before.
    juce::int64 t = juce::Time::currentTimeMillis() + 100000;
    const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The first event presses the button and the rest drag along y = 80; all of them reach the
    // peer before any message is dispatched.
    for (int x : {60, 62, 64, 66})
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, f.inWheel (x, 80).toFloat(), down,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               t += 10);
    // Empty modifiers release the button at the last drag point.
    peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, f.inWheel (66, 80).toFloat(), {},
                           juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                           t += 10);
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return f.notified.size() > beforeDrag; }, 5000));
    qztest::DispatchMessagesPostedSoFar(); // a second report would be posted with the first
    EXPECT_EQ (f.notified.size(), beforeDrag + 1);
    // The single report carries the last drag position (66, 80), not an earlier one.
    EXPECT_EQ (wheel.wheelColour, wheel.GetImage().getPixelAt (66, 80));
}

TEST (ColorPicker, FieldsCapWhileTypingAndACommitMovesTheMarker)
{
    PickerFixture f;
    UiDriver driver (f.picker);

    // Each pair is typed text and what field 1 must show: 300 is capped at 255, the letter in "7x"
    // is dropped, and -5 shows as 0.
    const std::pair<const char*, const char*> typing[] = {{"300", "255"}, {"7x", "7"}, {"-5", "0"}};
    for (auto [typed, shown] : typing)
    {
        juce::String whileTyping;
        typeIntoField (driver, f.picker, 1, typed, &whileTyping);
        EXPECT_EQ (whileTyping, shown) << typed;
        EXPECT_EQ (f.picker.GetField (1).getText(), shown) << typed;
    }
    juce::String whileTyping;
    // A field emptied by backspace shows 0 while typing.
    typeIntoField (driver, f.picker, 2, "", &whileTyping);
    EXPECT_EQ (whileTyping, "0");

    // A pasted number too long for an int is capped too, not wrapped.
    for (auto pasted : {"4294967296", "2147483648", "9223372036854775808", "99999999999999999999"})
        EXPECT_EQ (zov::RGBLabel::ComponentValue (pasted), 255) << pasted;

    // Cleared so that only the three commits below are counted; each committed field reports once,
    // hence 3.
    f.notified.clear();
    typeIntoField (driver, f.picker, 0, "40");
    typeIntoField (driver, f.picker, 1, "200");
    typeIntoField (driver, f.picker, 2, "90");
    // Typing 40, 200 and 90 must give exactly this opaque colour.
    const auto typed = juce::Colour ((juce::uint8) 40, (juce::uint8) 200, (juce::uint8) 90, (juce::uint8) 255);
    EXPECT_EQ (f.picker.GetColor(), typed);
    EXPECT_EQ (f.notified.size(), 3u);
    EXPECT_EQ (f.notified.back(), typed);

    const auto& image = f.picker.GetWheel().GetImage();
    // The marker must sit on a pixel with the same RGB as the one FindNearestWheelColor picks for
    // the typed colour; the check is by colour, not position, and alpha is not compared.
    const auto nearest = zov::ColorPicker::FindNearestWheelColor (image, typed);
    const auto centre = f.picker.GetWheel().marker.getBounds().getCentre();
    const auto under = image.getPixelAt (centre.x, centre.y);
    EXPECT_EQ (under.getRed(), nearest.getRed());
    EXPECT_EQ (under.getGreen(), nearest.getGreen());
    EXPECT_EQ (under.getBlue(), nearest.getBlue());
}

TEST (ColorPicker, NearestWheelColourIsExact)
{
    // The wheel picture is read straight from ControlPictures; no picker is built in this test.
    const auto wheel = zov::ControlPictures::Get (zov::PictureId::ColourWheel);
    // A colour taken from the pick area finds itself.
    for (auto p : {juce::Point<int> (75, 20), juce::Point<int> (120, 100), juce::Point<int> (75, 75)})
    {
        const auto c = wheel.getPixelAt (p.x, p.y);
        // A colour sampled from inside the pick area must come back with the identical ARGB value.
        EXPECT_EQ (zov::ColorPicker::FindNearestWheelColor (wheel, c).getARGB(), c.getARGB());
    }
    // With a 150 by 150 area, the corner (3, 3) and the top-edge point (75, 4) are outside while
    // (75, 10) is inside, so at x = 75 the boundary lies between y = 4 and y = 10.
    EXPECT_FALSE (zov::ColorPicker::ColorWheel::IsInPickArea (3, 3, 150, 150));
    EXPECT_FALSE (zov::ColorPicker::ColorWheel::IsInPickArea (75, 4, 150, 150));
    EXPECT_TRUE (zov::ColorPicker::ColorWheel::IsInPickArea (75, 10, 150, 150));
}

TEST (ColorPicker, FavouritesTable)
{
    {
        // Three stored favourites fill 3 of the 14 cells; cell 1's bounds fix the grid layout at
        // the fixture's size.
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (3));
        EXPECT_EQ (f.picker.GetCellCount(), 14);
        EXPECT_EQ (f.visibleCells(), 3);
        EXPECT_EQ (f.picker.GetCell (1).getBounds(), juce::Rectangle<int> (56, 400, 24, 24));

        UiDriver driver (f.picker);
        // Add appends the current colour at the end and shows one more cell.
        driver.click (f.picker.GetAddButton());
        ASSERT_EQ (f.picker.GetFavorites().size(), 4u);
        EXPECT_EQ (f.picker.GetFavorites().back(), f.picker.GetColor());
        EXPECT_EQ (f.visibleCells(), 4);

        // Select the first and third, remove: the rest close up in their order.
        const auto all = f.picker.GetFavorites();
        // Clicking cells 0 and 2 leaves both selected, so Remove drops both.
        driver.click (f.cellCentre (0));
        driver.click (f.cellCentre (2));
        driver.click (f.picker.GetRemoveButton());
        const std::vector<juce::Colour> expected{all[1], all[3]};
        EXPECT_EQ (f.picker.GetFavorites(), expected);
        EXPECT_EQ (f.visibleCells(), 2);
        // Cell 0 now shows the old second favourite: after removal, the cells follow the list
        // order.
        EXPECT_EQ (f.picker.GetCell (0).colour, all[1]);
        EXPECT_TRUE (f.log.empty()); // nothing stored before OK
    }
    {
        // A full grid of 14 ignores Add: neither the list nor the visible cells change.
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (14));
        UiDriver driver (f.picker);
        const auto before = f.picker.GetFavorites();
        driver.click (f.picker.GetAddButton());
        EXPECT_EQ (f.picker.GetFavorites(), before);
        EXPECT_EQ (f.visibleCells(), 14);
    }
    {
        // All sixteen stored favourites stay in the list, but only cells 0 to 13 are given a size;
        // cell 15 has empty bounds.
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (16));
        EXPECT_EQ (f.picker.GetFavorites().size(), 16u);
        EXPECT_TRUE (f.picker.GetCell (13).getBounds().getWidth() == 24);
        EXPECT_TRUE (f.picker.GetCell (15).getBounds().isEmpty()); // only 14 are laid out
        UiDriver driver (f.picker);
        driver.click (f.picker.GetAddButton()); // the grid counts as full
        EXPECT_EQ (f.picker.GetFavorites().size(), 16u);
        // Remove with nothing selected still trims the list to its first 14 entries.
        driver.click (f.picker.GetRemoveButton()); // rebuilds from the first 14
        EXPECT_EQ (f.picker.GetFavorites().size(), 14u);
        driver.click (f.picker.GetOkButton());
        // OK saves those 14; because storedColours(14) is a prefix of storedColours(16), this
        // compares the first 14 originally stored.
        EXPECT_EQ (f.store.colours, storedColours (14));
    }
}

TEST (ColorPicker, OkSavesOnceBeforeItsCallbacksAndCancelKeepsTheStore)
{
    {
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (2));
        // Each callback records whether the picker is still visible when it runs.
        f.picker.onOk = [&] { f.log.push_back (f.picker.isVisible() ? "ok (shown)" : "ok (hidden)"); };
        f.picker.onClosed = [&] { f.log.push_back (f.picker.isVisible() ? "closed (shown)" : "closed (hidden)"); };
        f.picker.onCancel = [&] { f.log.push_back ("cancel"); };
        UiDriver driver (f.picker);
        driver.click (f.picker.GetAddButton());
        driver.click (f.picker.GetOkButton());
        // The save comes first, onOk runs while the picker is still shown, and onClosed runs after
        // it has been hidden.
        const std::vector<std::string> expected{"save", "ok (shown)", "closed (hidden)"};
        EXPECT_EQ (f.log, expected);
        ASSERT_EQ (f.store.colours.size(), 3u);
        // The added colour is stored last, as ARGB, and the store was written exactly once.
        EXPECT_EQ (f.store.colours[2], f.picker.GetColor().getARGB());
        EXPECT_EQ (f.store.saveCount, 1);
    }
    {
        // A store that keeps nothing: the user is told before the box closes, the grid is the store's.
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (2));
        f.store.failSaves = true;
        std::function<void()> closeBox;
        // Acknowledge is replaced, so the failure notice is logged and its close callback kept
        // instead of a box being shown.
        f.picker.prompter.Acknowledge =
            [&] (const juce::String& title, const juce::String& text, std::function<void()> closed)
        {
            f.log.push_back ((title + ": " + text).toStdString());
            closeBox = std::move (closed);
        };
        f.picker.onOk = [&] { f.log.push_back ("ok"); };
        UiDriver driver (f.picker);
        driver.click (f.picker.GetAddButton());
        driver.click (f.picker.GetOkButton());
        EXPECT_TRUE (f.picker.isVisible()) << "open until the failure has been read";
        ASSERT_TRUE (closeBox != nullptr);
        // Running the kept callback acts as the user closing the notice; only then is the picker
        // hidden and onOk run.
        closeBox();
        EXPECT_FALSE (f.picker.isVisible());
        const std::vector<std::string> expected{
            "save", "Favorite colors: The favorite colors were not saved: the settings file cannot be written.", "ok"};
        EXPECT_EQ (f.log, expected);
        // The refused save leaves the store unchanged, and the grid goes back to its two stored
        // favourites.
        EXPECT_EQ (f.store.colours, storedColours (2));
        EXPECT_EQ (f.picker.GetFavorites().size(), 2u);
        EXPECT_EQ (f.visibleCells(), 2);
    }
    {
        // A favourite picked and the favourites left as they are: nothing to save, so a store
        // that keeps nothing has nothing to tell; OK takes the colour and closes.
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (2));
        f.store.failSaves = true;
        f.picker.prompter.Acknowledge = [&] (const juce::String&, const juce::String& text, std::function<void()>)
        { f.log.push_back (text.toStdString()); };
        f.picker.onOk = [&] { f.log.push_back ("ok"); };
        UiDriver driver (f.picker);
        // Picking favourite 1 changes only the current colour, so OK attempts no save: the log has
        // no "save" entry and no notice.
        driver.click (f.cellCentre (1));
        driver.click (f.picker.GetOkButton());
        EXPECT_EQ (f.log, std::vector<std::string>{"ok"});
        EXPECT_FALSE (f.picker.isVisible());
        EXPECT_EQ (f.picker.GetColor().getARGB(), storedColours (2)[1]);
    }
    {
        PickerFixture f (juce::Colour (0xFFFF8040), storedColours (2));
        f.picker.onCancel = [&] { f.log.push_back ("cancel"); };
        f.picker.onClosed = [&] { f.log.push_back (f.picker.isVisible() ? "closed (shown)" : "closed (hidden)"); };
        UiDriver driver (f.picker);
        // Add shows a third cell before Cancel is pressed.
        driver.click (f.picker.GetAddButton());
        EXPECT_EQ (f.visibleCells(), 3);
        driver.click (f.picker.GetCancelButton());
        // Cancel runs before onClosed, which sees the picker hidden; the store is untouched and
        // the grid returns to 2 cells.
        const std::vector<std::string> expected{"cancel", "closed (hidden)"};
        EXPECT_EQ (f.log, expected);
        EXPECT_EQ (f.store.colours, storedColours (2));
        EXPECT_EQ (f.visibleCells(), 2);
    }
}

TEST (ColorPicker, EveryChangeOfTheCurrentColourIsReported)
{
    // The grid starts full, so the Add below changes no favourite.
    PickerFixture f (juce::Colour (0xFFFF8040), storedColours (14));
    UiDriver driver (f.picker);

    // Choosing a favourite makes it current; adding (on a full grid) makes the wheel colour
    // current again, and the owner hears of both, so OK confirms what the mouse shows.
    driver.click (f.cellCentre (5));
    EXPECT_EQ (f.picker.GetColor().getARGB(), storedColours (14)[5]);
    ASSERT_FALSE (f.notified.empty());
    EXPECT_EQ (f.notified.back().getARGB(), storedColours (14)[5]);

    // The wheel and the slider show the favourite now: adding takes it again.
    driver.click (f.picker.GetAddButton());
    // The wheel and slider rebuild the favourite only approximately, so each channel may be off by
    // up to 2.
    const auto favourite = juce::Colour (storedColours (14)[5]);
    EXPECT_NEAR (f.picker.GetColor().getRed(), favourite.getRed(), 2);
    EXPECT_NEAR (f.picker.GetColor().getGreen(), favourite.getGreen(), 2);
    EXPECT_NEAR (f.picker.GetColor().getBlue(), favourite.getBlue(), 2);
    EXPECT_EQ (f.notified.back(), f.picker.GetColor());
    // The green field is refreshed to the new current colour.
    EXPECT_EQ (f.picker.GetField (1).getText(), juce::String (f.picker.GetColor().getGreen()));

    // The add action deselected the cell; the next press selects it again.
    EXPECT_FALSE (f.picker.GetCell (5).selected);
    // Reselecting restores the favourite's exact ARGB rather than the approximation.
    driver.click (f.cellCentre (5));
    EXPECT_TRUE (f.picker.GetCell (5).selected);
    EXPECT_EQ (f.picker.GetColor().getARGB(), storedColours (14)[5]);
}

// A chosen favourite is what every part of the picker shows (fields, the marker on the wheel at
// the favourite's hue and saturation, the brightness), and what OK hands on.
TEST (ColorPicker, AChosenFavouriteShowsInTheFieldsMarkerAndBrightness)
{
    // The list holds a grey with saturation 0, pure green and two mixed colours; index i in this
    // list is also cell i.
    const std::vector<juce::uint32> favourites{0xFF204060, 0xFFC04080, 0xFF808080, 0xFF00FF00};
    for (int index = 0; index < (int) favourites.size(); ++index)
    {
        const auto favourite = juce::Colour (favourites[(size_t) index]);
        SCOPED_TRACE (favourite.toDisplayString (false).toStdString());
        // A fresh fixture for each favourite, so the selection and OK from one pass do not carry
        // into the next.
        PickerFixture f (juce::Colour (0xFFFF8040), favourites);
        juce::Colour taken;
        f.picker.onOk = [&] { taken = f.picker.GetColor(); };
        UiDriver driver (f.picker);
        driver.click (f.cellCentre (index));

        EXPECT_EQ (f.picker.GetField (0).getText(), juce::String (favourite.getRed()));
        EXPECT_EQ (f.picker.GetField (1).getText(), juce::String (favourite.getGreen()));
        EXPECT_EQ (f.picker.GetField (2).getText(), juce::String (favourite.getBlue()));
        // The slider shows brightness as a whole percentage: for 0xFF204060 the brightest channel
        // is 0x60, 96/255 ≈ 0.376, shown as 38.
        EXPECT_EQ (f.picker.GetBrightnessSlider().getValue(), juce::roundToInt (favourite.getBrightness() * 100.0f));

        const auto& wheel = f.picker.GetWheel();
        const auto centre = wheel.marker.getBounds().getCentre();
        const auto under = wheel.GetImage().getPixelAt (centre.x, centre.y);
        // The pick area stops a little short of the wheel's rim, where the full colours are.
        EXPECT_NEAR (under.getSaturation(), favourite.getSaturation(), 0.1f) << "marker at " << centre.toString();
        // Hue is checked only above saturation 0.1, because a grey such as 0xFF808080 has no
        // defined hue.
        if (favourite.getSaturation() > 0.1f)
        {
            // Hue wraps at 1, so the shorter way round is used: hues 0.98 and 0.01 are 0.97 apart,
            // and the complement 0.03 is what gets compared.
            const float hueApart = std::abs (under.getHue() - favourite.getHue());
            EXPECT_LT (juce::jmin (hueApart, 1.0f - hueApart), 0.03f) << "marker at " << centre.toString();
        }
        // The marker carries the favourite exactly, even where the pixel under it only comes
        // close.
        EXPECT_EQ (wheel.marker.colour, favourite);

        driver.click (f.picker.GetOkButton());
        // Rebuilds a colour from the field texts after OK, to check that OK hands on what the
        // fields display.
        const auto shown = juce::Colour ((juce::uint8) f.picker.GetField (0).getText().getIntValue(),
                                         (juce::uint8) f.picker.GetField (1).getText().getIntValue(),
                                         (juce::uint8) f.picker.GetField (2).getText().getIntValue());
        EXPECT_EQ (taken, shown) << "OK takes what the fields show";
        EXPECT_EQ (taken, favourite);
    }
}

namespace
{
struct CallOutRun
{
    // Sets the foreground probe, shows the picker in a call-out anchored at (300, 300, 20, 20),
    // then clears the probe. The run with a true probe still closes afterwards, so the box acts on
    // the probe in force when it was created.
    explicit CallOutRun (bool anotherAppInFront)
    {
        zov::ColorPickerCallOutBoxCallback::SetForegroundProbe ([anotherAppInFront] { return anotherAppInFront; });
        // The picker is created with new and handed to the call-out; content follows it through a
        // SafePointer, which becomes null once the picker is deleted.
        auto* picker = new zov::ColorPicker (juce::Colour (0xFF00FF00), &store);
        picker->setSize (296, 550);
        // Counts onDismissed calls, which the tests compare with how the box was closed.
        picker->onDismissed = [this] { ++dismissed; };
        content = picker;
        box = &zov::ShowColorPickerCallOut (picker, {300, 300, 20, 20}, nullptr);
        zov::ColorPickerCallOutBoxCallback::SetForegroundProbe ({});
    }

    // Pumps until the box and its picker are gone (the modal callback has run and been
    // deleted), at most `ms`; returns whether they went.
    bool waitForClose (int ms)
    {
        // Pumps in 20 ms steps, so the wait is ms rounded up to a multiple of 20.
        for (int waited = 0; waited < ms && content != nullptr; waited += 20)
            UiDriver::pump (20);
        return content == nullptr;
    }

    juce::Component::SafePointer<zov::ColorPicker> content;

    zov::InMemoryFavoriteColorStore store;
    juce::CallOutBox* box = nullptr;
    int dismissed = 0;
};
} // namespace

TEST (ColorPickerCallOut, OnlyACloseWithoutAChoiceReportsDismissal)
{
    // Exit result 0 must report one dismissal; results 1 and 2 must report none.
    for (auto [result, expected] : {std::pair<int, int>{0, 1}, {1, 0}, {2, 0}})
    {
        CallOutRun run (false);
        ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return run.box->isShowing(); }, 5000));
        // The box is the only modal component, so the exitModalState below ends this box.
        ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
        run.box->exitModalState (result);
        // Closing finishes through the message loop, so the test waits for the picker to go before
        // reading dismissed.
        EXPECT_TRUE (run.waitForClose (2000));
        EXPECT_EQ (run.dismissed, expected) << result;
    }
}

TEST (ColorPickerCallOut, AnotherProgramInFrontClosesTheBox)
{
    {
        CallOutRun run (false);
        ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return run.box->isShowing(); }, 5000));
        UiDriver::pump (500); // a period of more than two timer ticks, in which the box stays
        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);
        run.box->exitModalState (1);
        EXPECT_TRUE (run.waitForClose (2000));
    }
    // With the probe reporting another program in front, the box closes by itself within 3 s and
    // counts as one dismissal.
    CallOutRun run (true);
    EXPECT_TRUE (run.waitForClose (3000));
    EXPECT_EQ (run.dismissed, 1);
}
