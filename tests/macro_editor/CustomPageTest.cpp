/*
 * Tests for the custom macro page, the name-length rule, the single/multiple key switch and one
 * row of the macro list, each built directly and driven by UiDriver or by direct calls to its
 * handlers. The page is built from a MacroSet record and read back through BuildMacroRecord, so
 * each case compares what it put in with what the page returns. Mode changes, control notices and
 * row drags take effect only when their posted messages run, so the tests pump the queue with
 * DispatchMessagesUntil and DispatchMessagesPostedSoFar before checking. Rows show their menu
 * through a replaceable showMenu callback, which the tests set so they can choose an item without
 * a real popup.
 */
#include "MacroTestSupport.h"
#include "MessagePump.h"

#include <Common/Mouse/MouseDataCache.h>
#include <Macro/KeyButtonsComponent.h>
#include <Macro/MacroEditPage1_Mouse.h>
#include <Macro/MacroListComponent_Mouse.h>
#include <Macro/MacroNameRestriction.h>

using namespace macrotest;
using zov::KeyButtonsComponent;
using zov::MacroEditPage1_Mouse;
using zov::MacroListComponent_Mouse;
using zov::MacroNameRestriction;

namespace
{
// The part of the page that shows, by name.
std::vector<std::string> Shown (MacroEditPage1_Mouse& p)
{
    // Names are pushed in the fixed order of parts, not in layout order, so every expected vector
    // must list them in that same order.
    std::vector<std::string> shown;
    const std::pair<const char*, juce::Component*> parts[] = {{"keystroke", &p.GetKeystrokeRecorder()},
                                                              {"sequence", &p.GetSequenceRecorder()},
                                                              {"repeat", &p.GetRepeatBox()},
                                                              {"repeat caption", &p.GetRepeatCaption()},
                                                              {"check", &p.GetFixedDelayCheck()},
                                                              {"delay caption", &p.GetFixedDelayCaption()},
                                                              {"delay", &p.GetFixedDelayField()}};
    for (const auto& [name, c] : parts)
        if (c->isVisible())
            shown.push_back (name);
    return shown;
}

// Two keys, 0x41 then 0x42, each given as a type 1 and a type 2 event, with a type 0 event of 220
// between them; the sequence cases expect this list back unchanged.
const std::vector<MacroEvent> kAB{{1, 0x41}, {2, 0x41}, {0, 220}, {1, 0x42}, {2, 0x42}};
} // namespace

TEST (CustomMacroPage, InitialStateFollowsTheType)
{
    using V = std::vector<std::string>;
    // Every part except the keystroke recorder, in the order Shown reports them.
    const std::vector<std::string> sequenceParts{"sequence", "repeat",        "repeat caption",
                                                 "check",    "delay caption", "delay"};
    struct Case
    {
        uint8_t type;
        bool singleKey;
        V shown;
    };
    // Type 0 shows the keystroke recorder but does not put the switch in single-key mode, and type
    // 3 shows only the repeat box and its caption. Every case starts from Predefined (25), and the
    // name field shows "Copy" whatever the type.
    const Case table[] = {
        {1, true, {"keystroke"}},
        {2, false, sequenceParts},
        {0, false, {"keystroke"}},
        {3, false, {"repeat", "repeat caption"}},
    };
    for (const auto& c : table)
    {
        auto record = Predefined (25, "me");
        record.MacroType = c.type;
        MacroEditPage1_Mouse page (record);
        EXPECT_EQ (page.GetKeySwitch().IsSingleKeyMode(), c.singleKey) << (int) c.type;
        EXPECT_EQ (Shown (page), c.shown) << (int) c.type;
        EXPECT_EQ (page.GetNameField().getText(), "Copy") << (int) c.type;
    }

    // A stored name longer than the rule stays until the user shortens it.
    auto longName = Keystroke (juce::String::repeatedString ("x", 10000) + "\nsecond line", "me", 1);
    // The 10000-character name and its line break are only checked when the user types, so
    // building the record without touching the field returns the name unchanged.
    MacroEditPage1_Mouse page (longName);
    EXPECT_EQ (page.BuildMacroRecord().Name, longName.Name);
}

