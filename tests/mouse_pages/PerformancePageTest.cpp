#include "FullDisk.h"
#include "HeldMouse.h"
#include "MessagePump.h"
#include "MousePagesFixture.h"
#include "SaveFailures.h"
#include "StoppedMouse.h"

#include <App/MainComponent.h>
#include <MainSettings/MainSettingPage.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

#include <atomic>
#include <future>

using zov::MainComponent;
using namespace mousepagestest;

namespace
{
constexpr uint8_t kDpi = 0x06;

class PerformancePageTest : public PerformancePageFixture
{
protected:
    struct Shown
    {
        std::vector<bool> rateEnabled;
        int rateOn; // -1 when none
        int stage;
        std::vector<int> levels;
        bool sliderEnabled;
        bool restoreActive;
        bool operator== (const Shown& o) const
        {
            return rateEnabled == o.rateEnabled && rateOn == o.rateOn && stage == o.stage && levels == o.levels &&
                   sliderEnabled == o.sliderEnabled && restoreActive == o.restoreActive;
        }
    };

    Shown Controls()
    {
        Shown s{{},
                -1,
                (int) page->GetDPISlider().getValue(),
                {},
                page->GetDPISlider().isEnabled(),
                page->GetRestoreButton().IsActive()};
        for (int i = 0; i < 4; ++i)
        {
            s.rateEnabled.push_back (page->GetReportRateButton (i).isEnabled());
            if (page->GetReportRateButton (i).getToggleState() && s.rateOn < 0)
                s.rateOn = i;
        }
        for (auto l : page->GetDPISlider().GetDPILevels())
            s.levels.push_back (l);
        return s;
    }
};

// Refuses the first n DPI commands, then behaves as the mouse does.
void RefuseDpi (SimMouse& mouse, int n)
{
    auto left = std::make_shared<int> (n);
    mouse.SetHandler (kWrite, kDpi,
                      [left] (SimMouse& m, const uint8_t* c, SimState& s, qzmou::sim::SimReplies& out)
                      {
                          if ((*left)-- > 0)
                              return out.push_back (m.Error (c, 4));
                          if (c[6] == 1)
                              std::copy (c + 7, c + 12, s.dpi);
                          s.dpiStage = c[5];
                          out.push_back (m.Ack (c));
                      });
}

// Stores of the profile alone (flags: profile 1, nothing else).
int ProfileStores (const SimMouse& mouse)
{
    int n = 0;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 11 && r[1] == kWrite && r[2] == 0x60 && r[7] == 1 && r[8] == 0 && r[9] == 0)
            ++n;
    return n;
}
} // namespace

TEST_F (PerformancePageTest, ConstructionTable)
{
    const std::vector<bool> all (4, true), none (4, false), onlyFastest{false, false, false, true};
    const std::vector<int> sim{4, 8, 16, 32, 64}, noMouse{4, 8, 16, 32, 76};
    struct Case
    {
        const char* what;
        std::optional<SimKind> kind;
        std::function<void (SimState&)> setup;
        bool readsFail;
        Shown shown;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"no mouse", std::nullopt, nullptr, false, {none, -1, 2, noMouse, false, false}, nullptr},
        {"cable",
         SimKind::Cable,
         [] (SimState& s) { s.reportRate = 1, s.dpiStage = 3; },
         false,
         {all, 1, 3, sim, true, true},
         nullptr},
        {"receiver", SimKind::Receiver, nullptr, false, {all, 3, 1, sim, true, true}, nullptr},
        {"Bluetooth",
         SimKind::Bluetooth,
         [] (SimState& s) { s.reportRate = 0; },
         false,
         {onlyFastest, 3, 1, sim, true, true},
         nullptr},
        {"out-of-range info",
         SimKind::Cable,
         [] (SimState& s)
         {
             s.reportRate = 7, s.dpiStage = 9;
             const uint8_t bad[5] = {0, 200, 30, 20, 161};
             std::copy (bad, bad + 5, s.dpi);
         },
         false,
         {all, -1, 2, {1, 20, 30, 159, 160}, true, true},
         "Report rate index 7 from the mouse is out of range"},
        {"failed read", SimKind::Cable, nullptr, true, {all, -1, 2, noMouse, true, true}, "GetDeviceInfo fail"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::shared_ptr<SimMouse> mouse;
        if (c.kind)
            mouse = Connect (*c.kind, c.setup);
        LogCapture logCapture;
        if (c.readsFail)
            mouse->SetHandler (0xC0, 0x00,
                               [] (SimMouse& m, const uint8_t* cmd, SimState&, qzmou::sim::SimReplies& out)
                               { out.push_back (m.Error (cmd, 5)); });
        MakePage();
        EXPECT_EQ (Controls().rateEnabled, c.shown.rateEnabled);
        EXPECT_EQ (Controls().rateOn, c.shown.rateOn);
        EXPECT_EQ (Controls().stage, c.shown.stage);
        EXPECT_EQ (Controls().levels, c.shown.levels);
        EXPECT_EQ (Controls().sliderEnabled, c.shown.sliderEnabled);
        EXPECT_EQ (Controls().restoreActive, c.shown.restoreActive);
        if (c.logged != nullptr)
        {
            EXPECT_TRUE (logCapture.WaitFor (c.logged, [] { qztest::DispatchMessagesFor (10); })) << logCapture.All();
        }
        if (mouse != nullptr)
        {
            EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi) + CountCommands (*mouse, kWrite, 0x04), 0)
                << "nothing sent back";
        }
        TearDown();
        SetUp();
    }
}

