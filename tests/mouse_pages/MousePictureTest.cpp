/*
 * Tests of the mouse picture (MouseComponent) and its hotspot buttons against a simulated mouse.
 * They cover captions and unsaved marks taken from the cache and the macro library, hub signals,
 * drops and the right-click menu, and assignments or restores on a mouse that stalls, falls silent
 * or is replaced. Connect plugs the mouse and builds the cache before a picture is made, because
 * the picture reads the cache and library when it is constructed. Assignments run off the message
 * thread, so each test pumps messages until its callback fires. Table tests call TearDown and
 * SetUp between cases to get a fresh data folder, mouse.json and bus.
 */
#include "HeldMouse.h"
#include "MousePagesFixture.h"
#include "StoppedMouse.h"

#include <Common/Mouse/MouseMacroCommon.h>
#include <MouseSettings/MouseComponent.h>

using namespace mousepagestest;
using mousecoretest::HeldMouse;
using mousecoretest::MessageThreadAnswersWithin;
using zov::MouseComponent;

namespace
{
using MousePictureTest = MousePagesTest;

// The event bytes that ForwardRuns puts in slot 5; the tests look at names and assignment, not at
// these events.
const std::vector<std::array<uint8_t, 6>> kMacroA = {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}};

// Makes the cache read a macro called `name` on the Forward button (button 5), whose default
// caption is "Forward button".
void ForwardRuns (SimState& s, const std::u16string& name)
{
    PutMacro (s, 5, name, kMacroA);
    ButtonRunsMacro (s, 5, 5, 0);
}

// The commands an assignment of a library macro to `button` sends a mouse that answers (Forward
// runs "F"), in order; and the index of the first write with `code` among them (-1: none).
std::vector<qzmou::sim::Bytes> AssignmentCommands (int button,
                                                   const std::function<std::shared_ptr<SimMouse>()>& connect,
                                                   const std::function<MacroSet()>& macro, PromptLog& log)
{
    // Called here, not by the test, so the mouse and its cache exist before the picture reads them
    // when it is constructed.
    auto mouse = connect();
    MouseComponent picture;
    log.Attach (picture.GetPrompter());
    // Cleared once the picture exists, so the returned reports start with the assignment's own
    // commands.
    mouse->ClearWritten();
    std::optional<bool> result;
    picture.AssignMacroToButton (button, macro(), [&result] (bool ok) { result = ok; });
    // The result comes back through the message loop; this allows up to 1000 rounds of 10 ms,
    // about ten seconds.
    for (int i = 0; i < 1000 && !result.has_value(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_EQ (result, std::optional<bool> (true));
    // Returned even when the assignment failed; the EXPECT above reports that case.
    return mouse->WrittenReports();
}

// Index of the first report with the write command (0x40) at byte 1 and `code` at byte 2; reports
// of two bytes or fewer are skipped. For example, if the first 0x1A write is the fourth report,
// the result is 3.
int FirstWrite (const std::vector<qzmou::sim::Bytes>& written, int code)
{
    for (int i = 0; i < (int) written.size(); ++i)
        if (written[(size_t) i].size() > 2 && written[(size_t) i][1] == 0x40 && written[(size_t) i][2] == code)
            return i;
    return -1;
}

// The three things a hotspot shows, compared as one so a failed EXPECT_EQ prints all of them
// through operator<<.
struct Shown
{
    std::string caption;
    bool assigned;
    bool unsaved;
    bool operator== (const Shown& o) const
    {
        return caption == o.caption && assigned == o.assigned && unsaved == o.unsaved;
    }
};

std::ostream& operator<< (std::ostream& out, const Shown& s)
{
    // Prints, for example, "F" assigned unsaved, or just "Forward button" for an untouched button.
    return out << '"' << s.caption << '"' << (s.assigned ? " assigned" : "") << (s.unsaved ? " unsaved" : "");
}

Shown ShownOn (MouseComponent& picture, int button)
{
    auto& b = picture.GetButton (button);
    return {b.GetCaption().toStdString(), b.IsAssigned(), b.IsUnsaved()};
}

MacroSet LibraryA (const juce::String& name)
{
    // A keystroke macro of one key, down then up, with RepeatOption 1, so Keystroke sets
    // RepeatData to 0.
    return Keystroke (name, {0x41});
}

juce::MouseEvent RightClickOn (juce::Component& target)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (5.0f, 5.0f);
    // The same component is passed as event component and originator, with the right-button
    // modifier and a click count of 1, so mouseDown treats it as a right click at (5, 5).
    return juce::MouseEvent (source, at, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target,
                             &target, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), 1, false);
}
} // namespace