TEST (CustomMacroPage, NameTakesTwentyEightBytesOfWholeCharacters)
{
    struct Case
    {
        const char* staying;
        const char* input;
        const char* accepted;
    };
    // FitInput returns the longest prefix of input that fits beside staying, counting 2 bytes per
    // character against 28 bytes. For example, 12 staying characters use 24 bytes, so "xyz" gives
    // "xy", and a four-byte pair fits but is dropped whole when only 2 bytes remain. Input stops
    // at its first line break, so "\r\nab" gives nothing.
    const Case table[] = {
        {"", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMN"},
        {"ABCDEFGHIJKLMN", "O", ""},
        {"ABCDEFGHIJKL", "xyz", "xy"},
        {"Macro 15", "abcdefgh", "abcdef"},                       // a default name leaves room
        {"ABCDEFGHIJKL", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"}, // a pair takes the last 4 bytes
        {"ABCDEFGHIJKLM", "\xf0\x9f\x98\x80", ""},                // 2 bytes left: never half a pair
        {"\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97",
         "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97\xe5\x90\x97",
         "\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c\xe4\xbd\xa0\xe5\xa5\xbd\xe5\x90\x97"},
        {"", "ab\ncd", "ab"},
        {"", "\r\nab", ""},
    };
    for (const auto& c : table)
    {
        const auto staying = juce::String::fromUTF8 (c.staying);
        const auto input = juce::String::fromUTF8 (c.input);
        const auto expected = juce::String::fromUTF8 (c.accepted);
        EXPECT_EQ (MacroNameRestriction::FitInput (staying, input), expected) << c.staying << " + " << c.input;
    }

    // Typed and pasted into the real field, with a selection replaced.
    MacroEditPage1_Mouse page (Keystroke ("", "me", 1));
    qztest::UiDriver driver (page);
    auto& field = page.GetNameField();
    driver.click (qztest::CentreIn (page, field));
    driver.type ("ABCDEFGHIJKLMNOP");
    EXPECT_EQ (field.getText(), "ABCDEFGHIJKLMN");
    // Selected text does not count as staying: 12 characters remain, which leaves room for 2 of
    // the 3 typed.
    field.setHighlightedRegion ({12, 14});
    driver.type ("xyz");
    EXPECT_EQ (field.getText(), "ABCDEFGHIJKLxy");
    field.setText ("", false);
    // A paste is cut both at its line break and at the limit, so 14 characters of the first line
    // remain.
    field.insertTextAtCaret ("Line one is long\nLine two"); // what a paste does
    EXPECT_EQ (field.getText(), "Line one is lo");
    EXPECT_EQ (page.BuildMacroRecord().Name, "Line one is lo");
}

TEST (CustomMacroPage, FixedDelayIsNormalisedAfterTyping)
{
    // A sequence record, since the fixed-delay controls show only for sequences (see the type
    // table above).
    auto record = Sequence ("Seq", "me", 1, kAB);
    record.DelayTimeState = true;
    record.DelayTime = 5; // stored below the floor
    MacroEditPage1_Mouse page (record);
    qztest::UiDriver driver (page);
    auto& field = page.GetFixedDelayField();
    EXPECT_EQ (field.getText(), "10");
    EXPECT_TRUE (page.GetSequenceRecorder().IsFixedDelayEnabled());
    EXPECT_EQ (page.GetSequenceRecorder().GetFixedDelay(), 10);

    struct Case
    {
        const char* typed;
        const char* inField;
        int normalised;
    };
    // The field keeps only digits and at most five of them ("1e9" becomes "19", "123456" becomes
    // "12345"). The timer then clamps the value to 10 through 60000, and an empty field becomes
    // 10.
    const Case table[] = {{"60001", "60001", 60000},  {"5", "5", 10},  {"", "", 10},
                          {"123456", "12345", 12345}, {"-5", "5", 10}, {"1e9", "19", 19},
                          {"99999", "99999", 60000}};
    for (const auto& c : table)
    {
        driver.click (qztest::CentreIn (page, field));
        field.selectAll();
        driver.key (juce::KeyPress (juce::KeyPress::backspaceKey));
        driver.type (c.typed);
        EXPECT_EQ (field.getText(), c.inField) << c.typed;
        // Typing only starts the page's timer; the test calls timerCallback itself instead of
        // waiting for it to fire.
        EXPECT_TRUE (page.isTimerRunning()) << c.typed;
        page.timerCallback();
        EXPECT_FALSE (page.isTimerRunning());
        EXPECT_EQ (field.getText(), juce::String (c.normalised)) << c.typed;
        EXPECT_EQ (page.GetSequenceRecorder().GetFixedDelay(), c.normalised) << c.typed;
    }

    // A value typed just before OK has not reached the recorder yet.
    field.setText ("700", true);
    // "700" has not been through the timer yet, so the record still carries 60000, the value
    // normalised from the last case ("99999").
    EXPECT_EQ (page.BuildMacroRecord().DelayTime, 60000);

    // Unticking makes the field read-only and turns the recorder's switch off.
    driver.click (qztest::CentreIn (page, page.GetFixedDelayCheck()));
    EXPECT_FALSE (page.GetSequenceRecorder().IsFixedDelayEnabled());
    EXPECT_TRUE (field.isReadOnly());
    // Ticking the check again gives the recorder the field's pending "700" without the timer
    // having run.
    driver.click (qztest::CentreIn (page, page.GetFixedDelayCheck()));
    EXPECT_FALSE (field.isReadOnly());
    EXPECT_EQ (page.GetSequenceRecorder().GetFixedDelay(), 700);
}

TEST (CustomMacroPage, BuildMacroRecordByModeRepeatAndDelay)
{
    struct Case
    {
        const char* what;
        MacroSet start;
        bool switchMode;
        int repeatId;
        bool tick;
        int repeatOption, repeatData, type;
        std::vector<MacroEvent> events;
        bool delayState;
        int delayTime;
    };
    auto key = Keystroke ("K", "me", 1, {0xA2, 0xA0, 0x41});
    key.DelayTimeState = true;
    key.DelayTime = 333;
    key.RepeatOption = 3;
    auto seq = Sequence ("S", "me", 1, kAB);
    // A keystroke read back from a button carries delays after its modifiers; only keys count.
    auto readBack = Keystroke ("R", "me", 1);
    readBack.Macro = {{1, 0xA2}, {0, 0}, {1, 0x41}, {2, 0x41}, {2, 0xA2}};

    // What the page builds from key's three keys: a type 1 event for each key in order, then type
    // 2 events in reverse order.
    const std::vector<MacroEvent> keyEvents{{1, 0xA2}, {1, 0xA0}, {1, 0x41}, {2, 0x41}, {2, 0xA0}, {2, 0xA2}};
    // Single-key mode forces RepeatOption 1 and RepeatData 0 even when repeat id 3 is selected.
    // For a sequence, repeat ids 2 and 3 give option and data 2 and 3. Switching the mode empties
    // the events and turns the delay off.
    const Case table[] = {
        {"single key keeps delay, forces no repeat", key, false, 3, false, 1, 0, 1, keyEvents, true, 333},
        {"read-back keystroke",
         readBack,
         false,
         1,
         false,
         1,
         0,
         1,
         {{1, 0xA2}, {1, 0x41}, {2, 0x41}, {2, 0xA2}},
         false,
         0},
        {"sequence, repeat once", seq, false, 2, false, 2, 2, 2, kAB, false, 0},
        {"sequence, repeat twice, fixed delay", seq, false, 3, true, 3, 3, 2, kAB, true, 800},
        {"keystroke switched to multiple keys", key, true, 1, false, 1, 0, 2, {}, false, 0},
        {"sequence switched to single key", seq, true, 2, false, 1, 0, 1, {}, false, 0},
    };
    for (const auto& c : table)
    {
        auto start = c.start;
        // The 800 is placed in the record before the page is built, and ticking the check below
        // then enables it; the sequence case without a tick expects delay off and 0.
        if (c.tick)
            start.DelayTime = 800;
        MacroEditPage1_Mouse page (start);
        if (c.switchMode)
        {
            auto& s = page.GetKeySwitch();
            const bool single = s.IsSingleKeyMode();
            (single ? s.GetMultipleKeysButton() : s.GetSingleKeyButton()).mouseDown (AnyMouseEvent (s));
            EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return s.IsSingleKeyMode() != single; }, 5000))
                << c.what << ": the mode never changed";
            EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the page never heard of the mode";
        }
        page.GetRepeatBox().setSelectedId (c.repeatId);
        if (c.tick)
            page.GetFixedDelayCheck().triggerClick();
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the controls' notices never ran";
        const auto r = page.BuildMacroRecord();
        EXPECT_EQ (r.RepeatOption, c.repeatOption) << c.what;
        EXPECT_EQ (r.RepeatData, c.repeatData) << c.what;
        EXPECT_EQ ((int) r.MacroType, c.type) << c.what;
        EXPECT_EQ (r.Macro, c.events) << c.what;
        EXPECT_EQ (r.DelayTimeState, c.delayState) << c.what;
        EXPECT_EQ (r.DelayTime, c.delayTime) << c.what;
        EXPECT_EQ (r.ID, "me");
    }
}

