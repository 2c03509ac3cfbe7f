// The lighting page on a simulated mouse: what a reload shows, what each edit sends, leaving the
// page, the wireless notice, hub events from device threads and restoring the defaults.
#include "FullDisk.h"
#include "HeldMouse.h"
#include "LightingPageFixture.h"
#include "MouseManagerStart.h"
#include "SaveFailures.h"

#include "MessagePump.h"
#include <Lighting/MouseOffComponent.h>
#include <Lighting/MouseStaticComponent.h>
#include <Lighting/MouseTriggerComponent.h>
#include <Lighting/MouseWaveFlowComponent.h>
#include <Lighting/MouseWaveSimpleComponent.h>

#include <App/MainComponent.h>
#include <Common/Mouse/SignalHub.h>

#include <functional>
#include <optional>
#include <thread>

using namespace lightingtest;
using zov::MainComponent;
using namespace zov::sarvik;

namespace
{
using LightSubPage = LightingPageTest;

int OnButton (zov::MouseLightSubPage& page)
{
    for (int i = 0; i < zov::MouseLightSubPage::kEffectButtonCount; ++i)
        if (page.GetEffectButton (i).getToggleState())
            return i;
    return -1;
}

// The mouse's lighting as the page shows it: read off the message thread, turned into the page's
// record here.
zov::sarvik::LightingEffect MouseLighting()
{
    const auto device = zov::MouseDataCache::GetInstance()->GetMouseInfo();
    std::optional<DeviceLighting> raw;
    std::thread ([&] { raw = ReadDeviceLighting (device); }).join();
    EXPECT_TRUE (raw.has_value()) << "the mouse could not be read";
    return raw ? ToLightingEffect (device, *raw) : zov::sarvik::LightingEffect{};
}

// mouse.json's settings, whatever their layout in the file.
std::string Settings (const juce::File& file)
{
    return juce::JSON::toString (juce::JSON::parse (file)).toStdString();
}

// What a click on a radio button does: on with notification, the others off first.
void Click (juce::Button& button)
{
    button.setToggleState (true, juce::sendNotificationSync);
}
} // namespace

TEST_F (LightSubPage, ReloadShowsWhatTheMouseHas)
{
    enum Preview
    {
        OffPreview,
        StaticPreview,
        FlowPreview,
        SimplePreview
    };
    const struct
    {
        const char* name;
        int mode; // -1: no mouse
        uint8_t variant;
        Preview preview;
        int button;
        int waveOption; // -1: options hidden
        bool editable;
    } cases[] = {
        {"no mouse", -1, 0, OffPreview, -1, -1, false},
        {"lighting off", 6, 0, OffPreview, -1, -1, false},
        {"static", 0, 0, StaticPreview, 0, -1, true},
        {"wave flow", 3, 0, FlowPreview, 3, 0, true},
        {"single colour wave", 3, 1, SimplePreview, 3, 1, true},
        {"unknown mode", 8, 0, OffPreview, -1, -1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::shared_ptr<SimMouse> mouse;
        if (c.mode >= 0)
        {
            mouse = bus->Plug (SimKind::Cable, PathOf (SimKind::Cable));
            SetMouseLighting (*mouse, (uint8_t) c.mode, c.variant, true);
            manager = qztest::StartMouseManager();
        }
        BuildPage();
        page->activate();
        FinishDeviceWork(); // the page reads the mouse on the device thread

        auto* preview = page->GetPreview();
        ASSERT_NE (preview, nullptr);
        EXPECT_EQ (preview->getBounds(), zov::MouseLightSubPage::GetPreviewBounds());
        switch (c.preview)
        {
            case OffPreview:
                EXPECT_NE (dynamic_cast<MouseOffComponent*> (preview), nullptr);
                break;
            case StaticPreview:
                EXPECT_NE (dynamic_cast<MouseStaticComponent*> (preview), nullptr);
                break;
            case FlowPreview:
                EXPECT_NE (dynamic_cast<MouseWaveFlowComponent*> (preview), nullptr);
                break;
            case SimplePreview:
                EXPECT_NE (dynamic_cast<MouseWaveSimpleComponent*> (preview), nullptr);
                break;
        }
        EXPECT_EQ (OnButton (*page), c.button);
        EXPECT_EQ (page->GetWaveOption (0).isVisible(), c.waveOption >= 0);
        if (c.waveOption >= 0)
        {
            EXPECT_TRUE (page->GetWaveOption (c.waveOption).getToggleState());
        }
        EXPECT_EQ (page->GetEffectButton (0).isEnabled(), c.mode >= 0);
        auto& panel = page->GetSettings();
        EXPECT_EQ (panel.getBounds(), zov::MouseLightSubPage::GetPanelBounds());
        EXPECT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.rgbSwitch.isEnabled(), c.editable);
        EXPECT_EQ (panel.brightnessSlider.isEnabled(), c.editable);
        EXPECT_EQ (panel.restoreButton.IsActive(), c.mode >= 0);

        if (mouse != nullptr)
        {
            // Leaving the page sends the loaded lighting back, except an unknown effect.
            mouse->ClearWritten();
            page->RestoreSavedLighting();
            FinishDeviceWork();
            EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), c.mode == 8 ? 0 : 1);
        }
        page.reset();
        host.reset();
        FinishDeviceWork(); // what leaving sends does not reach the next case's mouse
        zov::MouseDataCache::DeleteInstance();
        qztest::EndMouseManager();
        if (mouse != nullptr)
            bus->Unplug (PathOf (SimKind::Cable));
    }
}

