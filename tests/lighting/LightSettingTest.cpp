// The lighting panel: layout and enabling per effect, the Save state, Save and Restore defaults.
#include "FullDisk.h"
#include "LightingPageFixture.h"

#include <cstdio>

using namespace lightingtest;
using namespace zov::sarvik;

namespace
{
using LightSetting = LightingPageTest;

// Records each lighting callback as a pair of ARGB values, ring first and wheel second, so tests
// can count the calls and check the colours they carried.
struct Calls
{
    std::vector<std::pair<juce::uint32, juce::uint32>> seen;
    // The callback captures this. Each test declares its Calls before the panel, so the Calls
    // outlives the panel that calls it.
    zov::MouseLightSetting::LightingCallback Callback()
    {
        return [this] (const juce::Colour& ring, const juce::Colour& wheel)
        { seen.emplace_back (ring.getARGB(), wheel.getARGB()); };
    }
};
} // namespace

// Loads each effect in turn and checks which of eleven parts are shown and at what y. Layout
// differences between effects show up as exact pixel positions.
TEST_F (LightSetting, LayoutPerEffect)
{
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    auto& p = panel;
    // y of: colour title, ring button, ring caption, speed title, combo, RGB caption, RGB switch,
    // ring caption, ring switch, brightness title, slider (-1: hidden).
    const struct
    {
        uint8_t effect;
        std::array<int, 11> y;
    } cases[] = {
        {1, {16, 54, 98, 138, 176, 260, 298, 338, 376, 408, 446}},
        {5, {16, 54, 98, 138, 176, 260, 298, 338, 376, 408, 446}},
        {0, {16, 54, 98, -1, -1, 138, 176, 216, 254, 286, 324}},
        {2, {-1, -1, -1, 16, 54, 138, 176, 216, 254, 286, 324}},
        {3, {-1, -1, -1, 16, 54, 138, 176, 216, 254, 286, 324}},
        {4, {-1, -1, -1, 16, 54, 138, 176, 216, 254, 286, 324}},
        {7, {16, 54, -1, 106, 144, 228, 266, 306, 344, 376, 414}},
        {6, {16, 54, -1, 106, 144, 228, 266, 306, 344, 376, 414}}, // as the effect before
    };
    // The cases run in order on one panel. The effect 6 row therefore relies on effect 7 having
    // been loaded just before it.
    for (const auto& c : cases)
    {
        panel.LoadLighting (Record (c.effect));
        const juce::Component* parts[11] = {&p.colourTitle, &p.colourButtons[0], &p.colourCaptions[0], &p.speedTitle,
                                            &p.speedCombo,  &p.rgbCaption,       &p.rgbSwitch,         &p.ringCaption,
                                            &p.ringSwitch,  &p.brightnessTitle,  &p.brightnessSlider};
        for (int i = 0; i < 11; ++i)
        {
            if (c.y[(size_t) i] < 0)
            {
                EXPECT_FALSE (parts[i]->isVisible()) << "effect " << (int) c.effect << " part " << i;
            }
            else
            {
                EXPECT_TRUE (parts[i]->isVisible()) << "effect " << (int) c.effect << " part " << i;
                EXPECT_EQ (parts[i]->getY(), c.y[(size_t) i]) << "effect " << (int) c.effect << " part " << i;
            }
        }
        // The wheel colour button is shown only for effects 0, 1 and 5. Effect 6 is left out
        // because it keeps what the effect before it showed.
        const bool wheelShown = c.effect == 0 || c.effect == 1 || c.effect == 5;
        if (c.effect != 6)
        {
            EXPECT_EQ (p.colourButtons[1].isVisible(), wheelShown) << (int) c.effect;
        }
    }
    // These bounds are checked after the last case, whose layout is effect 7's, where the slider's
    // y is 414.
    EXPECT_EQ (p.brightnessSlider.getBounds(), juce::Rectangle<int> (1, 414, 184, 56));
    EXPECT_EQ (p.saveButton.getBounds(), juce::Rectangle<int> (16, 692, 154, 36));
    EXPECT_EQ (p.restoreButton.getBounds(), juce::Rectangle<int> (16, 648, 154, 36));
}