TEST_F (PerformancePageTest, StageChangesRetryAndFallBack)
{
    auto mouse = Connect();
    auto& p = MakePage();

    RefuseDpi (*mouse, 2);
    p.GetDPISlider().setValue (4, juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi), 3);
    EXPECT_EQ (ProfileStores (*mouse), 1);
    EXPECT_EQ (mouse->State().dpiStage, 4);

    mouse->ClearWritten();
    RefuseDpi (*mouse, 3);
    p.GetDPISlider().setValue (0, juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi), 3);
    EXPECT_EQ (ProfileStores (*mouse), 0);
    EXPECT_EQ ((int) p.GetDPISlider().getValue(), 4) << "back to what the mouse runs";
}

TEST_F (PerformancePageTest, LevelEditSendsAllFiveOnce)
{
    auto mouse = Connect();
    auto& p = MakePage();
    const juce::uint8 levels[5] = {4, 8, 16, 24, 64};
    p.OnDPILevelsChanged (levels);
    FinishDeviceWork();
    EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi), 1);
    EXPECT_EQ (ProfileStores (*mouse), 1);
    const auto s = mouse->State();
    EXPECT_EQ (std::vector<int> (s.dpi, s.dpi + 5), (std::vector<int>{4, 8, 16, 24, 64}));
    EXPECT_EQ (s.dpiStage, 1);
}

// Levels the mouse holds out of order are shown in order, and what the user types (or the stage
// chosen) is what the mouse then runs; a field left without a number writes nothing; a refused
// write puts the kept value back and says so.
TEST_F (PerformancePageTest, LevelEditsOnUnorderedLevelsAndGarbage)
{
    auto mouse = Connect (SimKind::Cable,
                          [] (SimState& s)
                          {
                              const uint8_t unordered[5] = {50, 40, 30, 20, 10};
                              std::copy (unordered, unordered + 5, s.dpi);
                              s.dpiStage = 2;
                          });
    LogCapture logCapture;
    auto& p = MakePage();
    EXPECT_EQ (Controls().levels, (std::vector<int>{10, 20, 30, 40, 50}));
    EXPECT_TRUE (logCapture.WaitFor ("DPI levels 50 40 30 20 10 from the mouse are out of order",
                                     [] { qztest::DispatchMessagesFor (10); }))
        << logCapture.All();
    EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi), 0) << "nothing written unasked";

    auto& label = p.GetDPISlider().GetValueLabel (2);
    auto dpiOnMouse = [&]
    {
        const auto st = mouse->State();
        return std::vector<int> (st.dpi, st.dpi + 5);
    };

    for (const auto* garbage : {"", "abc", " "})
    {
        label.setText (garbage, juce::sendNotificationSync);
        EXPECT_EQ (label.getText(), "3000") << "'" << garbage << "'";
    }
    EXPECT_EQ (CountCommands (*mouse, kWrite, kDpi), 0);

    label.setText ("3500", juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (dpiOnMouse(), (std::vector<int>{10, 20, 35, 40, 50}));
    EXPECT_EQ (mouse->State().dpiStage, 2);
    EXPECT_EQ (ProfileStores (*mouse), 1);

    RefuseDpi (*mouse, 1);
    label.setText ("3700", juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return label.getText() == "3500"; }, 5000))
        << "what the mouse kept, shows " << label.getText();
    EXPECT_EQ (dpiOnMouse(), (std::vector<int>{10, 20, 35, 40, 50}));
    EXPECT_EQ (log.texts,
               (std::vector<std::string>{"The mouse did not accept the DPI value. It keeps its previous value."}));
}

TEST_F (PerformancePageTest, StageChangeCarriesLevelsThePageOrdered)
{
    auto mouse = Connect (SimKind::Cable,
                          [] (SimState& s)
                          {
                              const uint8_t unordered[5] = {0, 200, 255, 3, 1};
                              std::copy (unordered, unordered + 5, s.dpi);
                              s.dpiStage = 0;
                          });
    auto& p = MakePage();
    p.GetDPISlider().setValue (3, juce::sendNotificationSync);
    FinishDeviceWork();
    auto st = mouse->State();
    EXPECT_EQ (std::vector<int> (st.dpi, st.dpi + 5), (std::vector<int>{1, 2, 3, 159, 160}));
    EXPECT_EQ (st.dpiStage, 3);

    mouse->ClearWritten();
    p.GetDPISlider().setValue (1, juce::sendNotificationSync);
    FinishDeviceWork();
    const auto command = LastCommand (*mouse, kWrite, kDpi);
    ASSERT_GT (command.size(), 6u);
    EXPECT_EQ (command[6], 0) << "once written, a stage change sends the stage alone";
    EXPECT_EQ (mouse->State().dpiStage, 1);
}

TEST_F (PerformancePageTest, ReportRateClicks)
{
    for (auto kind : {SimKind::Cable, SimKind::Bluetooth})
    {
        SCOPED_TRACE ((int) kind);
        auto mouse = Connect (kind);
        auto& p = MakePage();
        mouse->ClearWritten();
        p.GetReportRateButton (2).setToggleState (true, juce::sendNotificationSync);
        FinishDeviceWork();
        if (kind == SimKind::Cable)
        {
            EXPECT_EQ (CountCommands (*mouse, kWrite, 0x04), 1);
            EXPECT_EQ (mouse->State().reportRate, 2);
            EXPECT_EQ (ProfileStores (*mouse), 1);

            // Refused: the buttons show the rate the mouse kept.
            mouse->FailNext (4);
            p.GetReportRateButton (0).setToggleState (true, juce::sendNotificationSync);
            FinishDeviceWork();
            EXPECT_TRUE (p.GetReportRateButton (2).getToggleState());
            EXPECT_EQ (mouse->State().reportRate, 2);
        }
        else
            EXPECT_TRUE (mouse->WrittenReports().empty());
        TearDown();
        SetUp();
    }
}