TEST_F (LightSubPage, ASilentMouseLeavesThePageAsItWas)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 0, 0, true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    auto* before = page->GetPreview();
    const auto record = page->GetSettings().GetLighting();
    mouse->SetSilent (true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    EXPECT_EQ (page->GetPreview(), before);
    EXPECT_EQ (page->GetSettings().GetLighting(), record);
}

TEST_F (LightSubPage, EachEditSendsTheLightingOnce)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 1, 0, true, 0xff102030, 0xff405060);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    auto& panel = page->GetSettings();
    ASSERT_EQ (panel.GetLighting().effect, 1);

    const struct
    {
        const char* name;
        std::function<void()> edit;
        Bytes sent; // mode, brightness, speed, reserved, A, B, three zeros, ring flags, variant
    } cases[] = {
        {"brightness",
         [&] { panel.brightnessSlider.setValue (40, juce::sendNotificationSync); },
         {1, 40, 2, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0x33, 0}},
        {"speed",
         [&] { panel.speedCombo.setSelectedId (5, juce::sendNotificationSync); },
         {1, 40, 4, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0x33, 0}},
        {"ring off",
         [&] { panel.ToggleRingLighting(); },
         {1, 40, 4, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0x11, 0}},
        {"lighting off",
         [&] { panel.ToggleRgbLighting(); },
         {6, 40, 4, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0, 0, 0, 0x11, 0}},
    };
    for (const auto& c : cases)
    {
        mouse->ClearWritten();
        c.edit();
        FinishDeviceWork();
        EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 1) << c.name;
        EXPECT_EQ (LastLightingWrite (*mouse), c.sent) << c.name;
    }
    EXPECT_NE (dynamic_cast<MouseOffComponent*> (page->GetPreview()), nullptr) << "lighting off shows unlit";
    EXPECT_EQ (OnButton (*page), 1) << "the buttons stay";
}

TEST_F (LightSubPage, WavingPicksTheLastWaveAndLeavingItWritesTheSavedLightingFirst)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 0, 1, true); // static, with the single-colour wave last used
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    const auto saved = *page->GetSettings().GetSavedLighting();

    mouse->ClearWritten();
    Click (page->GetEffectButton (3));
    FinishDeviceWork();
    EXPECT_TRUE (page->GetWaveOption (1).getToggleState());
    EXPECT_TRUE (page->GetWaveOption (0).isVisible());
    EXPECT_EQ (page->GetSettings().GetLighting().effect, 7);
    EXPECT_NE (dynamic_cast<MouseWaveSimpleComponent*> (page->GetPreview()), nullptr);
    ASSERT_EQ (Count (*mouse, kWrite, kLightingWrite), 1);
    EXPECT_EQ (LastLightingWrite (*mouse)[0], 3);
    EXPECT_EQ (LastLightingWrite (*mouse)[14], 1);

    // "Flowing" switches to the other wave.
    mouse->ClearWritten();
    Click (page->GetWaveOption (0));
    FinishDeviceWork();
    EXPECT_EQ (page->GetSettings().GetLighting().effect, 3);
    EXPECT_EQ (LastLightingWrite (*mouse)[14], 0);

    // Another effect: first the saved (static) lighting goes back, then the new effect.
    mouse->ClearWritten();
    Click (page->GetEffectButton (5));
    FinishDeviceWork();
    EXPECT_FALSE (page->GetWaveOption (0).isVisible());
    std::vector<uint8_t> modes;
    for (const auto& r : mouse->WrittenReports())
        if (r.size() > 5 && r[1] == kWrite && r[2] == kLightingWrite)
            modes.push_back (r[5]);
    EXPECT_EQ (modes, (std::vector<uint8_t>{saved.effect, 5}));

    // The button already on sends nothing.
    mouse->ClearWritten();
    Click (page->GetEffectButton (5));
    FinishDeviceWork();
    page->GetEffectButton (5).setToggleState (true, juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 0);
}