// Checks which controls are enabled for each effect and each state of the two switches, then
// checks how toggling and choosing an effect change that.
TEST_F (LightSetting, EnablingRule)
{
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    const struct
    {
        uint8_t effect, turnOn, ring;
        // ringButton is the ring colour button, others are the wheel button, speed, ring switch
        // and brightness, and rgbSwitch is the RGB switch. With turnOn 0, every control except the
        // RGB switch is disabled, and effect 6 disables that too. The unknown effect 9 disables
        // all of them.
        bool ringButton, others, rgbSwitch;
    } cases[] = {
        {0, 1, 1, true, true, true},    {1, 1, 0, false, true, true},   {5, 1, 0, false, true, true},
        {7, 1, 0, true, true, true},    {7, 0, 1, false, false, true},  {1, 0, 1, false, false, true},
        {6, 0, 1, false, false, false}, {9, 1, 1, false, false, false},
    };
    for (const auto& c : cases)
    {
        panel.LoadLighting (Record (c.effect, c.turnOn, c.ring));
        SCOPED_TRACE (testing::Message() << "effect " << (int) c.effect << " on " << (int) c.turnOn << " ring "
                                         << (int) c.ring);
        EXPECT_EQ (panel.colourButtons[0].isEnabled(), c.ringButton);
        EXPECT_EQ (panel.colourButtons[1].isEnabled(), c.others);
        EXPECT_EQ (panel.speedCombo.isEnabled(), c.others);
        EXPECT_EQ (panel.ringSwitch.isEnabled(), c.others);
        EXPECT_EQ (panel.brightnessSlider.isEnabled(), c.others);
        EXPECT_EQ (panel.rgbSwitch.isEnabled(), c.rgbSwitch);
    }

    // Switching the ring off greys the ring colour out for effect 1, not for effect 7.
    panel.LoadLighting (Record (1));
    panel.ToggleRingLighting();
    FinishDeviceWork();
    EXPECT_FALSE (panel.colourButtons[0].isEnabled());
    panel.LoadLighting (Record (7));
    panel.ToggleRingLighting();
    FinishDeviceWork();
    EXPECT_TRUE (panel.colourButtons[0].isEnabled());
    // Loading sends nothing, and each toggle sends one callback, so two toggles give two entries.
    EXPECT_EQ (calls.seen.size(), 2u);

    // The lighting off on the mouse: only choosing an effect brings the RGB switch back.
    panel.LoadLighting (Record (6, 0, 1));
    EXPECT_FALSE (panel.rgbSwitch.isEnabled());
    // Choosing an effect is the way shown here to bring back an RGB switch that effect 6 disabled.
    panel.SelectEffect (2);
    FinishDeviceWork();
    EXPECT_TRUE (panel.rgbSwitch.isEnabled());
}

// Each record is loaded on its own, and Save is active only when a field that counts for that
// effect differs from mouse.json. Restore stays active in every case.
TEST_F (LightSetting, LoadLeavesSaveOnExactlyWhenTheMouseDiffersFromMouseJson)
{
    // mouse.json holds the shipped defaults: all effects at 100 and level 3, both switches on.
    const struct
    {
        const char* name;
        LightingEffect record;
        bool saveActive;
    } cases[] = {
        {"same as stored", Record (0, 1, 1, 100, 3, 0xff00b1ff, 0xff00b1ff), false},
        {"ring switch differs", Record (0, 1, 0, 100, 3, 0xff00b1ff, 0xff00b1ff), true},
        {"speed does not count for static", Record (0, 1, 1, 100, 5, 0xff00b1ff, 0xff00b1ff), false},
        {"colour B differs", Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00ff00), true},
        {"breathing as stored", Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00b1ff), false},
        {"palette colours do not count", Record (2, 1, 1, 100, 3, 0xff123456, 0xff654321), false},
        {"palette speed counts", Record (4, 1, 1, 100, 1), true},
        {"brightness counts", Record (3, 1, 1, 40, 3), true},
        {"lighting off never differs", Record (6, 0, 0, 7, 1, 1, 2), false},
        {"unknown effect never differs", Record (9, 1, 0, 0, 0), false},
    };
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    for (const auto& c : cases)
    {
        panel.LoadLighting (c.record);
        EXPECT_EQ (panel.saveButton.IsActive(), c.saveActive) << c.name;
        EXPECT_TRUE (panel.restoreButton.IsActive()) << c.name;
        // Loading makes the record both the current lighting and the saved lighting, so Save's
        // state comes only from comparing the record with mouse.json.
        EXPECT_EQ (panel.GetLighting(), c.record) << c.name;
        ASSERT_TRUE (panel.GetSavedLighting().has_value());
        EXPECT_EQ (*panel.GetSavedLighting(), c.record) << c.name;
    }
    // No case calls back, so loading a record never sends lighting.
    EXPECT_TRUE (calls.seen.empty()) << "loading sends nothing";
}