// After a failed read the page knows no rate; the first button still shows as on, and a click
// on it must reach the mouse like any other.
TEST_F (PerformancePageTest, EveryRateClickSendsAfterAFailedRead)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 3; });
    mouse->SetHandler (0xC0, 0x00,
                       [] (SimMouse& m, const uint8_t* cmd, SimState&, qzmou::sim::SimReplies& out)
                       { out.push_back (m.Error (cmd, 5)); });
    auto& p = MakePage();
    mouse->ClearWritten();
    for (int index : {0, 0, 2})
    {
        p.GetReportRateButton (index).setToggleState (true, juce::dontSendNotification);
        p.buttonClicked (&p.GetReportRateButton (index));
        FinishDeviceWork();
        EXPECT_EQ (mouse->State().reportRate, index);
    }
    EXPECT_EQ (CountCommands (*mouse, kWrite, 0x04), 3) << "one per click";
}

TEST_F (PerformancePageTest, MouseReportedStageMovesTheSliderOnly)
{
    auto mouse = Connect();
    auto& p = MakePage();
    mouse->ModifyState ([] (SimState& s) { s.dpiStage = 4; });
    mouse->ClearWritten();
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::DeviceDPIChanged, {});
    FinishDeviceWork();
    EXPECT_EQ ((int) p.GetDPISlider().getValue(), 4);
    for (const auto& r : mouse->WrittenReports())
        EXPECT_NE (r[1], kWrite) << "nothing written back";
}

TEST_F (PerformancePageTest, ConnectAndDisconnect)
{
    auto& p = MakePage();
    EXPECT_FALSE (p.GetDPISlider().isEnabled());
    auto mouse = Connect (SimKind::Bluetooth);
    zov::MouseDataCache::GetInstance()->SetMouseInfo (device);
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, device);
    FinishDeviceWork();
    EXPECT_EQ (Controls().rateEnabled, (std::vector<bool>{false, false, false, true}));
    EXPECT_TRUE (p.GetDPISlider().isEnabled());
    EXPECT_TRUE (p.GetRestoreButton().IsActive());

    zov::MouseDataCache::GetInstance()->OnMouseRemoved (device);
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, device);
    EXPECT_FALSE (p.GetDPISlider().isEnabled());
    EXPECT_FALSE (p.GetRestoreButton().IsActive());
}

// The battery is read while the page shows: at its making, then once a period while shown.
TEST_F (PerformancePageTest, BatteryReadOnlyWhileShown)
{
    auto mouse = Connect (SimKind::Cable);
    mouse->ModifyState ([] (SimState& s) { s.battery = 42; });
    auto& p = MakePage();
    EXPECT_DOUBLE_EQ (p.GetBatteryLevel(), 0.42);
    EXPECT_FALSE (p.isTimerRunning()) << "made hidden: nothing to read";
    p.SetShown (true);
    EXPECT_TRUE (p.isTimerRunning());
    EXPECT_LE (p.getTimerInterval(), MouseSettingPage::kBatteryPeriodMs);
    mouse->ModifyState ([] (SimState& s) { s.battery = 41; });
    p.timerCallback(); // a period later
    FinishDeviceWork();
    EXPECT_DOUBLE_EQ (p.GetBatteryLevel(), 0.41);
    EXPECT_EQ (p.getTimerInterval(), MouseSettingPage::kBatteryPeriodMs);
    p.SetShown (false);
    EXPECT_FALSE (p.isTimerRunning());
}

// A mouse that becomes known has its battery shown at once, not a period later: on a page made
// before any mouse was known (which shows the full bar), and on one that showed the level the
// mouse had before it went.
TEST_F (PerformancePageTest, AMouseThatBecomesKnownHasItsBatteryShownAtOnce)
{
    for (const bool knownBefore : {false, true})
    {
        SCOPED_TRACE (knownBefore ? "known before" : "made without a mouse");
        std::shared_ptr<SimMouse> mouse;
        if (knownBefore)
            mouse = Connect (SimKind::Receiver, [] (SimState& s) { s.battery = 80; });
        auto& p = MakePage();
        EXPECT_DOUBLE_EQ (p.GetBatteryLevel(), knownBefore ? 0.8 : 1.0);
        if (knownBefore)
        {
            zov::MouseDataCache::GetInstance()->OnMouseRemoved (device);
            zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, device);
            mouse->ModifyState ([] (SimState& s) { s.battery = 37; });
        }
        else
            mouse = Connect (SimKind::Receiver, [] (SimState& s) { s.battery = 37; });
        zov::MouseDataCache::GetInstance()->SetMouseInfo (device);
        zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, device);
        FinishDeviceWork();
        EXPECT_DOUBLE_EQ (p.GetBatteryLevel(), 0.37);
        TearDown();
        SetUp();
    }
}