TEST_F (LightSubPage, ClicksReplayTheTriggerOnlyWhenItIsLit)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 5, 0, true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    auto* trigger = dynamic_cast<MouseTriggerComponent*> (page->GetPreview());
    ASSERT_NE (trigger, nullptr);
    while (trigger->isTimerRunning())
        trigger->timerCallback();
    page->mouseDown (PressOn (*page));
    EXPECT_TRUE (trigger->isTimerRunning());

    page->GetSettings().SelectEffect (0);
    FinishDeviceWork();
    auto* still = page->GetPreview();
    page->mouseDown (PressOn (*page));
    EXPECT_EQ (page->GetPreview(), still);
}

TEST_F (LightSubPage, NoticeOnlyOnWirelessConnections)
{
    for (auto kind : {SimKind::Cable, SimKind::Receiver, SimKind::Bluetooth})
    {
        auto mouse = StartPage (kind);
        page->activate();
        FinishDeviceWork(); // the page reads the mouse on the device thread
        const auto area = zov::MouseLightSubPage::GetNoticeArea();
        const auto image = page->createComponentSnapshot (area, false);
        int yellow = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                yellow += (p.getRed() > 200 && p.getGreen() > 200 && p.getBlue() < 80) ? 1 : 0;
            }
        EXPECT_EQ (yellow > 100, kind != SimKind::Cable) << (int) kind << ": " << yellow;
        page.reset();
        host.reset();
        zov::MouseDataCache::DeleteInstance();
        qztest::EndMouseManager();
        bus->Unplug (PathOf (kind));
    }
}

TEST_F (LightSubPage, LightingNoticeFromADeviceThreadReloadsThePage)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 0, 0, true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    SetMouseLighting (*mouse, 3, 1, true);

    std::atomic<bool> done{false};
    std::thread device (
        [&done]
        {
            const juce::MessageManagerLock lock;
            zov::SignalHub::GetInstance().EmitMouseInfo (zov::LightingEffectChanged, {});
            done = true;
        });
    for (int i = 0; i < 500 && !done; ++i)
        qztest::DispatchMessagesFor (10);
    device.join();
    EXPECT_TRUE (done);
    FinishDeviceWork();
    EXPECT_NE (dynamic_cast<MouseWaveSimpleComponent*> (page->GetPreview()), nullptr);
    EXPECT_EQ (page->GetSettings().GetLighting().effect, 7);
}