// An effect the program does not know carries speed and brightness bytes that mean nothing here:
// the panel shows the shipped defaults (not an empty speed box and brightness 0), touches nothing,
// and the record stays as the mouse sent it.
TEST_F (LightSetting, UnknownEffectShowsTheKnownDefaults)
{
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    // Speed 0 and brightness 0 mean nothing for an unknown effect. The controls must show defaults
    // while the record keeps these bytes.
    const auto record = Record (9, 1, 1, 0, 0);
    panel.LoadLighting (record);
    // The text goes through TRANS, so the check holds under any translation that is loaded.
    EXPECT_EQ (panel.speedCombo.getText(), TRANS ("Medium"));
    EXPECT_EQ ((int) panel.brightnessSlider.getValue(), 100);
    EXPECT_FALSE (panel.speedCombo.isEnabled());
    EXPECT_FALSE (panel.brightnessSlider.isEnabled());
    EXPECT_EQ (panel.GetLighting(), record);
    EXPECT_TRUE (calls.seen.empty());

    // The toolkit's value box would leave the track about half the slider's width: the track
    // has all of it but the thumb's margins.
    const auto layout = panel.brightnessSlider.getLookAndFeel().getSliderLayout (panel.brightnessSlider);
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    // The slider track must keep all but 30 pixels of the slider's width.
    EXPECT_GE (layout.sliderBounds.getWidth(), panel.brightnessSlider.getWidth() - 30);
}

TEST_F (LightSetting, EditsMarkSaveAndPassTheRecordColours)
{
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    panel.LoadLighting (Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00b1ff));
    ASSERT_FALSE (panel.saveButton.IsActive());

    // A synchronous notification runs the slider's handler inside this call. FinishDeviceWork then
    // waits for whatever it sent.
    panel.brightnessSlider.setValue (42, juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (panel.GetLighting().brightness, 42);
    EXPECT_TRUE (panel.saveButton.IsActive());
    panel.speedCombo.setSelectedId (5, juce::sendNotificationSync);
    FinishDeviceWork();
    EXPECT_EQ (panel.GetLighting().speed, 5);
    // Speed id 5 is shown as "Fastest".
    EXPECT_EQ (panel.speedCombo.GetDisplayText(), "Fastest");
    panel.ToggleRgbLighting();
    FinishDeviceWork();
    EXPECT_EQ (panel.GetLighting().turnOn, 0);
    EXPECT_EQ (panel.rgbCaption.getText(), "Disable RGB Effects");
    EXPECT_FALSE (panel.brightnessSlider.isEnabled());
    // Each of the three edits sent one callback. Every callback passed the record's own colours: B
    // (0xff00b1ff) as the ring and A (0xffff0000) as the wheel.
    ASSERT_EQ (calls.seen.size(), 3u);
    for (const auto& [ring, wheel] : calls.seen)
    {
        EXPECT_EQ (ring, 0xff00b1ffu);
        EXPECT_EQ (wheel, 0xffff0000u);
    }

    // Choosing the effect already edited does nothing at all.
    panel.LoadLighting (Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00b1ff));
    calls.seen.clear();
    panel.SelectEffect (1);
    FinishDeviceWork();
    EXPECT_TRUE (calls.seen.empty());
    EXPECT_FALSE (panel.saveButton.IsActive());
}