// One button refuses its factory function: the others are reset, nothing is stored for the
// buttons, and the picture shows what the mouse still runs.
TEST_F (PerformancePageTest, RestoreDefaultsWithOneRefusal)
{
    auto mouse = Connect (SimKind::Cable,
                          [] (SimState& s)
                          {
                              PutMacro (s, 4, u"B", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                              ButtonRunsMacro (s, 4, 4, 0);
                              PutMacro (s, 5, u"F", {{1, 0, 5, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                              ButtonRunsMacro (s, 5, 5, 0);
                              s.reportRate = 1;
                          });
    auto& p = MakePage();
    auto* picture = zov::MouseComponent::GetInstance();
    auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
    functions[0].Name = "Edited";
    zov::MouseFunctionComponent::SaveFunctions (functions);

    mouse->ClearWritten();
    log.answers = {false};
    p.RestoreDefaults();
    FinishDeviceWork();
    EXPECT_TRUE (mouse->WrittenReports().empty()) << "Cancel does nothing";

    mouse->SetHandler (kWrite, 0x1A,
                       [] (SimMouse& m, const uint8_t* c, SimState& s, qzmou::sim::SimReplies& out)
                       {
                           if (c[5] == 4) // Backward
                               return out.push_back (m.Error (c, 5));
                           auto& b = s.buttons[(size_t) (c[5] - 1)];
                           b.function = c[6];
                           b.key = c[8];
                           std::copy_n (c + 9, 3, b.redefined);
                           out.push_back (m.Ack (c));
                       });
    p.RestoreDefaults();
    FinishDeviceWork();
    EXPECT_EQ (log.texts, (std::vector<std::string>{
                              "? Are you sure to restore defaults?", "? Are you sure to restore defaults?",
                              "The mouse restored the defaults of: 6 of 7 buttons, the report rate, the DPI. It "
                              "did not confirm: the other buttons. The page shows what the mouse holds once it "
                              "answers again."}));
    const auto s = mouse->State();
    EXPECT_EQ (CountCommands (*mouse, kWrite, 0x1A), 7);
    EXPECT_EQ (s.buttons[4].function, 0xFF);
    EXPECT_EQ (s.buttons[3].function, 4);
    for (const auto& r : mouse->WrittenReports())
    {
        if (r[1] == kWrite && r[2] == 0x60)
        {
            EXPECT_EQ (r[9], 0) << "no button store";
        }
    }
    EXPECT_EQ (s.partResets[2], 1);
    EXPECT_EQ (s.partResets[3], 1);
    EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[0].Name,
               zov::sarvik::GetDefaultMouseJson()->GetFunctions()[0].Name);
    EXPECT_EQ (picture->GetButton (4).GetCaption(), "B");
    EXPECT_TRUE (picture->GetButton (4).IsAssigned());
    EXPECT_FALSE (picture->GetButton (5).IsAssigned());
    EXPECT_EQ (Controls().rateOn, 3) << "controls re-read from the mouse";
}

// A restore whose mouse.json cannot be written (a folder in its place, or no space left): the
// mouse is restored, the failure is told, and the rows and the file keep the common functions
// they held.
TEST_F (PerformancePageTest, ARestoreThatCannotSaveIsToldAndTheRowsShowWhatIsHeld)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const auto failures = qztest::SaveFailuresOf ([&] { return mouseJson; });
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.name);
        if (f.SkippedIn (where, noNamespace))
            continue;
        log.texts.clear();
        auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 1; });
        auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
        const auto number = functions[0].MacroNumber;
        functions[0] = Predefined (19);
        functions[0].MacroNumber = number;
        ASSERT_TRUE (zov::MouseFunctionComponent::SaveFunctions (functions));
        const auto held = mouseJson.loadFileAsString();
        auto& p = MakePage();
        const auto rowShows = [&p] { return (int) p.GetFunctionPanel().GetRows()[0]->GetMacroSet().PredefinedMacroID; };
        ASSERT_EQ (rowShows(), 19);

        f.Break();
        p.RestoreDefaults();
        FinishDeviceWork();
        f.Mend();
        EXPECT_EQ (log.texts, (std::vector<std::string>{
                                  "? Are you sure to restore defaults?",
                                  "The common functions were not restored: the settings file cannot be written."}));
        EXPECT_EQ (mouse->State().partResets[2], 1) << "the mouse was restored";
        EXPECT_EQ (Controls().rateOn, 3) << "the controls show the mouse's own rate";
        EXPECT_EQ (rowShows(), 19) << "the row shows what is held";
        EXPECT_EQ (mouseJson.loadFileAsString(), held) << "the file keeps what it held";
        EXPECT_EQ ((int) zov::sarvik::GetMouseJson()->GetFunctions()[0].PredefinedMacroID, 19)
            << "the program reads what the file holds";
        TearDown();
        SetUp();
    }
}

// A factory reset while a common function is being edited: the edit is dropped, the panel that
// runs it survives until its call has returned, and the defaults are what stays in the file.
TEST_F (PerformancePageTest, FactoryResetDuringAnEdit)
{
    Connect();
    auto& p = MakePage();
    juce::Component::SafePointer<zov::MouseFunctionComponent> editedPanel (&p.GetFunctionPanel());
    auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
    functions[3].Name = "Mine";
    zov::MouseFunctionComponent::SaveFunctions (functions);

    zov::MouseFunctionComponent::Finished finish;
    MacroSet shown;
    p.GetFunctionPanel().runEditor = [&] (const juce::String&, const MacroSet& r, const std::vector<MacroSet>&,
                                          juce::Component*, zov::MouseFunctionComponent::Finished finished)
    {
        shown = r;
        finish = std::move (finished);
    };
    p.GetFunctionPanel().EditFunction (3, p.GetFunctionPanel().GetRecords()[3]);
    ASSERT_TRUE (finish != nullptr) << "the editor is open";
    zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {});
    FinishDeviceWork();               // the page's read after the reset has come back
    qztest::DispatchMessagesFor (30); // a period: the editor stays open meanwhile
    EXPECT_NE (editedPanel.getComponent(), nullptr) << "kept while its editor is open";
    auto edited = shown;
    edited.Name = "Edited";
    finish (edited); // OK
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return editedPanel.getComponent() == nullptr; }, 5000))
        << "replaced after the edit ended";
    EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[3].Name,
               zov::sarvik::GetDefaultMouseJson()->GetFunctions()[3].Name);
    EXPECT_EQ (p.GetFunctionPanel().GetRecords()[3].Name, zov::sarvik::GetDefaultMouseJson()->GetFunctions()[3].Name);
}