TEST_F (LightSubPage, RestoreDefaults)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 1, 0, true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    auto& panel = page->GetSettings();
    panel.brightnessSlider.setValue (20, juce::sendNotificationSync);
    FinishDeviceWork();
    const auto before = MouseJsonFile().loadFileAsString();

    int asked = 0;
    bool answer = false;
    panel.prompter.Confirm = [&] (const juce::String& title, const juce::String& text, zov::Prompter::Answer answered)
    {
        ++asked;
        EXPECT_EQ (title, "Mouse lighting");
        EXPECT_EQ (text, "Are you sure to restore defaults?");
        qztest::AnswerLater (std::move (answered), answer);
    };

    // Cancel: nothing reaches the mouse or the file.
    mouse->ClearWritten();
    panel.RestoreDefaults();
    FinishDeviceWork();
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (mouse->WrittenReports().empty());

    // The reset fails: mouse.json and the records stay; the edited lighting is sent again.
    answer = true;
    mouse->SetHandler (kWrite, kResetPart,
                       [] (SimMouse& m, const uint8_t* c, SimState&, SimReplies& out)
                       { out.push_back (m.Error (c, 1)); });
    panel.RestoreDefaults();
    FinishDeviceWork();
    EXPECT_EQ (MouseJsonFile().loadFileAsString(), before);
    EXPECT_EQ (panel.GetLighting().brightness, 20);
    EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 0) << "the edited lighting stays on the mouse";
    EXPECT_EQ (told, (std::vector<std::string>{"The mouse did not answer. If it restores the lighting defaults later, "
                                               "the page shows it once the mouse answers again."}));

    // The reset works but the mouse cannot be read afterwards: it ends on the shipped defaults,
    // not on the edited lighting.
    std::atomic<int> failReads{0};
    mouse->SetHandler (kWrite, kResetPart,
                       [&failReads] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                       {
                           s.lighting = SimState{}.lighting;
                           ++s.partResets[c[5]];
                           failReads = 6; // every try of the read that follows
                           out.push_back (m.Ack (c));
                       });
    mouse->SetHandler (kRead, kLightingRead,
                       [&failReads] (SimMouse& m, const uint8_t* c, SimState& s, SimReplies& out)
                       {
                           if (failReads > 0)
                           {
                               --failReads;
                               return out.push_back (m.Error (c, 0));
                           }
                           const auto& l = s.lighting;
                           out.push_back (m.ReadReply (c, l.data(), l.size()));
                       });
    panel.RestoreDefaults();
    FinishDeviceWork();
    EXPECT_EQ (mouse->State().partResets[0], 1);
    const auto shipped = GetDefaultMouseJson()->GetEffect (GetDefaultMouseJson()->GetCurrentEffect());
    EXPECT_EQ (panel.GetLighting(), shipped);
    EXPECT_EQ (*panel.GetSavedLighting(), shipped);
    EXPECT_FALSE (panel.saveButton.IsActive());
    const auto sent = LastLightingWrite (*mouse);
    EXPECT_EQ (sent[0], shipped.effect);
    EXPECT_EQ (sent[1], shipped.brightness);
    EXPECT_EQ (sent[7], (uint8_t) (shipped.colourB >> 16));
    EXPECT_EQ (GetMouseJson()->GetEffect (1).brightness, 100) << "mouse.json holds the defaults";
}

// A restore whose mouse.json cannot be written (a folder in its place, or no space left): the
// mouse is back on its defaults and the page shows them, the failure is told, mouse.json keeps
// what it held and Save stays on, so the defaults can be stored once there is room.
TEST_F (LightSubPage, ARestoreThatCannotSaveIsToldAndThePageShowsTheMouse)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const auto failures = qztest::SaveFailuresOf ([&] { return MouseJsonFile(); });
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.name);
        if (f.SkippedIn (where, noNamespace))
            continue;
        told.clear();
        auto mouse = StartPage (SimKind::Cable);
        SetMouseLighting (*mouse, 1, 0, true);
        page->activate();
        FinishDeviceWork();
        auto& panel = page->GetSettings();
        const auto shownBefore = panel.GetLighting();
        panel.prompter.Confirm = [] (const juce::String&, const juce::String&, zov::Prompter::Answer answered)
        { qztest::AnswerLater (std::move (answered), true); };
        const auto settingsBefore = Settings (MouseJsonFile());

        f.Break();
        panel.RestoreDefaults();
        FinishDeviceWork();
        f.Mend();
        EXPECT_EQ (told, std::vector<std::string>{"The mouse is back on its default lighting, but the settings file "
                                                  "cannot be written."});
        EXPECT_EQ (mouse->State().partResets[0], 1) << "the mouse was restored";
        EXPECT_EQ (panel.GetLighting(), MouseLighting()) << "the page shows the mouse's lighting";
        EXPECT_FALSE (panel.GetLighting() == shownBefore);
        EXPECT_TRUE (panel.saveButton.IsActive()) << "the defaults are not in the file yet";
        EXPECT_EQ (Settings (MouseJsonFile()), settingsBefore) << "mouse.json keeps what it held";
        TearDown();
        SetUp();
    }
}

