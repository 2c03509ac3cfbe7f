// Every device action of the pages on a mouse that falls silent and carries out what it was sent
// once it runs again, taken as a user takes it: the page's own controls, the program's real boxes.
// While the mouse has the command the page refuses conflicting input, a box says the mouse did not
// answer, and once the mouse answers again the page shows what the mouse holds and mouse.json
// agrees with it.
#include "BuildFolders.h"
#include "MousePagesFixture.h"
#include "StoppedMouse.h"
#include "UiDriver.h"

#include <App/WaitSign.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseMacroCommon.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Controls/Boxes.h>
#include <Controls/CustomAlertWindow.h>
#include <Lighting/MouseLightSubPage.h>
#include <MainSettings/MainSettingPage.h>
#include <MouseSettings/MouseComponent.h>
#include <MouseSettings/MouseSettingPage.h>

#include <cstring>

using namespace mousepagestest;

namespace
{
const char* const kQuestion = "Are you sure to restore";

class SilentMouseActionsTest : public MousePagesTest
{
protected:
    void TearDown() override
    {
        for (int i = 0; i < 10 && zov::Boxes::Current() != nullptr; ++i)
            AnswerBox();
        sign.reset();
        driver.reset();
        performance.reset();
        lighting.reset();
        settings.reset();
        zov::MouseComponent::DeleteInstance();
        FinishDeviceWork();
        MousePagesTest::TearDown();
    }

    // Runs the message loop until the device work handed out so far has come back.
    static void FinishDeviceWork()
    {
        EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (zov::MouseWork::GetInstance()))
            << "the device work never finished";
    }

    // Runs the message loop until `done`, within a generous bound.
    static bool WaitFor (const std::function<bool()>& done, int ms = 20000)
    {
        for (int waited = 0; waited < ms && !done(); waited += 10)
            qztest::UiDriver::pump (10);
        return done();
    }

    // The performance page on screen with the shared picture in it, as the container shows it.
    MouseSettingPage& OpenPerformancePage()
    {
        performance = std::make_unique<MouseSettingPage>();
        auto* picture = zov::MouseComponent::GetInstance();
        picture->setBounds (696, 230, zov::MouseComponent::kWidth, zov::MouseComponent::kHeight);
        performance->addAndMakeVisible (picture);
        driver = std::make_unique<qztest::UiDriver> (*performance, 1716, 951);
        sign = std::make_unique<zov::WaitSign> (*performance);
        FinishDeviceWork();
        return *performance;
    }

    zov::MouseLightSubPage& OpenLightingPage()
    {
        lighting = std::make_unique<zov::MouseLightSubPage>();
        driver = std::make_unique<qztest::UiDriver> (*lighting, 1761, 951);
        sign = std::make_unique<zov::WaitSign> (*lighting);
        lighting->activate();
        FinishDeviceWork();
        return *lighting;
    }

    zov::MainSettingPage& OpenMainSettingPage()
    {
        auto seams = zov::MainSettingPage::Seams::Real();
        seams.relaunch = [] (const juce::String&) { return true; };
        seams.quit = [] {};
        settings = std::make_unique<zov::MainSettingPage> (seams);
        driver = std::make_unique<qztest::UiDriver> (*settings, 1716, 951);
        sign = std::make_unique<zov::WaitSign> (*settings);
        FinishDeviceWork();
        return *settings;
    }

    // The text of the box on screen once one is there, answered with Return as a person does
    // (no loop runs after the key, so the page's state right after the answer can be looked at).
    // Its picture is kept as build/tests/silent_mouse_<shot>.png when named.
    static std::string AnswerBox (const char* shot = nullptr)
    {
        WaitFor ([] { return zov::Boxes::Current() != nullptr; }, 30000);
        auto* box = dynamic_cast<zov::CustomAlertWindow*> (zov::Boxes::Current());
        if (box == nullptr)
            return "no box";
        if (shot != nullptr)
        {
            const auto out = juce::File (juce::String (qztest::OutputFolder ("tests")))
                                 .getChildFile (juce::String ("silent_mouse_") + shot + ".png");
            out.deleteFile();
            juce::FileOutputStream stream (out);
            if (stream.openedOk())
                juce::PNGImageFormat().writeImageToStream (box->createComponentSnapshot (box->getLocalBounds()),
                                                           stream);
        }
        const auto text = box->GetMessageText().toStdString();
        box->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
        return text;
    }

    // The pointer shows that the program waits: the toolkit's pick for the control under it.
    static bool PointerIsBusy()
    {
        auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
        return under != nullptr && under->getLookAndFeel().getMouseCursorFor (*under) == juce::MouseCursor::WaitCursor;
    }