// The same rule at construction and on channel 2: a cached macro shows its name, marked when the
// library lacks it; buttons without one show their default caption.
TEST_F (MousePictureTest, CaptionsAndMarksFollowCacheAndLibrary)
{
    struct Case
    {
        const char* what;
        bool mouse;
        std::vector<MacroSet> library;
        Shown forward;
    };
    const std::vector<Case> cases = {
        {"no mouse", false, {}, {"Forward button", false, false}},
        {"macro in the library", true, {LibraryA ("F")}, {"F", true, false}},
        {"macro missing from the library", true, {}, {"F", true, true}},
        {"library macro of another name", true, {LibraryA ("G")}, {"F", true, true}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set before the mouse and the picture so that construction reads this library.
        SetLibrary (c.library);
        // The "no mouse" case skips Connect, so the cache holds no macros and the Forward button
        // keeps its default caption.
        if (c.mouse)
            Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
        MouseComponent picture;
        EXPECT_EQ (ShownOn (picture, 5), c.forward);
        // The Left button runs no macro in any case, so it never takes a name or a mark.
        EXPECT_EQ (ShownOn (picture, 1), (Shown{"Left button", false, false}));

        // Channel 2 after the buttons were reset must bring the same state back.
        picture.ResetButtonCaptions();
        // Once ResetButtonCaptions has cleared the captions, only this signal can bring the cached
        // name and the library mark back.
        zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, {});
        EXPECT_EQ (ShownOn (picture, 5), c.forward);
        // Each case needs a fresh data folder, mouse.json and bus, so TearDown and SetUp run
        // between cases.
        TearDown();
        SetUp();
    }
}

TEST_F (MousePictureTest, DisconnectResetsOnlyWhenNoMouseIsLeft)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
    MouseComponent picture;
    auto& hub = zov::SignalHub::GetInstance();

    // A disconnect signal alone keeps the captions while the cache still holds the mouse.
    hub.EmitMouseInfo (zov::MouseDisconnect, {}); // the cache still holds the mouse
    EXPECT_EQ (ShownOn (picture, 5).caption, "F");

    // Once the cache has dropped the device, the same signal resets the button to its default
    // caption.
    zov::MouseDataCache::GetInstance()->OnMouseRemoved (device);
    hub.EmitMouseInfo (zov::MouseDisconnect, {});
    EXPECT_EQ (ShownOn (picture, 5), (Shown{"Forward button", false, false}));
}

TEST_F (MousePictureTest, NameOperationsTable)
{
    struct Case
    {
        const char* what;
        std::vector<MacroSet> library;
        std::function<void (MouseComponent&)> op;
        bool forwardUnsaved;
    };
    const std::vector<Case> cases = {
        {"renamed away from F", {LibraryA ("X")}, [] (MouseComponent& p) { p.OnMacroRenamed ("F", "X"); }, true},
        {"renamed to F, now in the library",
         {LibraryA ("F")},
         [] (MouseComponent& p) { p.OnMacroRenamed ("Old", "F"); },
         false},
        {"same name, still in the library",
         {LibraryA ("F")},
         [] (MouseComponent& p) { p.OnMacroRenamed ("F", "F"); },
         false},
        {"deleted", {}, [] (MouseComponent& p) { p.MarkMacroUnsaved ("F"); }, true},
        {"saved from the button", {}, [] (MouseComponent& p) { p.MarkMacroSaved ("F"); }, false},
        {"created with the name", {LibraryA ("F")}, [] (MouseComponent& p) { p.RefreshMacroSavedState ("F"); }, false},
        {"a name no button runs", {}, [] (MouseComponent& p) { p.MarkMacroSaved ("f"); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
        MouseComponent picture; // built with an empty library: marked
        ASSERT_TRUE (picture.GetButton (5).IsUnsaved());
        // Changed after construction, so only the operation below can update the mark.
        SetLibrary (c.library);
        c.op (picture);
        EXPECT_EQ (ShownOn (picture, 5), (Shown{"F", true, c.forwardUnsaved}));
        TearDown();
        SetUp();
    }
}

TEST_F (MousePictureTest, ADestroyedPictureLeavesNoHubListener)
{
    {
        // Made and destroyed at once; the two emits below must not reach it, and the test passes
        // if they run without a crash.
        MouseComponent picture;
    }
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, {});
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, {});
}