// A notice of the mouse (its lighting changed, or it was reset) whose save to mouse.json fails (a
// folder in the file's place, or no space left): the program's box tells it, the page shows the
// mouse's lighting, and mouse.json keeps what it held.
TEST_F (LightSubPage, ANoticeThatCannotSaveIsToldAndThePageShowsTheMouse)
{
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    const auto failures = qztest::SaveFailuresOf ([&] { return MouseJsonFile(); });
    const struct
    {
        const char* name;
        bool reset; // else the lighting changed
        std::string told;
    } notices[] = {
        {"lighting", false, "The mouse's lighting changed, but the settings file cannot be written."},
        {"reset", true, "The mouse is back on its default lighting, but the settings file cannot be written."},
    };
    for (const auto& f : failures)
        for (const auto& n : notices)
        {
            SCOPED_TRACE (f.name + ", " + n.name);
            if (f.SkippedIn (where, noNamespace))
                continue;
            auto mouse = StartPage (SimKind::Cable);
            SetMouseLighting (*mouse, 1, 0, true);
            page->activate();
            FinishDeviceWork();
            std::vector<std::string> programTold;
            const auto settingsBefore = Settings (MouseJsonFile());
            const auto shownBefore = page->GetSettings().GetLighting();
            {
                // The program goes before the fixture's manager does (its listener leaves with it).
                MainComponent program (false, [] (bool) { return std::make_unique<juce::Component>(); });
                program.prompter.Message = [&programTold] (const juce::String&, const juce::String& text)
                { programTold.push_back (text.toStdString()); };
                // Its start has looked at the settings files (still whole) before the disk fails.
                FinishDeviceWork();

                // What the mouse now holds, then its notice from the device library's thread.
                if (n.reset)
                    mouse->ModifyState ([] (SimState& s) { s.lighting = SimState{}.lighting; });
                else
                    SetMouseLighting (*mouse, 3, 1, true);
                auto record = zov::MouseDataCache::GetInstance()->GetMouseInfo();
                (n.reset ? record.resetNotice : record.lightingNotice) = 1;
                f.Break();
                std::thread ([&program, record] { program.OnMouseNotify (record); }).join();
                for (int i = 0; i < 500 && programTold.empty(); ++i)
                    qztest::DispatchMessagesFor (10);
                FinishDeviceWork();
                f.Mend();
            }
            EXPECT_EQ (programTold, std::vector<std::string>{n.told});
            EXPECT_EQ (page->GetSettings().GetLighting(), MouseLighting()) << "the page shows the mouse's lighting";
            EXPECT_FALSE (page->GetSettings().GetLighting() == shownBefore);
            EXPECT_EQ (Settings (MouseJsonFile()), settingsBefore) << "mouse.json keeps what it held";
            TearDown();
            SetUp();
        }
}

// A picture of the page per effect, for review (written beside the test build), and a check
// that the preview shows lit parts in the record's colours.
TEST_F (LightSubPage, ScreenshotPerEffect)
{
    auto mouse = StartPage (SimKind::Receiver);
    const juce::File folder (juce::String (qztest::OutputFolder ("lighting_shots")));
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7})
    {
        SetMouseLighting (*mouse, (uint8_t) (mode == 7 ? 3 : mode), mode == 7 ? 1 : 0, true, 0xffff2020, 0xff20a0ff);
        page->activate();
        FinishDeviceWork(); // the page reads the mouse on the device thread
        const auto shot = page->createComponentSnapshot (page->getLocalBounds(), false);
        juce::PNGImageFormat png;
        auto file = folder.getChildFile ("lighting_effect_" + juce::String (mode) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (png.writeImageToStream (shot, out));

        // Inside the preview, right strip: lit unless the lighting is off.
        const auto strip = shot.getPixelAt (797 + 277, 299 + 100);
        if (mode == 6)
        {
            EXPECT_EQ (strip, juce::Colour (PreviewMouseComponent::kUnlitColour)) << mode;
        }
        else
        {
            EXPECT_NE (strip, juce::Colour (PreviewMouseComponent::kUnlitColour)) << mode;
        }
    }
}