TEST (CustomMacroPage, BluetoothNoticeFollowsTheCache)
{
    // The cache is shared by the whole program, so the test clears it again before it ends.
    auto* cache = zov::MouseDataCache::GetInstance();
    zov::SarvikMouseInfo bluetooth;
    bluetooth.connectionType = 2;
    bluetooth.devicePath = "/dev/hidraw7";
    cache->SetMouseInfo (bluetooth);

    MacroEditPage1_Mouse page (Keystroke ("K", "me", 1));
    // Counts only pixels that are exactly opaque yellow inside the notice area of a fresh
    // snapshot.
    auto yellowIn = [&page]
    {
        const auto image = page.createComponentSnapshot (page.getLocalBounds(), true, 1.0f);
        const auto area = page.GetNoticeArea();
        int yellow = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                yellow += image.getPixelAt (x, y).getARGB() == 0xffffff00u;
        return yellow;
    };
    // The notice area starts at x 274, is 316 wide and ends at y 742, with whatever height the
    // page gives it.
    EXPECT_EQ (page.GetNoticeArea(), juce::Rectangle<int> (274, 742 - page.GetNoticeArea().getHeight(), 316,
                                                           page.GetNoticeArea().getHeight()));
    EXPECT_GT (yellowIn(), 50);

    // The cache is emptied and a disconnect is emitted, and after both steps no yellow remains.
    cache->SetMouseInfo ({});
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, {});
    EXPECT_EQ (yellowIn(), 0);
}