// A mouse that stops answering: each change tells the user, the page shows what the mouse kept,
// and once the mouse answers again the page reads back what it then runs (here as if it had run
// the unanswered command late).
TEST_F (PerformancePageTest, StalledMouseTable)
{
    const struct
    {
        const char* name;
        std::function<void (MouseSettingPage&)> act;
        std::string message;
        std::function<void (SimState&)> ranLate; // what the mouse did with the command meanwhile
        std::function<int (const SimState&)> onMouse;
        std::function<int()> shown;
    } cases[] = {
        {"report rate",
         [] (MouseSettingPage& p) { p.GetReportRateButton (0).setToggleState (true, juce::sendNotificationSync); },
         "The mouse did not answer. If it changes the report rate later, the page shows it once the mouse answers "
         "again.",
         [] (SimState& s) { s.reportRate = 0; }, [] (const SimState& s) { return (int) s.reportRate; },
         [this] { return Controls().rateOn; }},
        {"DPI stage", [] (MouseSettingPage& p) { p.GetDPISlider().setValue (4, juce::sendNotificationSync); },
         "The mouse did not answer. If it changes the DPI later, the page shows it once the mouse answers again.",
         [] (SimState& s) { s.dpiStage = 4; }, [] (const SimState& s) { return (int) s.dpiStage; },
         [this] { return Controls().stage; }},
        {"restore defaults", [] (MouseSettingPage& p) { p.RestoreDefaults(); },
         "The mouse did not answer. If it restores its defaults later, the page shows it once the mouse answers again.",
         [] (SimState& s) { s.reportRate = 3; }, [] (const SimState& s) { return (int) s.reportRate; },
         [this] { return Controls().rateOn; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable,
                              [] (SimState& s)
                              {
                                  s.reportRate = 2;
                                  s.dpiStage = 1;
                              });
        auto& p = MakePage();
        auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
        std::swap (functions[0], functions[1]);
        zov::MouseFunctionComponent::SaveFunctions (functions);
        const auto file = mouseJson.loadFileAsString();
        const auto before = Controls();

        mouse->SetSilent (true);
        c.act (p);
        FinishDeviceWork();
        EXPECT_EQ (log.texts.back(), c.message);
        auto shown = Controls();
        EXPECT_EQ (shown.rateOn, before.rateOn) << "the page keeps what the mouse ran";
        EXPECT_EQ (shown.stage, before.stage);
        EXPECT_EQ (shown.rateEnabled, before.rateEnabled) << "controls back once the outcome is known";
        EXPECT_EQ (mouseJson.loadFileAsString(), file) << "mouse.json untouched";
        EXPECT_TRUE (p.IsWaitingForMouse());

        mouse->ModifyState (c.ranLate);
        mouse->SetSilent (false);
        for (int i = 0; i < 500 && p.IsWaitingForMouse(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_FALSE (p.IsWaitingForMouse());
        EXPECT_EQ (c.shown(), c.onMouse (mouse->State())) << "the page shows what the mouse runs";
        TearDown();
        SetUp();
    }
}

// A mouse that falls silent (after taking the first n commands) and carries out what it was sent
// once it runs again: the box does not say that nothing changed, the page waits for the mouse,
// and once it answers the page, the picture and the cache show what the mouse holds.
TEST_F (PerformancePageTest, AMouseThatFallsSilentAndComesBack)
{
    const struct
    {
        const char* name;
        int answered; // commands the mouse takes before it falls silent
        std::function<void (MouseSettingPage&)> act;
        std::string message;
    } cases[] = {
        {"report rate", 0,
         [] (MouseSettingPage& p) { p.GetReportRateButton (0).setToggleState (true, juce::sendNotificationSync); },
         "The mouse did not answer. If it changes the report rate later, the page shows it once the mouse answers "
         "again."},
        {"DPI stage", 0, [] (MouseSettingPage& p) { p.GetDPISlider().setValue (4, juce::sendNotificationSync); },
         "The mouse did not answer. If it changes the DPI later, the page shows it once the mouse answers again."},
        {"restore defaults, silent at once", 0, [] (MouseSettingPage& p) { p.RestoreDefaults(); },
         "The mouse did not answer. If it restores its defaults later, the page shows it once the mouse answers "
         "again."},
        {"restore defaults, silent after the first two buttons", 2, [] (MouseSettingPage& p) { p.RestoreDefaults(); },
         "The mouse restored the defaults of: 2 of 7 buttons. It did not confirm: the other buttons, the report "
         "rate, the DPI. The page shows what the mouse holds once it answers again."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable,
                              [] (SimState& s)
                              {
                                  PutMacro (s, 4, u"B", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                                  ButtonRunsMacro (s, 4, 4, 0);
                                  s.reportRate = 2;
                                  s.dpiStage = 1;
                              });
        auto& p = MakePage();
        auto* picture = zov::MouseComponent::GetInstance();
        ASSERT_EQ (picture->GetButton (4).GetCaption(), "B");
        auto functions = zov::sarvik::GetMouseJson()->GetFunctions();
        std::swap (functions[0], functions[1]);
        zov::MouseFunctionComponent::SaveFunctions (functions);
        const bool restores = c.answered > 0 || std::string (c.name).find ("restore") != std::string::npos;

        StoppedMouse stopped (*mouse);
        stopped.Stop (c.answered);
        c.act (p);
        WaitForAnswers();
        EXPECT_TRUE (p.IsWorking()) << "the page waits for the mouse";
        EXPECT_FALSE (p.GetDPISlider().isEnabled()) << "and refuses input meanwhile";
        FinishDeviceWork();
        ASSERT_FALSE (log.texts.empty());
        EXPECT_EQ (log.texts.back(), c.message);
        EXPECT_TRUE (p.IsWaitingForMouse());
        EXPECT_GT (stopped.Kept(), 0);

        stopped.Resume(); // the mouse now carries out what it was sent
        for (int i = 0; i < 1000 && p.IsWaitingForMouse(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_FALSE (p.IsWaitingForMouse());
        const auto s = mouse->State();
        EXPECT_EQ (Controls().rateOn, (int) s.reportRate) << "the page shows the mouse's rate";
        EXPECT_EQ (Controls().stage, (int) s.dpiStage) << "and its DPI stage";
        const bool buttonKept = s.buttons[3].function != 0xFF;
        EXPECT_EQ (picture->GetButton (4).IsAssigned(), buttonKept) << "the picture shows the mouse's button";
        EXPECT_EQ (zov::MouseDataCache::GetInstance()->GetMacro (4).has_value(), buttonKept);
        // The common functions live in mouse.json alone: restored with the mouse, late or not.
        EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[0].Name,
                   (restores ? zov::sarvik::GetDefaultMouseJson()->GetFunctions()[0] : functions[0]).Name);
        if (restores)
            EXPECT_EQ (p.GetFunctionPanel().GetRecords()[0].Name, zov::sarvik::GetMouseJson()->GetFunctions()[0].Name)
                << "the rows show the file";
        TearDown();
        SetUp();
    }
}

// While the mouse works on a change the message thread goes on, the page shows that it waits,
// and a second change is refused instead of queued behind the first.
TEST_F (PerformancePageTest, APendingChangeKeepsTheWindowAliveAndRefusesConflictingInput)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 2; });
    auto& p = MakePage();
    auto gate = std::make_shared<std::promise<void>>();
    auto opened = gate->get_future().share();
    auto arrived = std::make_shared<std::atomic<int>> (0);
    mouse->SetHandler (kWrite, 0x04,
                       [opened, arrived] (SimMouse& m, const uint8_t* c, SimState& s, qzmou::sim::SimReplies& out)
                       {
                           ++*arrived;
                           opened.wait();
                           s.reportRate = c[5];
                           out.push_back (m.Ack (c));
                       });
    mouse->ClearWritten();
    p.GetReportRateButton (1).setToggleState (true, juce::sendNotificationSync);
    for (int i = 0; i < 500 && *arrived == 0; ++i)
        qztest::DispatchMessagesFor (10);
    ASSERT_EQ (arrived->load(), 1);

    bool answered = false;
    juce::MessageManager::callAsync ([&] { answered = true; });
    for (int i = 0; i < 500 && !answered; ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_TRUE (answered) << "the message thread runs while the mouse is silent";
    EXPECT_TRUE (p.IsWorking());
    EXPECT_FALSE (p.GetReportRateButton (3).isEnabled());
    EXPECT_FALSE (p.GetDPISlider().isEnabled());
    EXPECT_FALSE (p.GetRestoreButton().IsActive());
    p.GetReportRateButton (3).setToggleState (true, juce::sendNotificationSync); // not refused by the toolkit here
    EXPECT_TRUE (p.GetReportRateButton (1).getToggleState()) << "the pending choice stays shown";

    gate->set_value();
    FinishDeviceWork();
    EXPECT_EQ (arrived->load(), 1) << "the conflicting click sent nothing";
    EXPECT_EQ (mouse->State().reportRate, 1);
    EXPECT_EQ (Controls().rateOn, 1);
    EXPECT_TRUE (p.GetReportRateButton (3).isEnabled());
    EXPECT_TRUE (log.texts.empty());
}

// Reads while the mouse holds every command (as one on a bad link or with hung firmware): the
// page opening, the mouse arriving, a DPI notice, a factory reset notice and the battery's
// reading each leave the message thread free (the window repaints), the page shows that it waits
// where it does, and once the mouse answers the page shows what the mouse holds.
TEST_F (PerformancePageTest, ReadsOnAStalledMouseLeaveTheWindowAlive)
{
    const struct
    {
        const char* name;
        bool pageFirst; // the page stands before the mouse is held
        std::function<void()> act;
        bool pageWaits; // the controls wait (a note shows); the battery's reading waits unseen
    } cases[] = {
        {"page open", false, [this] { MakePage (false); }, true},
        {"mouse connect", true,
         [this]
         {
             zov::MouseDataCache::GetInstance()->SetMouseInfo (device);
             zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, device);
         },
         true},
        {"DPI notice", true, [] { zov::SignalHub::GetInstance().EmitMouseInfo (zov::DeviceDPIChanged, {}); }, true},
        {"factory reset notice", true, [] { zov::SignalHub::GetInstance().EmitMouseInfo (zov::FactoryReset, {}); },
         true},
        {"battery reading", true,
         [this]
         {
             page->SetShown (true);
             page->timerCallback(); // a period later
         },
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = Connect (SimKind::Cable,
                              [] (SimState& s)
                              {
                                  s.reportRate = 2;
                                  s.dpiStage = 1;
                                  s.battery = 60;
                              });
        if (c.pageFirst)
            MakePage();
        mouse->ModifyState (
            [] (SimState& s)
            {
                s.reportRate = 1;
                s.dpiStage = 3;
                s.battery = 35;
            });
        {
            HeldMouse held (*mouse);
            c.act();
            ASSERT_TRUE (held.WaitForACommand()) << "the page asked the mouse nothing";
            EXPECT_TRUE (MessageThreadAnswersWithin (500)) << "the window cannot repaint";
            EXPECT_EQ (page->IsWorking(), c.pageWaits);
            if (c.pageWaits)
            {
                EXPECT_FALSE (page->GetDPISlider().isEnabled()) << "no input while the page waits";
                EXPECT_FALSE (page->GetReportRateButton (0).isEnabled());
            }
            else
                EXPECT_TRUE (page->IsReadingBattery());
        }
        FinishDeviceWork();
        const auto shown = Controls();
        if (c.pageWaits)
        {
            EXPECT_EQ (shown.stage, 3) << "the page shows what the mouse holds";
            if (std::string (c.name) != "DPI notice") // which tells the stage alone
                EXPECT_EQ (shown.rateOn, 1);
            EXPECT_TRUE (shown.sliderEnabled);
        }
        else
            EXPECT_DOUBLE_EQ (page->GetBatteryLevel(), 0.35);
        TearDown();
        SetUp();
    }
}

// The page opens on a mouse that does not answer at all: it shows no rate and waits; once the
// mouse answers the page reads it back and shows what the mouse holds.
TEST_F (PerformancePageTest, APageOpenedOnASilentMouseEndsOnWhatTheMouseHolds)
{
    auto mouse = Connect (SimKind::Cable,
                          [] (SimState& s)
                          {
                              s.reportRate = 1;
                              s.dpiStage = 4;
                          });
    mouse->SetSilent (true);
    auto& p = MakePage();
    EXPECT_EQ (Controls().rateOn, -1) << "nothing read, nothing shown";
    EXPECT_TRUE (p.IsWaitingForMouse());
    mouse->SetSilent (false);
    for (int i = 0; i < 500 && p.IsWaitingForMouse(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_FALSE (p.IsWaitingForMouse());
    EXPECT_EQ (Controls().rateOn, 1);
    EXPECT_EQ (Controls().stage, 4);
    EXPECT_TRUE (log.texts.empty()) << "a read tells the user nothing";
}

// A mouse arrives and holds every command (here the one present when the program's bridge
// starts, which is handled as an arrival): the bridge names it in the cache at once, reads its
// buttons on the device thread while the window goes on, and tells the pages of the mouse only
// once its buttons are known.
TEST_F (PerformancePageTest, AnArrivalOnAStalledMouseLeavesTheWindowAliveAndIsToldOnceRead)
{
    auto mouse = Connect (SimKind::Cable,
                          [] (SimState& s)
                          {
                              PutMacro (s, 4, u"B", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                              ButtonRunsMacro (s, 4, 4, 0);
                          });
    auto* cache = zov::MouseDataCache::GetInstance();
    cache->OnMouseRemoved (device);
    std::unique_ptr<MainComponent> bridge;
    int told = 0;
    const auto key = zov::SignalHub::GetInstance().AddMouseInfoListener (zov::MouseConnect,
                                                                         [&] (const zov::SarvikMouseInfo&) { ++told; });
    {
        HeldMouse held (*mouse);
        bridge = std::make_unique<MainComponent> (false, [] (bool) { return std::make_unique<juce::Component>(); });
        ASSERT_TRUE (held.WaitForACommand());
        EXPECT_EQ (cache->GetMouseInfo().devicePath, device.devicePath) << "named before its buttons are read";
        EXPECT_TRUE (MessageThreadAnswersWithin (500)) << "the window cannot repaint";
        EXPECT_EQ (told, 0) << "told before the buttons are known";
        EXPECT_FALSE (cache->GetMacro (4).has_value());
    }
    for (int i = 0; i < 500 && told == 0; ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_EQ (told, 1);
    ASSERT_TRUE (cache->GetMacro (4).has_value());
    EXPECT_EQ (cache->GetMacro (4)->macro.Name, "B");
    zov::SignalHub::GetInstance().RemoveListener (key);
}

// "Restore defaults" confirmed while device work started during the question (the mouse's own
// DPI button): the restore is carried out once the mouse is free, not dropped.
TEST_F (PerformancePageTest, ARestoreConfirmedWhileTheMouseIsBusyRunsOnceItIsFree)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 1; });
    auto& p = MakePage();
    zov::Prompter::Answer answer;
    p.GetPrompter().Confirm = [&] (const juce::String&, const juce::String&, zov::Prompter::Answer a)
    { answer = std::move (a); };
    p.RestoreDefaults();
    ASSERT_TRUE (answer != nullptr);
    {
        HeldMouse held (*mouse);
        p.OnDeviceDPIChanged(); // the mouse's DPI button while the question is open
        ASSERT_TRUE (held.WaitForACommand());
        ASSERT_TRUE (p.IsWorking());
        answer (true);
        EXPECT_TRUE (p.IsWorking()) << "the page still waits";
    }
    FinishDeviceWork();
    for (int i = 0; i < 500 && (p.IsWorking() || mouse->State().partResets[3] == 0); ++i)
        qztest::DispatchMessagesFor (10);
    FinishDeviceWork();
    EXPECT_EQ (mouse->State().partResets[3], 1) << "the rate was restored";
    EXPECT_EQ (mouse->State().partResets[2], 1) << "and the DPI";
    EXPECT_EQ (Controls().rateOn, (int) mouse->State().reportRate);
}

// A result that comes back after another mouse became the current one is not applied to it: the
// page reads the current mouse and shows its settings.
TEST_F (PerformancePageTest, AResultOfAnotherMouseIsNotShown)
{
    auto first = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 1, s.dpiStage = 0; });
    auto second = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    second->ModifyState ([] (SimState& s) { s.reportRate = 2, s.dpiStage = 3; });
    qzmou::test::ProcessDeviceChanges();
    zov::SarvikMouseInfo other;
    for (size_t i = 0; i < manager->GetMouseCount(); ++i)
        if (manager->GetMouseInfo (i).devicePath.equalsIgnoreCase (JucePathOf (SimKind::Receiver)))
            other = manager->GetMouseInfo (i);
    ASSERT_TRUE (other.devicePath.isNotEmpty());
    auto& p = MakePage();
    ASSERT_EQ (Controls().rateOn, 1);
    {
        HeldMouse held (*first);
        p.GetReportRateButton (0).setToggleState (true, juce::sendNotificationSync); // for the first mouse
        ASSERT_TRUE (held.WaitForACommand());
        zov::MouseDataCache::GetInstance()->SetMouseInfo (other); // the second one is current now
    }
    FinishDeviceWork();
    for (int i = 0; i < 500 && (p.IsWorking() || Controls().rateOn != 2); ++i)
        qztest::DispatchMessagesFor (10);
    FinishDeviceWork();
    EXPECT_EQ (first->State().reportRate, 0) << "the first mouse took its change";
    EXPECT_EQ (Controls().rateOn, 2) << "the page shows the current mouse's rate";
    EXPECT_EQ (Controls().stage, 3) << "and its DPI stage";
    EXPECT_TRUE (log.texts.empty());
}

// The factory reset through the real device library: the mouse answers the read that comes first
// and falls silent before the reset, which it carries out once it runs again. The user is told
// that it did not answer, and the program then follows the reset as one confirmed at once: the
// default lighting in mouse.json and on the mouse, the pages told.
TEST_F (PerformancePageTest, AFactoryResetTheMouseCarriesOutLateIsFollowed)
{
    auto mouse = Connect (SimKind::Cable, [] (SimState& s) { s.reportRate = 1, s.dpiStage = 3; });
    auto seams = zov::MainSettingPage::Seams::Real();
    seams.relaunch = [] (const juce::String&) { return true; };
    seams.quit = [] {};
    zov::MainSettingPage settingsPage (seams);
    std::vector<std::string> told;
    settingsPage.prompter.Message = [&] (const juce::String&, const juce::String& text)
    { told.push_back (text.toStdString()); };
    settingsPage.prompter.Confirm = [] (const juce::String&, const juce::String&, zov::Prompter::Answer a)
    { a (true); };
    // The firmware version's read came back.
    ASSERT_TRUE (qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance(), 5000));
    auto* json = zov::sarvik::GetMouseJson();
    json->SetCurrentEffect (5);
    ASSERT_TRUE (json->Save());
    int resets = 0;
    const auto key = zov::SignalHub::GetInstance().AddMouseInfoListener (
        zov::FactoryReset, [&] (const zov::SarvikMouseInfo&) { ++resets; });
    {
        StoppedMouse stopped (*mouse);
        stopped.Stop (2); // the settings read (device info, lighting), then silent
        settingsPage.RestoreFactoryDefaults();
        for (int i = 0; i < 1000 && told.empty(); ++i)
            qztest::DispatchMessagesFor (10);
        ASSERT_EQ (told,
                   std::vector<std::string>{"The mouse did not answer. If it carries out the reset when it answers "
                                            "again, the program follows it."});
        EXPECT_TRUE (settingsPage.IsResetting()) << "waits for the mouse";
        EXPECT_EQ (mouse->State().factoryResets, 0);
        EXPECT_EQ (zov::sarvik::GetMouseJson()->GetCurrentEffect(), 5) << "mouse.json as it was meanwhile";
    }
    for (int i = 0; i < 1000 && settingsPage.IsResetting(); ++i)
        qztest::DispatchMessagesFor (10);
    zov::SignalHub::GetInstance().RemoveListener (key);
    EXPECT_FALSE (settingsPage.IsResetting());
    EXPECT_EQ (mouse->State().factoryResets, 1);
    EXPECT_EQ (told.size(), 1u) << "nothing more to tell";
    EXPECT_EQ (resets, 1) << "the pages follow the reset";
    const auto* defaults = zov::sarvik::GetDefaultMouseJson();
    EXPECT_EQ (zov::sarvik::GetMouseJson()->GetCurrentEffect(), defaults->GetCurrentEffect()) << "mouse.json follows";
    EXPECT_EQ ((int) mouse->State().lighting[0], (int) defaults->GetCurrentEffect())
        << "the mouse runs the default lighting mouse.json holds";
}