// A lighting notice while the restore confirmation waits for the user: the page reloads while the
// box is open, and the restore that follows works on what the mouse then has.
TEST_F (LightSubPage, ALightingNoticeDuringTheConfirmationReloadsThePage)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 1, 0, true);
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    auto& panel = page->GetSettings();
    zov::Prompter::Answer answer;
    panel.prompter.Confirm = [&] (const juce::String&, const juce::String&, zov::Prompter::Answer answered)
    { answer = std::move (answered); };
    panel.RestoreDefaults();
    ASSERT_TRUE (answer != nullptr) << "the box is open";
    SetMouseLighting (*mouse, 3, 1, true);
    juce::MessageManager::callAsync ([]
                                     { zov::SignalHub::GetInstance().EmitMouseInfo (zov::LightingEffectChanged, {}); });
    qztest::DispatchMessagesUntil ([&] { return panel.GetLighting().effect == 7; }, 5000);
    EXPECT_EQ (panel.GetLighting().effect, 7) << "reloaded while the box is open";
    answer (true);
    FinishDeviceWork();
    EXPECT_EQ (mouse->State().partResets[0], 1);
    EXPECT_EQ (panel.GetLighting(), *panel.GetSavedLighting());
    EXPECT_EQ (panel.GetLighting().effect, 1) << "the mouse's own default after the reset";
}

// Leaving the page without saving puts back every byte the mouse had: the third colour and the
// flag byte too, which the page's own record does not hold.
TEST_F (LightSubPage, LeavingPutsBackExactlyWhatWasRead)
{
    auto mouse = StartPage (SimKind::Cable);
    mouse->ModifyState ([] (SimState& s) { s.lighting = {0, 80, 2, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 16, 0}; });
    const auto read = mouse->State().lighting;
    page->activate();
    FinishDeviceWork(); // the page reads the mouse on the device thread
    page->GetSettings().brightnessSlider.setValue (30, juce::sendNotificationSync);
    FinishDeviceWork();
    ASSERT_NE (mouse->State().lighting, read) << "the edit reached the mouse";

    page->RestoreSavedLighting();
    FinishDeviceWork();
    EXPECT_EQ (mouse->State().lighting, read);
}