    // What the mouse runs, read off the message thread.
    static zov::sarvik::DeviceLighting MouseRuns()
    {
        const auto device = zov::MouseDataCache::GetInstance()->GetMouseInfo();
        std::optional<zov::sarvik::DeviceLighting> raw;
        std::thread ([&] { raw = zov::sarvik::ReadDeviceLighting (device); }).join();
        EXPECT_TRUE (raw.has_value()) << "the mouse could not be read";
        return raw.value_or (zov::sarvik::DeviceLighting{});
    }

    // The lighting page shows the effect, switches and colours the mouse runs (brightness and
    // speed are the page's own record of the effect until the mouse is read back).
    static void ExpectShowsTheMouse (const zov::sarvik::LightingEffect& shown)
    {
        const auto runs =
            zov::sarvik::ToLightingEffect (zov::MouseDataCache::GetInstance()->GetMouseInfo(), MouseRuns());
        EXPECT_EQ (shown.effect, runs.effect);
        EXPECT_EQ (shown.turnOn, runs.turnOn);
        EXPECT_EQ (shown.ringTurnOn, runs.ringTurnOn);
        EXPECT_EQ (shown.colourA, runs.colourA);
        EXPECT_EQ (shown.colourB, runs.colourB);
    }

    static int CheckedRate (MouseSettingPage& p)
    {
        for (int i = 0; i < 4; ++i)
            if (p.GetReportRateButton (i).getToggleState())
                return i;
        return -1;
    }

    std::unique_ptr<MouseSettingPage> performance;
    std::unique_ptr<zov::MouseLightSubPage> lighting;
    std::unique_ptr<zov::MainSettingPage> settings;
    std::unique_ptr<qztest::UiDriver> driver;
    std::unique_ptr<zov::WaitSign> sign; // as the program's window has it
};
} // namespace