// With effect 5 removed from mouse.json, choosing it falls back to the shipped entry's values.
// Save then adds the entry back with the user's edit.
TEST_F (LightSetting, ChoosingAnEffectMissingFromAnOlderMouseJsonUsesTheShippedEntry)
{
    auto* store = GetMouseJson();
    auto effects = store->GetRoot()["Mouse"]["SupportEffects"];
    ASSERT_TRUE (effects.isArray());
    // The loop runs backwards, so removing entry i leaves the indices still to be visited
    // unchanged.
    for (int i = effects.size(); --i >= 0;)
        if ((int) effects[i]["Effect"] == 5)
            effects.remove (i);
    // The switches are set so that the chosen record's ringTurnOn can be seen to come from
    // mouse.json (off) and not from the shipped entry.
    store->SetTurnOn (true);
    store->SetRingLightingTurnOn (false);
    ASSERT_TRUE (store->Save());
    ASSERT_FALSE (GetMouseJson()->HasEffect (5));

    // The simulated mouse is kept for the whole test, so the device work started by SelectEffect
    // and Save has a mouse to talk to.
    auto mouse = StartMouse (SimKind::Cable);
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    panel.LoadLighting (Record (0));
    panel.SelectEffect (5);
    FinishDeviceWork();
    const auto chosen = panel.GetLighting();
    EXPECT_EQ (chosen.effect, 5);
    EXPECT_EQ (chosen.brightness, 100);
    EXPECT_EQ (chosen.speed, 3);
    EXPECT_EQ (chosen.colourB, 0xff00b1ffu);
    EXPECT_EQ (chosen.colourA, 0xffffffffu);
    EXPECT_EQ (chosen.ringTurnOn, 0) << "the user's switch";

    panel.brightnessSlider.setValue (30, juce::sendNotificationSync);
    FinishDeviceWork();
    panel.SaveLighting();
    FinishDeviceWork();
    // The file is read again through a fresh object, so the checks see what Save wrote to disk.
    auto* saved = GetMouseJson();
    ASSERT_TRUE (saved->HasEffect (5)) << "Save adds the entry";
    EXPECT_EQ (saved->GetEffect (5).brightness, 30);
    EXPECT_EQ (saved->GetEffect (5).speed, 3);
    EXPECT_EQ (saved->GetCurrentEffect(), 5);
}

// Save sends one store command with the lighting flag and no lighting write. It then writes
// mouse.json and makes the current record the saved one.
TEST_F (LightSetting, SaveStoresOnTheMouseThenWritesMouseJson)
{
    auto mouse = StartMouse (SimKind::Receiver);
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    panel.LoadLighting (Record (1, 1, 1, 100, 3, 0xffff0000, 0xff00b1ff));
    panel.brightnessSlider.setValue (64, juce::sendNotificationSync);
    FinishDeviceWork();
    panel.ToggleRingLighting();
    FinishDeviceWork();
    mouse->ClearWritten();

    panel.SaveLighting();
    FinishDeviceWork();
    EXPECT_EQ (Count (*mouse, kWrite, kStore), 1);
    EXPECT_EQ (Count (*mouse, kWrite, kLightingWrite), 0) << "Save sends no lighting itself";
    // Byte 3 of the last store command is the lighting flag.
    EXPECT_EQ (mouse->State().lastStore[3], 1) << "the lighting flag";
    auto* store = GetMouseJson();
    EXPECT_EQ (store->GetCurrentEffect(), 1);
    EXPECT_TRUE (store->GetTurnOn());
    EXPECT_FALSE (store->GetRingLightingTurnOn());
    EXPECT_EQ (store->GetEffect (1).brightness, 64);
    EXPECT_EQ (store->GetEffect (1).colourB, 0xff00b1ffu);
    EXPECT_EQ (store->GetEffect (1).colourA, 0xffff0000u);
    EXPECT_FALSE (panel.saveButton.IsActive());
    EXPECT_EQ (*panel.GetSavedLighting(), panel.GetLighting());
}