// A mouse that stops answering: the user is told, the page shows what the mouse kept, mouse.json
// is as it was, and once the mouse answers again the page shows what it then runs (here as if it
// had run the unanswered command late).
TEST_F (LightSubPage, StalledMouseTable)
{
    const struct
    {
        const char* name;
        std::function<void (zov::MouseLightSubPage&)> act;
        std::string told;
        bool saveLit; // right after the failure, whatever it was before
        std::function<void (SimMouse&)> ranLate;
    } cases[] = {
        {"effect change", [] (zov::MouseLightSubPage& p) { Click (p.GetEffectButton (5)); },
         "The mouse did not answer. If it changes the lighting later, the page shows it once the mouse answers again.",
         false, [] (SimMouse& m) { SetMouseLighting (m, 5, 0, true); }},
        {"save",
         [] (zov::MouseLightSubPage& p)
         {
             p.GetSettings().brightnessSlider.setValue (30, juce::sendNotificationSync);
             FinishDeviceWork();
             p.GetSettings().SaveLighting();
         },
         "The mouse did not answer. If it takes the lighting later, the page shows it once the mouse answers again.",
         true, [] (SimMouse&) {}},
        {"restore defaults", [] (zov::MouseLightSubPage& p) { p.GetSettings().RestoreDefaults(); },
         "The mouse did not answer. If it restores the lighting defaults later, the page shows it once the mouse "
         "answers again.",
         false, [] (SimMouse& m) { m.ModifyState ([] (SimState& s) { s.lighting = SimState{}.lighting; }); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto mouse = StartPage (SimKind::Cable);
        SetMouseLighting (*mouse, 0, 0, true);
        page->activate();
        FinishDeviceWork(); // the page reads the mouse on the device thread
        page->GetSettings().prompter.Confirm =
            [] (const juce::String&, const juce::String&, zov::Prompter::Answer answered)
        { qztest::AnswerLater (std::move (answered), true); };
        const auto file = MouseJsonFile().loadFileAsString();
        const bool saveLitBefore = page->GetSettings().saveButton.IsActive(); // the mouse differs from the file

        const bool silentFirst = std::string (c.name) != "save"; // the save's edit goes through first
        mouse->SetSilent (silentFirst);
        if (!silentFirst)
        {
            page->GetSettings().brightnessSlider.setValue (30, juce::sendNotificationSync);
            FinishDeviceWork();
            mouse->SetSilent (true);
            page->GetSettings().SaveLighting();
        }
        else
            c.act (*page);
        FinishDeviceWork();
        ASSERT_FALSE (told.empty());
        EXPECT_EQ (told.back(), c.told);
        EXPECT_EQ (told.size(), 1u) << "told once";
        EXPECT_EQ (page->GetSettings().GetLighting().effect, 0) << "the page shows what the mouse kept";
        EXPECT_EQ (OnButton (*page), 0);
        EXPECT_EQ (page->GetSettings().saveButton.IsActive(), c.saveLit || saveLitBefore);
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (MouseJsonFile().loadFileAsString())),
                   juce::JSON::toString (juce::JSON::parse (file)))
            << "mouse.json as it was";
        EXPECT_TRUE (page->GetEffectButton (1).isEnabled()) << "the page takes input again";
        EXPECT_TRUE (page->IsWaitingForMouse());

        c.ranLate (*mouse);
        mouse->SetSilent (false);
        for (int i = 0; i < 500 && page->IsWaitingForMouse(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_FALSE (page->IsWaitingForMouse());
        const auto onMouse = mouse->State().lighting;
        EXPECT_EQ (page->GetSettings().GetLighting().effect, onMouse[0]) << "the page shows what the mouse runs";
        EXPECT_EQ (page->GetSettings().GetLighting().brightness, onMouse[1]);

        TearDown();
        told.clear();
        SetUp();
    }
}

// The page opens on a mouse that does not answer: it waits, tells nothing, and loads what the
// mouse runs once it answers again.
TEST_F (LightSubPage, APageOpenedOnASilentMouseLoadsTheMouseOnceItAnswers)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 3, 1, true);
    mouse->SetSilent (true);
    page->activate();
    FinishDeviceWork();
    EXPECT_TRUE (page->IsWaitingForMouse());
    EXPECT_TRUE (told.empty());
    mouse->SetSilent (false);
    for (int i = 0; i < 500 && page->IsWaitingForMouse(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_FALSE (page->IsWaitingForMouse());
    EXPECT_EQ (page->GetSettings().GetLighting().effect, 7);
    EXPECT_NE (dynamic_cast<MouseWaveSimpleComponent*> (page->GetPreview()), nullptr);
    ASSERT_TRUE (page->GetSettings().GetSavedLighting().has_value()) << "loaded, not only shown";
    EXPECT_TRUE (page->GetEffectButton (0).isEnabled());
}

// The page opens while the mouse holds every command: the message thread goes on (the window
// repaints), the effect buttons and the panel wait with the panel's note, and the page loads
// what the mouse runs once it answers.
TEST_F (LightSubPage, APageOpenedWhileTheMouseHoldsEveryCommandWaitsWithoutHoldingTheWindow)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 3, 1, true);
    {
        HeldMouse held (*mouse);
        page->activate();
        ASSERT_TRUE (held.WaitForACommand());
        EXPECT_TRUE (MessageThreadAnswersWithin (500)) << "the window cannot repaint";
        EXPECT_TRUE (page->IsLoading());
        EXPECT_FALSE (page->GetEffectButton (0).isEnabled()) << "no input while the page waits";
        EXPECT_FALSE (page->GetSettings().isEnabled());
    }
    FinishDeviceWork();
    EXPECT_FALSE (page->IsLoading());
    EXPECT_EQ (page->GetSettings().GetLighting().effect, 7);
    EXPECT_TRUE (page->GetEffectButton (0).isEnabled());
    EXPECT_TRUE (page->GetSettings().isEnabled());
}