TEST_F (SilentMouseActionsTest, EveryActionOnASilentMouseIsToldAndEndsOnWhatTheMouseHolds)
{
    const auto* defaults = zov::sarvik::GetDefaultMouseJson();
    // Long enough for each action to outlast the moment after which the window shows that it
    // waits: an action the mouse gives one answer for waits it once, the others several times.
    const int kReply = 1200, kReplyOfMany = 500;
    struct Row
    {
        const char* name;
        int answered;                         // commands the mouse answers before it falls silent
        int replyTimeoutMs;                   // how long the device library waits for each answer
        std::function<void()> open, act;      // the page on screen; what the user does
        std::function<bool()> refuses;        // the page takes no conflicting input
        std::string told;                     // the box
        std::function<bool()> settled;        // the page has read the mouse again
        std::function<void (SimMouse&)> ends; // the page and mouse.json against the mouse
    };
    const Row rows[] = {
        {"report rate", 0, kReply, [this] { OpenPerformancePage(); },
         [this] { driver->click (performance->GetReportRateButton (0)); },
         [this]
         { return !performance->GetReportRateButton (1).isEnabled() && !performance->GetDPISlider().isEnabled(); },
         "The mouse did not answer. If it changes the report rate later, the page shows it once the mouse answers "
         "again.",
         [this] { return !performance->IsWaitingForMouse() && !performance->IsWorking(); },
         [this] (SimMouse& mouse)
         {
             EXPECT_EQ (CheckedRate (*performance), 0) << "the rate the mouse took late";
             EXPECT_NE ((int) mouse.State().reportRate, 1);
         }},
        {"DPI", 0, kReplyOfMany, [this] { OpenPerformancePage(); },
         [this] { performance->GetDPISlider().setValue (3, juce::sendNotificationSync); },
         [this]
         { return !performance->GetReportRateButton (1).isEnabled() && !performance->GetDPISlider().isEnabled(); },
         "The mouse did not answer. If it changes the DPI later, the page shows it once the mouse answers again.",
         [this] { return !performance->IsWaitingForMouse() && !performance->IsWorking(); },
         [this] (SimMouse& mouse)
         {
             EXPECT_EQ ((int) mouse.State().dpiStage, 3);
             EXPECT_EQ ((int) performance->GetDPISlider().getValue(), 3);
         }},
        {"restore defaults (performance)", 0, kReplyOfMany, [this] { OpenPerformancePage(); },
         [this]
         {
             driver->click (performance->GetRestoreButton());
             EXPECT_TRUE (juce::String (AnswerBox()).startsWith (kQuestion));
         },
         [this]
         { return !performance->GetReportRateButton (1).isEnabled() && !performance->GetRestoreButton().IsActive(); },
         "The mouse did not answer. If it restores its defaults later, the page shows it once the mouse answers again.",
         [this] { return !performance->IsWaitingForMouse() && !performance->IsWorking(); },
         [this, defaults] (SimMouse& mouse)
         {
             const auto s = mouse.State();
             EXPECT_EQ (s.partResets[2], 1);
             EXPECT_NE ((int) s.reportRate, 1) << "the mouse restored its rate";
             EXPECT_EQ (CheckedRate (*performance), 3) << "the page shows the mouse's rate";
             EXPECT_FALSE (zov::MouseComponent::GetInstance()->GetButton (5).IsAssigned())
                 << "the picture shows the button's factory function";
             EXPECT_EQ (zov::sarvik::GetMouseJson()->GetFunctions()[0].PredefinedMacroID,
                        defaults->GetFunctions()[0].PredefinedMacroID)
                 << "mouse.json holds the default common functions";
         }},
        {"common-function edit", 0, kReplyOfMany, [this] { OpenPerformancePage(); },
         [this]
         {
             auto& panel = performance->GetFunctionPanel();
             // The editor is not under test: its OK hands the edited record back from the loop.
             panel.runEditor = [] (const juce::String&, const MacroSet& record, const std::vector<MacroSet>&,
                                   juce::Component*, zov::MouseFunctionComponent::Finished finished)
             {
                 auto edited = Predefined (19);
                 edited.MacroNumber = record.MacroNumber;
                 juce::MessageManager::callAsync ([finished, edited] { finished (edited); });
             };
             // The row's menu answers "Edit" at once (the toolkit's menu is not under test).
             auto& row = *panel.GetRows()[2];
             row.showMenu = [] (juce::PopupMenu&, std::function<void (int)> chosen)
             { chosen (zov::MacroListComponent_Mouse::MenuEdit); };
             driver->click (qztest::CentreIn (*performance, row), juce::ModifierKeys::rightButtonModifier);
             WaitFor ([&panel] { return panel.IsWriting(); }, 5000);
         },
         [this] { return !performance->GetFunctionPanel().GetRows()[0]->isEnabled(); },
         "The mouse did not answer. The common function is saved on this PC and is written to the mouse once it "
         "answers "
         "again.",
         [this] { return !performance->GetFunctionPanel().IsWaitingForMouse(); },
         [this] (SimMouse& mouse)
         {
             const auto stored = zov::sarvik::GetMouseJson()->GetFunctions();
             EXPECT_EQ (stored[2].PredefinedMacroID, 19);
             EXPECT_EQ (performance->GetFunctionPanel().GetRows()[2]->GetMacroSet().PredefinedMacroID, 19);
             for (size_t i = 0; i < (size_t) zov::MouseFunctionComponent::kRowCount; ++i)
                 EXPECT_TRUE (SlotHolds (mouse, stored[i])) << "slot " << (int) stored[i].MacroNumber;
         }},
        {"button assignment", 0, kReply, [this] { OpenPerformancePage(); },
         [this]
         {
             auto* picture = zov::MouseComponent::GetInstance();
             auto* row = performance->GetFunctionPanel().GetRows()[0].get();
             driver->drag (qztest::CentreIn (*performance, *row),
                           qztest::CentreIn (*performance, picture->GetButton (5)), 20);
             EXPECT_EQ (AnswerBox(), "The macro assigned to this key will be replaced. Do you want to continue?");
         },
         [] { return !zov::MouseComponent::GetInstance()->GetButton (1).isEnabled(); },
         "The mouse did not answer. The picture shows what the mouse holds once it answers again.",
         [] { return !zov::MouseComponent::GetInstance()->IsWaitingForMouse(); },
         [] (SimMouse& mouse)
         {
             // The picture names the macro the button runs as the mouse names it.
             auto& forward = zov::MouseComponent::GetInstance()->GetButton (5);
             const auto s = mouse.State();
             const bool runs = s.buttons[4].function == 5;
             EXPECT_EQ (forward.IsAssigned(), runs);
             if (runs)
                 EXPECT_EQ (forward.GetCaption().toStdString(), SlotName (s, 5) == "<{25}>" ? "Copy" : SlotName (s, 5));
         }},
        {"lighting effect", 0, 2000, [this] { OpenLightingPage(); },
         [this] { driver->click (lighting->GetEffectButton (3)); },
         [this]
         {
             // A live edit the mouse is slow to answer: after a moment the page says it waits.
             WaitFor ([this] { return lighting->IsShowingLiveWait() || zov::Boxes::Current() != nullptr; }, 10000);
             return lighting->IsShowingLiveWait() && !lighting->GetEffectButton (1).isEnabled() &&
                    !lighting->GetSettings().isEnabled();
         },
         "The mouse did not answer. If it changes the lighting later, the page shows it once the mouse answers again.",
         [this] { return !lighting->IsWaitingForMouse() && !lighting->GetSettings().IsWorking(); },
         [this] (SimMouse&) { ExpectShowsTheMouse (lighting->GetSettings().GetLighting()); }},
        {"lighting save", 0, kReply,
         [this]
         {
             OpenLightingPage();
             lighting->GetSettings().brightnessSlider.setValue (20, juce::sendNotificationSync);
             FinishDeviceWork();
         },
         [this] { driver->click (lighting->GetSettings().saveButton); },
         [this] { return lighting->GetSettings().IsWorking(); },
         "The mouse did not answer. If it takes the lighting later, the page shows it once the mouse answers again.",
         [this] { return !lighting->IsWaitingForMouse() && !lighting->GetSettings().IsWorking(); },
         [this] (SimMouse&)
         {
             // The mouse ran the edit before the save (live), so a read cannot tell whether it
             // stored it late: the page shows what it runs, brightness included, and keeps Save lit,
             // since mouse.json holds the lighting saved before.
             const auto shown = lighting->GetSettings().GetLighting();
             ExpectShowsTheMouse (shown);
             EXPECT_EQ (shown.brightness, MouseRuns().brightness);
             EXPECT_TRUE (lighting->GetSettings().saveButton.IsActive());
             EXPECT_NE (zov::sarvik::GetMouseJson()->GetEffect (shown.effect).brightness, shown.brightness)
                 << "mouse.json keeps the lighting saved before";
         }},
        {"restore defaults (lighting)", 1, kReply, // the lighting it runs is read first
         [this]
         {
             OpenLightingPage();
             lighting->GetSettings().brightnessSlider.setValue (20, juce::sendNotificationSync);
             FinishDeviceWork();
         },
         [this]
         {
             driver->click (lighting->GetSettings().restoreButton);
             EXPECT_TRUE (juce::String (AnswerBox()).startsWith (kQuestion));
         },
         [this] { return lighting->GetSettings().IsWorking(); },
         "The mouse did not answer. If it restores the lighting defaults later, the page shows it once the mouse "
         "answers "
         "again.",
         [this] { return !lighting->IsWaitingForMouse() && !lighting->GetSettings().IsWorking(); },
         [this, defaults] (SimMouse& mouse)
         {
             EXPECT_EQ (mouse.State().partResets[0], 1);
             ExpectShowsTheMouse (lighting->GetSettings().GetLighting());
             EXPECT_EQ (zov::sarvik::GetMouseJson()->GetCurrentEffect(), defaults->GetCurrentEffect())
                 << "mouse.json agrees";
         }},
        {"factory reset", 2, kReply, [this] { OpenMainSettingPage(); },
         [this]
         {
             driver->click (settings->GetRestoreButton());
             EXPECT_TRUE (juce::String (AnswerBox()).startsWith ("Are you sure to restore factory defaults"));
         },
         [this] { return settings->IsResetting() && !settings->GetRestoreButton().IsActive(); },
         "The mouse did not answer. If it carries out the reset when it answers again, the program follows it.",
         [this] { return !settings->IsResetting(); },
         [defaults] (SimMouse& mouse)
         {
             EXPECT_EQ (mouse.State().factoryResets, 1);
             EXPECT_EQ (zov::sarvik::GetMouseJson()->GetCurrentEffect(), defaults->GetCurrentEffect())
                 << "mouse.json follows the reset";
             EXPECT_EQ ((int) mouse.State().lighting[0], (int) defaults->GetCurrentEffect());
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto mouse = Connect (SimKind::Cable,
                              [] (SimState& s)
                              {
                                  s.reportRate = 1;
                                  PutMacro (s, 5, u"F", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
                                  ButtonRunsMacro (s, 5, 5, 0);
                              });
        auto* json = zov::sarvik::GetMouseJson();
        json->SetCurrentEffect (5);
        ASSERT_TRUE (json->Save());
        row.open();
        qzmou::test::SetReplyTimeout (row.replyTimeoutMs);
        {
            StoppedMouse stopped (*mouse);
            stopped.Stop (row.answered);
            row.act();
            EXPECT_TRUE (row.refuses()) << "the page takes input while the mouse has the command";
            EXPECT_TRUE (WaitFor (PointerIsBusy, 1000)) << "no busy pointer within 1 s of the action";
            EXPECT_EQ (AnswerBox (juce::String (row.name).replace (" ", "_").toRawUTF8()), row.told);
            driver->hover ({8, 8}); // back over the page, the box told
            EXPECT_FALSE (PointerIsBusy()) << "the busy pointer outlived the wait";
            EXPECT_TRUE (WaitFor ([] { return zov::Boxes::Current() == nullptr; }, 5000)) << "the box stayed";
        } // runs again, carrying out what it was sent
        qzmou::test::SetReplyTimeout (30);
        EXPECT_TRUE (WaitFor (row.settled)) << "the page never read the mouse again";
        FinishDeviceWork();
        row.ends (*mouse);
        EXPECT_EQ (zov::Boxes::Current(), nullptr) << "nothing more to tell";
        TearDown();
        SetUp();
    }
}