TEST_F (MousePictureTest, HotspotDropsAndMenu)
{
    zov::MouseButton button (4, "Backward button");
    std::vector<MacroSet> offered;
    bool accept = false;
    // Records each offer and answers with `accept`, which lets one callback both refuse and accept
    // drops.
    button.dropCallback = [&] (int type, const MacroSet& r, zov::MouseButton::Done done)
    {
        EXPECT_EQ (type, 4);
        offered.push_back (r);
        done (accept);
    };

    zov::MacroListComponent_Mouse functionRow (Predefined (4), 1);
    const juce::DragAndDropTarget::SourceDetails fromRow (juce::var (0), &functionRow, {});
    EXPECT_TRUE (button.isInterestedInDragSource (fromRow));
    // A source whose description is this string is refused even though it is a row.
    EXPECT_FALSE (button.isInterestedInDragSource ({juce::var ("row dIsAbLeD"), &functionRow, {}}));

    auto shown = [&button] {
        return Shown{button.GetCaption().toStdString(), button.IsAssigned(), button.IsUnsaved()};
    };

    // Refused: nothing changes.
    button.itemDropped (fromRow);
    ASSERT_EQ (offered.size(), 1u);
    EXPECT_EQ (offered[0].PredefinedMacroID, 4);
    EXPECT_EQ (shown(), (Shown{"Backward button", false, false}));

    // Accepted: a predefined function shows its function name, whatever the record is called.
    accept = true;
    auto renamed = Predefined (4);
    // The record's name differs on purpose: the caption comes from function 4 ("Double click"),
    // not from Name.
    renamed.Name = "<{4}>";
    zov::MacroListComponent_Mouse libraryRow (renamed, 0);
    button.itemDropped ({juce::var (1), &libraryRow, {}});
    EXPECT_EQ (shown(), (Shown{"Double click", true, false}));

    // A source that is not a row is ignored.
    juce::Component stranger;
    // A source that is not a row never reaches dropCallback, so the offer count stays at 2.
    button.itemDropped ({juce::var (0), &stranger, {}});
    EXPECT_EQ (offered.size(), 2u);

    // The menu offers saving only while marked; each choice goes to its rule.
    std::vector<int> menus;
    int choice = 0;
    button.ShowPopupMenu = [&] (std::function<void (int)> chosen)
    {
        // Notes 2 when the menu opened on a marked button and 1 otherwise, then picks `choice` at
        // once.
        menus.push_back (button.IsUnsaved() ? 2 : 1);
        chosen (choice);
    };
    int restored = 0, savedToLocal = 0;
    // Both callbacks count their calls and always report success, since the incremented count is
    // above zero.
    button.restoreCallback = [&] (int, zov::MouseButton::Done done) { done (++restored > 0); };
    button.saveCallback = [&] (int, zov::MouseButton::Done done) { done (++savedToLocal > 0); };

    button.SetAssignedCaption ("M", true, true);
    choice = zov::MouseButton::SaveToLocalItem;
    button.mouseDown (RightClickOn (button));
    EXPECT_EQ (shown(), (Shown{"M", true, false}));
    choice = zov::MouseButton::RestoreDefaultsItem;
    button.mouseDown (RightClickOn (button));
    EXPECT_EQ (shown(), (Shown{"Backward button", false, false}));
    // The restore left the button unassigned, so no menu opens and `menus` keeps two entries.
    button.mouseDown (RightClickOn (button)); // unassigned: no menu
    EXPECT_EQ (menus, (std::vector<int>{2, 1}));
    EXPECT_EQ (restored, 1);
    EXPECT_EQ (savedToLocal, 1);
}