TEST (KeyModeSwitch, SlantDecidesAndTheModeChangesWhenTheMessageArrives)
{
    KeyButtonsComponent keys (true);
    qztest::UiDriver driver (keys);
    struct Hit
    {
        juce::Point<int> at;
        const char* id;
    };
    // The border between the two buttons is slanted. At x 120, y 30 hits the first button and y 2
    // the second; at y 16, x 60 hits the first and x 182 the second.
    const Hit table[] = {{{120, 30}, "keybutton1"}, {{120, 2}, "keybutton2"}, {{20, 18}, "keybutton1"},
                         {{200, 18}, "keybutton2"}, {{100, 1}, "keybutton1"}, {{150, 34}, "keybutton2"},
                         {{60, 16}, "keybutton1"},  {{182, 16}, "keybutton2"}};
    for (const auto& h : table)
    {
        auto* hit = keys.getComponentAt (h.at);
        ASSERT_NE (hit, nullptr) << h.at.toString();
        EXPECT_EQ (hit->getComponentID(), h.id) << h.at.toString();
    }

    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;
    keys.addChangeListener (&listener);
    EXPECT_TRUE (keys.GetSingleKeyButton().IsPressed());

    // mouseDown is called directly so that the mode can be checked before the message arrives.
    keys.GetMultipleKeysButton().mouseDown (AnyMouseEvent (keys));
    EXPECT_TRUE (keys.IsSingleKeyMode()) << "not before the message is handled";
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return listener.calls > 0; }, 5000)) << "no notice";
    EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()); // a second notice would have come by now
    EXPECT_FALSE (keys.IsSingleKeyMode());
    EXPECT_EQ (listener.calls, 1);
    EXPECT_FALSE (keys.GetSingleKeyButton().IsPressed());
    EXPECT_FALSE (keys.GetMultipleKeysButton().IsPressed());
    // After the change the active caption is white and the inactive one grey.
    EXPECT_EQ (keys.GetMultipleCaption().findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
    EXPECT_EQ (keys.GetSingleCaption().findColour (juce::Label::textColourId).getARGB(), 0xffbdbdbdu);

    // A click on the active option, here on its caption, notifies again.
    driver.click ({182, 16});
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return listener.calls > 1; }, 5000)) << "no notice";
    EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()); // a second notice would have come by now
    EXPECT_EQ (listener.calls, 2);
    EXPECT_FALSE (keys.IsSingleKeyMode());
    keys.removeChangeListener (&listener);

    KeyButtonsComponent multiple (false);
    EXPECT_FALSE (multiple.IsSingleKeyMode());
    EXPECT_EQ (multiple.GetMultipleCaption().findColour (juce::Label::textColourId).getARGB(), 0xffffffffu);
    // Pixel (230, 30) and pixel (5, 5) pin the two colours the switch paints when it starts in
    // multiple mode.
    const auto image = multiple.createComponentSnapshot (multiple.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (230, 30).getARGB(), 0xff003345u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff161616u);
}