// Covers three Save failures in turn: the mouse refuses to store, mouse.json is a folder, and the
// disk is full. After each one Save stays on and the saved lighting stays the loaded record. A
// last Save then succeeds.
TEST_F (LightSetting, FailedStoreOrUnwritableFileKeepsSaveOn)
{
    // The full disk is a small tmpfs over the data folder, in a mount namespace of the test's own.
    std::string noNamespace;
    const auto where = qztest::OwnMountNamespace (noNamespace);
    if (where == qztest::MountNamespace::RanThere)
        return;
    auto mouse = StartMouse (SimKind::Cable);
    Calls calls;
    zov::MouseLightSetting panel (calls.Callback());
    RecordMessages (panel.prompter);
    const auto loaded = Record (0, 1, 1, 100, 3, 0xff00b1ff, 0xff00b1ff);
    panel.LoadLighting (loaded);
    panel.brightnessSlider.setValue (10, juce::sendNotificationSync);
    FinishDeviceWork();
    const auto before = MouseJsonFile().loadFileAsString();

    {
        LogCapture log;
        // The simulated mouse is made to fail, so the store command from Save gets no good answer.
        mouse->FailNext (7);
        panel.SaveLighting();
        FinishDeviceWork();
        // The error is logged asynchronously, so the wait keeps dispatching messages until that
        // line appears.
        EXPECT_TRUE (log.WaitFor ("error| Store lighting info to external memory fail when click save button, "
                                  "device path = ",
                                  [] { qztest::DispatchMessagesFor (10); }))
            << log.All();
    }
    // mouse.json was written first and is put back: the same lighting as before, on disk too.
    const auto reread = juce::JSON::parse (MouseJsonFile());
    EXPECT_EQ (juce::JSON::toString (reread), juce::JSON::toString (juce::JSON::parse (before)))
        << "mouse.json holds what it held";
    EXPECT_EQ (GetMouseJson()->GetEffect (0), GetDefaultMouseJson()->GetEffect (0));
    EXPECT_TRUE (panel.saveButton.IsActive());
    EXPECT_EQ (*panel.GetSavedLighting(), loaded);
    // The user is told once that the mouse did not answer.
    EXPECT_EQ (told, (std::vector<std::string>{"The mouse did not answer. If it takes the lighting later, the page shows it once the mouse answers again."}));
    // Stores are counted here so that the two failures below can show that the mouse received no
    // store command.
    const auto storesBefore = Count (*mouse, kWrite, kStore);

    {
        // mouse.json cannot be written (here: a folder stands in its place).
        const auto file = MouseJsonFile();
        // A directory at mouse.json's path makes writing the file fail.
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.createDirectory());
        LogCapture log;
        panel.SaveLighting();
        FinishDeviceWork();
        EXPECT_TRUE (panel.saveButton.IsActive());
        EXPECT_EQ (*panel.GetSavedLighting(), loaded);
        EXPECT_TRUE (log.WaitFor ("error| Save lighting to mouse.json fail", [] { qztest::DispatchMessagesFor (10); }))
            << log.All();
        EXPECT_EQ (told.back(), "The mouse's lighting changed, but the settings file cannot be written.");
        // mouse.json is written before the mouse is asked to store, so a file that cannot be
        // written stops Save before any store command.
        EXPECT_EQ (Count (*mouse, kWrite, kStore), storesBefore) << "the mouse is left alone";
        ASSERT_TRUE (file.deleteRecursively());
        ASSERT_TRUE (file.replaceWithText (before));
    }

    if (where == qztest::MountNamespace::Unavailable)
        std::printf ("[  SKIPPED ] full disk: %s\n", noNamespace.c_str());
    else
    {
        // No space left under mouse.json.
        qztest::FullDisk disk (MouseJsonFile().getParentDirectory().getFullPathName().toStdString());
        ASSERT_TRUE (disk.Ok()) << disk.Why();
        disk.Fill();
        panel.SaveLighting();
        FinishDeviceWork();
        // The disk is freed before the checks, so reading mouse.json back cannot fail on space.
        disk.Free();
        EXPECT_TRUE (panel.saveButton.IsActive());
        EXPECT_EQ (*panel.GetSavedLighting(), loaded);
        // The file's text is compared after parsing, so formatting does not count, only the
        // content.
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (MouseJsonFile())),
                   juce::JSON::toString (juce::JSON::parse (before)))
            << "mouse.json holds what it held";
        EXPECT_EQ (told.back(), "The mouse's lighting changed, but the settings file cannot be written.");
        EXPECT_EQ (Count (*mouse, kWrite, kStore), storesBefore) << "the mouse is left alone";
    }

    // A second click tries again, and succeeds.
    panel.SaveLighting();
    FinishDeviceWork();
    EXPECT_FALSE (panel.saveButton.IsActive());
    EXPECT_EQ (GetMouseJson()->GetEffect (0).brightness, 10);
}