// A button's assignment or restore waits for a mouse that stopped answering on the device
// worker: the window goes on, the picture is greyed and refuses another operation meanwhile, and
// once the mouse answers the outcome is what the mouse holds.
TEST_F (MousePictureTest, AssignmentsOnAStalledMouseLeaveTheWindowAlive)
{
    const struct
    {
        const char* name;
        std::function<void (MouseComponent&, zov::MouseButton::Done)> act;
        int button;
        std::string cachedName; // empty: no macro on the button
    } cases[] = {
        {"drop a macro",
         [] (MouseComponent& p, zov::MouseButton::Done done)
         { p.AssignMacroToButton (4, LibraryA ("K"), std::move (done)); },
         4, "K"},
        {"restore the button",
         [] (MouseComponent& p, zov::MouseButton::Done done) { p.RestoreButtonDefault (5, std::move (done)); }, 5, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
        MouseComponent picture;
        PromptLog log;
        log.Attach (picture.GetPrompter());
        // Held by a shared pointer that the callback captures, so an answer after this iteration
        // still writes to live storage.
        auto result = std::make_shared<std::optional<bool>>();
        {
            // The mouse holds its answers while `held` is in scope; leaving the block lets it
            // answer.
            HeldMouse held (*mouse);
            c.act (picture, [result] (bool ok) { *result = ok; });
            ASSERT_TRUE (held.WaitForACommand()) << "the picture asked the mouse nothing";
            EXPECT_TRUE (MessageThreadAnswersWithin (500)) << "the window cannot repaint";
            EXPECT_TRUE (picture.IsWorking());
            EXPECT_FALSE (picture.GetButton (1).isEnabled()) << "no input while the mouse works";
            std::optional<bool> second;
            // Issued while the first operation waits; it must be refused synchronously, not queued
            // behind the first.
            picture.AssignMacroToButton (3, LibraryA ("M"), [&second] (bool ok) { second = ok; });
            EXPECT_EQ (second, std::optional<bool> (false)) << "a second operation is refused at once";
            EXPECT_FALSE (result->has_value());
        }
        // Pumps until the picture is idle and the first callback has come, at most about ten
        // seconds.
        for (int i = 0; i < 1000 && (picture.IsWorking() || !result->has_value()); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_EQ (*result, std::optional<bool> (true));
        EXPECT_FALSE (picture.IsWorking());
        EXPECT_TRUE (picture.GetButton (1).isEnabled());
        const auto names = zov::MouseDataCache::GetInstance()->GetMacroNames();
        const auto it = names.find (c.button);
        EXPECT_EQ (it == names.end() ? std::string() : it->second.toStdString(), c.cachedName)
            << "the picture's cache holds what the mouse runs";
        // The button runs its macro slot exactly when a name is cached: true for the drop ("K"),
        // false for the restore ("").
        EXPECT_EQ (mouse->State().buttons[(size_t) (c.button - 1)].function == zov::sarvik::ToMacroIndex (c.button),
                   !c.cachedName.empty());
        EXPECT_FALSE (picture.GetButton (3).IsAssigned()) << "the refused operation left no trace";
        TearDown();
        SetUp();
    }
}

// Fill and text colours of the three states.
TEST_F (MousePictureTest, HotspotColours)
{
    zov::MouseButton button (1, "Left button");
    button.setBounds (0, 0, 200, 36);
    struct Case
    {
        bool assigned, unsaved;
        juce::uint32 fill;
    };
    // Each case redraws the same button; (5, 5) lies in the fill and (0, 0) on the border, whose
    // colour is the same in all three states.
    for (const auto& c : {Case{false, false, 0xff091d25}, Case{true, false, 0xff00b1ff}, Case{true, true, 0xffffff00}})
    {
        button.SetAssignedCaption ("x", c.assigned, c.unsaved);
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), c.fill);
        EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xff003345u);
    }
}