TEST (MacroRow, MenuOffersTheInstalledCallbacksOnRightClickOnly)
{
    struct Case
    {
        bool edit, remove;
        std::vector<juce::String> items;
    };
    // The menu holds one item for each callback installed. With none installed, a right click
    // still opens a menu, and the menu is empty.
    const Case table[] = {{false, false, {}}, {true, false, {"Edit"}}, {true, true, {"Edit", "Delete"}}};
    for (const auto& c : table)
    {
        MacroListComponent_Mouse row (Keystroke ("K", "me", 1), 0);
        std::vector<juce::String> offered;
        int menus = 0;
        row.showMenu = [&] (juce::PopupMenu& menu, std::function<void (int)> chosen)
        {
            ++menus;
            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                offered.push_back (it.getItem().text);
            // Choosing 0 acts as a dismissal, so no callback may run.
            chosen (0);
        };
        int calls = 0;
        if (c.edit)
            row.onEdit = [&] (int, MacroSet&) { ++calls; };
        if (c.remove)
            row.onDelete = [&] (int, MacroSet&) { ++calls; };
        // Left and middle presses must not open the menu; only the right press below does.
        row.mouseDown (AnyMouseEvent (row, juce::ModifierKeys::leftButtonModifier));
        row.mouseDown (AnyMouseEvent (row, juce::ModifierKeys::middleButtonModifier));
        EXPECT_EQ (menus, 0);
        row.mouseDown (AnyMouseEvent (row, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (menus, 1);
        EXPECT_EQ (offered, c.items);
        EXPECT_EQ (calls, 0) << "dismissed";
    }
}

TEST (MacroRow, LabelAfterEditShowsTheRecordAsTheCallbackLeftIt)
{
    struct Case
    {
        MacroSet before, after;
        const char* shown;
    };
    // The label shows the name for a custom record and "Redo" for Predefined (29). It is empty for
    // Predefined (31) and for the unknown 999.
    const Case table[] = {
        {Predefined (25, "me"), Keystroke ("Mine", "me", 1), "Mine"},
        {Keystroke ("Mine", "me", 1), Predefined (29, "me"), "Redo"},
        {Keystroke ("Mine", "me", 1), Predefined (31, "me"), ""},
        {Keystroke ("Mine", "me", 1), Predefined (999, "me"), ""},
    };
    for (const auto& c : table)
    {
        MacroListComponent_Mouse row (c.before, 1);
        // The menu is skipped and Edit chosen at once, so the row's label is updated from whatever
        // the callback wrote into the record.
        row.showMenu = [] (juce::PopupMenu&, std::function<void (int)> chosen)
        { chosen (MacroListComponent_Mouse::MenuEdit); };
        row.onEdit = [&c] (int, MacroSet& r) { r = c.after; };
        row.mouseDown (AnyMouseEvent (row, juce::ModifierKeys::rightButtonModifier));
        EXPECT_EQ (row.GetDisplayText(), c.shown);
        EXPECT_EQ (row.GetMacroSet(), c.after);
    }
}

TEST (MacroRow, DragsCoalesceIntoOneRequest)
{
    MacroListComponent_Mouse row (Keystroke ("K", "me", 1), 0);
    struct Listener : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++calls; }
        int calls = 0;
    } listener;
    row.addChangeListener (&listener);
    // Three drags with different buttons post one change notice between them, and the row keeps
    // its dragging state until SetDragging (false) is called.
    for (auto mods : {juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                      juce::ModifierKeys::leftButtonModifier})
        row.mouseDrag (AnyMouseEvent (row, mods));
    EXPECT_TRUE (row.IsDragging());
    EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar()) << "the drags' notices never ran";
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (row.IsDragging());
    row.SetDragging (false);
    EXPECT_FALSE (row.IsDragging());
    row.removeChangeListener (&listener);

    // The row is 324 by 40, and its first child sits at x 60 and y 10, right of the icon block
    // checked at (2, 2).
    EXPECT_EQ (row.getBounds(), juce::Rectangle<int> (0, 0, 324, 40));
    EXPECT_EQ (row.getChildComponent (0)->getBounds(), juce::Rectangle<int> (60, 10, 264, 22));
    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (2, 2).getARGB(), 0xff003345u);    // icon block
    EXPECT_EQ (image.getPixelAt (322, 20).getARGB(), 0xff003345u); // body frame, right
    EXPECT_EQ (image.getPixelAt (100, 0).getARGB(), 0xff003345u);  // body frame, top
}