// A live edit the mouse is slow to answer: the page says that it waits and takes no further
// edit (effect buttons and panel off) until the outcome is known, then ends on what the mouse runs.
TEST_F (LightSubPage, ALiveEditWaitingForTheMouseShowsItWaitsAndRefusesInput)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 0, 0, true);
    page->activate();
    FinishDeviceWork();
    ASSERT_TRUE (page->GetEffectButton (5).isEnabled());
    {
        HeldMouse held (*mouse);
        Click (page->GetEffectButton (5));
        ASSERT_TRUE (held.WaitForACommand());
        for (int i = 0; i < 500 && !page->IsShowingLiveWait(); ++i)
            qztest::DispatchMessagesFor (10);
        EXPECT_TRUE (page->IsShowingLiveWait());
        EXPECT_TRUE (page->GetSettings().workingNote.isVisible()) << "the page says that it waits";
        EXPECT_FALSE (page->GetSettings().isEnabled()) << "the panel takes no edit";
        EXPECT_FALSE (page->GetEffectButton (1).isEnabled()) << "nor do the effect buttons";
    }
    FinishDeviceWork();
    for (int i = 0; i < 500 && page->IsShowingLiveWait(); ++i)
        qztest::DispatchMessagesFor (10);
    EXPECT_FALSE (page->IsShowingLiveWait());
    EXPECT_FALSE (page->GetSettings().workingNote.isVisible());
    EXPECT_TRUE (page->GetSettings().isEnabled());
    EXPECT_TRUE (page->GetEffectButton (1).isEnabled());
    EXPECT_EQ (mouse->State().lighting[0], page->GetSettings().GetLighting().effect) << "the page shows the mouse's";
    EXPECT_TRUE (told.empty()) << "a write that came through late is no failure";
}

// While a firmware update owns the mouse the page waits as during a save: its effects and the
// panel greyed, the note shown; Save and Restore defaults send nothing and ask nothing, and
// nothing is sent once the update has ended either (refused, not queued). Then the page takes
// input again.
TEST_F (LightSubPage, AFirmwareUpdateHoldsThePageAndItsEditsSendNothing)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 0, 0, true);
    page->activate();
    FinishDeviceWork();
    int asked = 0;
    page->GetSettings().prompter.Confirm =
        [&] (const juce::String&, const juce::String&, zov::Prompter::Answer answered)
    {
        ++asked;
        qztest::AnswerLater (std::move (answered), true);
    };
    mouse->ClearWritten();

    auto flash = zov::MouseGate::GetInstance().Take (zov::MouseTask::Flash);
    ASSERT_NE (flash, nullptr);
    auto& settings = page->GetSettings();
    EXPECT_TRUE (settings.IsWorking());
    EXPECT_FALSE (settings.isEnabled());
    EXPECT_TRUE (settings.workingNote.isVisible());
    EXPECT_FALSE (page->GetEffectButton (1).isEnabled());

    // The greyed controls take no click; Save and Restore refuse what reaches them all the same.
    settings.SaveLighting();
    settings.RestoreDefaults();
    qztest::DispatchMessagesFor (200); // a period: what they had started would run in it, the update still on
    flash.reset();
    FinishDeviceWork();
    EXPECT_EQ (asked, 0) << "a question during the update";
    EXPECT_TRUE (told.empty());
    EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 0);
    EXPECT_EQ (Count (*mouse, kWrite, kResetPart), 0);
    EXPECT_EQ (Count (*mouse, kWrite, kStore), 0);
    EXPECT_TRUE (page->GetEffectButton (1).isEnabled()) << "the page takes input again";
    EXPECT_TRUE (settings.isEnabled());
    EXPECT_FALSE (settings.workingNote.isVisible());
}

// "Restore defaults" confirmed while a live edit waits for the mouse: carried out once the mouse
// is free, not dropped.
TEST_F (LightSubPage, ARestoreConfirmedWhileTheMouseIsBusyRunsOnceItIsFree)
{
    auto mouse = StartPage (SimKind::Cable);
    SetMouseLighting (*mouse, 1, 0, true);
    page->activate();
    FinishDeviceWork();
    auto& panel = page->GetSettings();
    zov::Prompter::Answer answer;
    panel.prompter.Confirm = [&] (const juce::String&, const juce::String&, zov::Prompter::Answer a)
    { answer = std::move (a); };
    panel.RestoreDefaults();
    ASSERT_TRUE (answer != nullptr);
    mouse->ClearWritten();
    {
        HeldMouse held (*mouse);
        Click (page->GetEffectButton (5)); // device work starts while the question is open
        ASSERT_TRUE (held.WaitForACommand());
        answer (true);
        qztest::DispatchMessagesFor (50); // a period: the restore waits while the live edit holds the mouse
    }
    for (int i = 0; i < 500 && Count (*mouse, kWrite, kResetPart) == 0; ++i)
        qztest::DispatchMessagesFor (10);
    FinishDeviceWork();
    EXPECT_EQ (Count (*mouse, kWrite, kResetPart), 1) << "the restore reached the mouse";
    EXPECT_TRUE (told.empty());
}