// A mouse that falls silent part-way through an assignment (after taking the first n commands)
// and carries out the rest once it runs again: the user is told what the mouse took (nothing, or
// the macro without the button's function), and once it answers the picture and the cache show
// what the mouse then holds on the button.
TEST_F (MousePictureTest, AnAssignmentTheMouseDidNotConfirmEndsOnWhatTheMouseHolds)
{
    const std::string unanswered =
        "The mouse did not answer. The picture shows what the mouse holds once it answers again.";
    const std::string macroOnly = "The mouse took the macro, but did not answer when the button was set to run it. "
                                  "The picture shows what the mouse holds once it answers again.";
    // Where the macro data and the button's function come among the drop's commands (after the
    // checks that read the buttons), from a drop on a mouse that answers.
    int dataAt = -1, buttonAt = -1;
    {
        // Measured on a mouse that answers, so the cases below can make the mouse fall silent at
        // exact command indices.
        PromptLog answering;
        const auto written = AssignmentCommands (
            4, [this] { return Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); }); },
            [] { return LibraryA ("K"); }, answering);
        // The write of macro data for button 4's slot, addressed by 0x1F plus its macro index.
        dataAt = FirstWrite (written, 0x1F + zov::sarvik::ToMacroIndex (4));
        buttonAt = FirstWrite (written, 0x1A);
        ASSERT_GE (dataAt, 0);
        // The name is written between the data and the button's function, so at least one command
        // sits between them.
        ASSERT_GT (buttonAt, dataAt + 1) << "the name comes between";
        TearDown();
        SetUp();
    }
    const struct
    {
        const char* name;
        int answered;
        bool drop; // else the Forward button's restore
        std::string told;
    } cases[] = {
        {"drop, silent at once", 0, true, unanswered},
        {"drop, silent during the checks", dataAt - 1, true, unanswered},
        {"drop, silent after the macro data", dataAt + 1, true, macroOnly},
        {"drop, silent at the button's function", buttonAt, true, macroOnly},
        {"restore, silent at once", 0, false, unanswered},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
        MouseComponent picture;
        PromptLog log;
        log.Attach (picture.GetPrompter());
        auto result = std::make_shared<std::optional<bool>>();
        {
            mousecoretest::StoppedMouse stopped (*mouse);
            stopped.Stop (c.answered);
            if (c.drop)
                picture.AssignMacroToButton (4, LibraryA ("K"), [result] (bool ok) { *result = ok; });
            else
                picture.RestoreButtonDefault (5, [result] (bool ok) { *result = ok; });
            // Silence has to be noticed first, so this allows up to 2000 rounds of 10 ms.
            for (int i = 0; i < 2000 && !result->has_value(); ++i)
                qztest::DispatchMessagesFor (10);
            EXPECT_EQ (*result, std::optional<bool> (false));
            ASSERT_FALSE (log.texts.empty());
            EXPECT_EQ (log.texts.back(), c.told);
            EXPECT_TRUE (picture.IsWaitingForMouse());
            if (c.drop)
                EXPECT_FALSE (picture.GetButton (4).IsAssigned()) << "not shown before the mouse answers";
        } // runs again, carrying out what it was sent
        for (int i = 0; i < 1000 && picture.IsWaitingForMouse(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_FALSE (picture.IsWaitingForMouse());
        const auto s = mouse->State();
        // For both buttons, the picture and the cache must agree with the function the mouse
        // holds, whichever case ran.
        for (int button : {4, 5})
        {
            const bool onMouse = s.buttons[(size_t) (button - 1)].function == zov::sarvik::ToMacroIndex (button);
            EXPECT_EQ (picture.GetButton (button).IsAssigned(), onMouse) << "button " << button;
            EXPECT_EQ (zov::MouseDataCache::GetInstance()->GetMacro (button).has_value(), onMouse)
                << "button " << button;
            if (onMouse)
                EXPECT_EQ (picture.GetButton (button).GetCaption(), button == 4 ? "K" : "F") << "button " << button;
        }
        // In the cases where only the macro was taken, the button's function write still reaches
        // the mouse later.
        if (c.told == macroOnly)
            EXPECT_TRUE (s.buttons[3].function == zov::sarvik::ToMacroIndex (4)) << "carried out late";
        TearDown();
        SetUp();
    }
}

// Replacing the macro a button runs, the mouse falls silent after the new macro data and loses
// the rest: the button must not go on playing the new keys under the old name (it is put back to
// its own function first), and the picture shows what the button does.
TEST_F (MousePictureTest, AReplacementCutShortLeavesNoButtonPlayingKeysUnderAnotherName)
{
    // Where the new macro data comes among the replacement's commands, on a mouse that answers.
    int dataAt = -1;
    {
        PromptLog answering;
        std::shared_ptr<SimMouse> mouse;
        const auto written = AssignmentCommands (
            5, [this, &mouse] { return mouse = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); }); },
            [] { return LibraryA ("K"); }, answering);
        dataAt = FirstWrite (written, 0x1F + zov::sarvik::ToMacroIndex (5));
        ASSERT_GE (dataAt, 0);
        // On an answering mouse, the replacement leaves button 5 running its own macro slot, now
        // holding "K".
        EXPECT_EQ (mouse->State().buttons[4].function, zov::sarvik::ToMacroIndex (5));
        TearDown();
        SetUp();
    }

    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
    MouseComponent picture;
    PromptLog log;
    log.Attach (picture.GetPrompter());
    auto result = std::make_shared<std::optional<bool>>();
    {
        mousecoretest::StoppedMouse stopped (*mouse);
        // Silent right after the new macro data, before the name and the button's function.
        stopped.Stop (dataAt + 1);
        picture.AssignMacroToButton (5, LibraryA ("K"), [result] (bool ok) { *result = ok; });
        for (int i = 0; i < 2000 && !result->has_value(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_EQ (*result, std::optional<bool> (false));
        // Called before the block ends, so the commands after the stop are lost rather than
        // carried out late.
        stopped.Forget();
    }
    for (int i = 0; i < 1000 && picture.IsWaitingForMouse(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_FALSE (picture.IsWaitingForMouse());

    const auto s = mouse->State();
    // Slot 5 now holds the new keys while the name "F" may remain, so the button must no longer
    // run that slot.
    EXPECT_NE (s.buttons[4].function, zov::sarvik::ToMacroIndex (5)) << "the button plays the new keys named F";
    EXPECT_FALSE (picture.GetButton (5).IsAssigned());
    EXPECT_FALSE (zov::MouseDataCache::GetInstance()->GetMacro (5).has_value());
}

// The question is answered after another mouse became the current one: the write goes to
// neither mouse, and the user is told why.
TEST_F (MousePictureTest, AnAnswerAfterTheMouseChangedWritesNothing)
{
    auto first = Connect (SimKind::Cable, [] (SimState& s) { ForwardRuns (s, u"F"); });
    // A second mouse, so the cache can be switched to another device while the question is open.
    auto second = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    qzmou::test::ProcessDeviceChanges();
    MouseComponent picture;
    std::vector<std::string> told;
    zov::Prompter::Answer answer;
    picture.GetPrompter().Message = [&] (const juce::String&, const juce::String& text)
    { told.push_back (text.toStdString()); };
    // The answer is stored, not given, so the test decides when the question is answered.
    picture.GetPrompter().Confirm = [&] (const juce::String&, const juce::String&, zov::Prompter::Answer a)
    { answer = std::move (a); };
    auto result = std::make_shared<std::optional<bool>>();
    picture.AssignMacroToButton (5, LibraryA ("K"), [result] (bool ok) { *result = ok; }); // replaces "F": asks
    for (int i = 0; i < 500 && answer == nullptr; ++i)
        qztest::DispatchMessagesFor (10);
    ASSERT_TRUE (answer != nullptr) << "the replacement question";

    zov::SarvikMouseInfo other;
    // The receiver's info is found by its device path, compared without case.
    for (size_t i = 0; i < manager->GetMouseCount(); ++i)
        if (manager->GetMouseInfo (i).devicePath.equalsIgnoreCase (JucePathOf (SimKind::Receiver)))
            other = manager->GetMouseInfo (i);
    // The current mouse changes before the answer is given.
    zov::MouseDataCache::GetInstance()->SetMouseInfo (other);
    ASSERT_TRUE (zov::MouseDataCache::GetInstance()->GetMouseInfo().devicePath.equalsIgnoreCase (
        JucePathOf (SimKind::Receiver)));
    EXPECT_TRUE (zov::MouseDataCache::GetInstance()->GetMacroNames().empty())
        << "the cache holds no macros of the previous mouse under the new path";
    // Cleared so the counts below only see what follows the answer.
    first->ClearWritten();
    second->ClearWritten();
    answer (true);
    for (int i = 0; i < 500 && !result->has_value(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_EQ (*result, std::optional<bool> (false));
    EXPECT_EQ (told,
               std::vector<std::string>{"The mouse changed before the button was written. Nothing was written to it."});
    // No button-function write (0x1A) reaches either mouse once the answer comes after the mouse
    // changed.
    EXPECT_EQ (CountCommands (*first, 0x40, 0x1A), 0);
    EXPECT_EQ (CountCommands (*second, 0x40, 0x1A), 0);
    EXPECT_EQ (first->State().buttons[4].function, zov::sarvik::ToMacroIndex (5)) << "the first keeps its macro";
}
