/*
 * Exercises the lighting read and write paths against a simulated mouse from the shared device
 * fixture. Helpers build a LightingEffect record, preset the mouse's fifteen lighting bytes and
 * replace mouse.json inside a temporary user-data folder. Each test then calls WriteFWLighting,
 * ReadFWLighting or ReadDeviceLighting and checks the reports the simulator recorded, the captured
 * log and the fixture's sleep counter. Table-driven tests reuse one mouse, so every iteration
 * resets its lighting and clears the written reports first; otherwise counts and the last command
 * would mix cases.
 */
#include "CoreDeviceFixture.h"

#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Settings/MouseJson.h>

using namespace mousecoretest;
using namespace zov::sarvik;

namespace
{
using LightingTransferTest = CoreDeviceTest;

// Both colours are fixed, so in every expected payload below bytes 9 to 14 read 0x11 0x22 0x33
// 0x44 0x55 0x66, and the three colour bytes after them (15 to 17) are 0.
LightingEffect Record (uint8_t effect, uint8_t turnOn, uint8_t ring, uint8_t brightness, uint8_t speed)
{
    LightingEffect r;
    r.turnOn = turnOn;
    r.ringTurnOn = ring;
    r.effect = effect;
    r.brightness = brightness;
    r.speed = speed;
    r.colourA = 0x80112233; // the alpha never reaches the mouse
    r.colourB = 0x00445566;
    return r;
}

// The mouse's lighting bytes (report offsets 5 to 19): mode, brightness, speed, reserved, nine
// colour bytes, flags, variant.
void SetMouseLighting (SimMouse& mouse, uint8_t mode, uint8_t variant, uint8_t flags)
{
    // Brightness 55, speed 1 and the nine colour bytes never change. The read test therefore
    // always expects colourA 0xFF102030 and colourB 0xFF405060: the first six colour bytes with
    // alpha 0xFF.
    mouse.ModifyState (
        [=] (SimState& s)
        { s.lighting = {mode, 55, 1, 0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, flags, variant}; });
}

// Replaces the mouse.json the code under test reads. The path check comes first, so the
// replacement only happens inside the temporary user-data folder.
void WriteMouseJson (const char* text)
{
    auto file = GetMouseJson()->GetFile();
    ASSERT_TRUE (file.isAChildOf (UseTemporaryUserDataFolder()));
    ASSERT_TRUE (file.replaceWithText (text));
}

// Per-effect brightness and speed that ReadFWLighting should report. Effects 2 and 6 have no
// entry, so reads of those modes fall back to 100 and 3 in the cases below.
const char* kMouseJson = R"({"Mouse": {"SupportEffects": [
    {"Effect": 0, "Speed": 2, "Brightness": 40, "Colours": ["FF000000", "FF000000"]},
    {"Effect": 1, "Speed": 4, "Brightness": 37, "Colours": ["FF000000", "FF000000"]},
    {"Effect": 3, "Speed": 5, "Brightness": 90},
    {"Effect": 7, "Speed": 1, "Brightness": 12, "Colours": ["FF000000"]}]}})";
} // namespace

// What reaches the mouse for each record, and whether the variant was asked first.
TEST_F (LightingTransferTest, WriteSendsTheRecordAsTheMouseTakesIt)
{
    auto mouse = StartWith (SimKind::Cable);
    // mouseVariant is what the mouse holds before the write, readsVariant says whether the write
    // must first query the mouse (command 0xC0/0x01), and payload is offsets 5 to 19. Worked
    // cases: ring on gives flags 0x33 and ring off gives 0x11. Effect 7 goes out as mode 3 with
    // variant 1, and effect 3 as mode 3 with variant 0; neither queries. A record that is turned
    // off goes out as mode 6. It keeps the mouse's variant only when its effect is 1.
    const struct
    {
        const char* name;
        LightingEffect record;
        uint8_t mouseVariant;
        bool readsVariant;
        Bytes payload; // offsets 5 to 19
    } cases[] = {
        {"static",
         Record (0, 1, 1, 100, 3),
         1,
         true,
         {0, 100, 2, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x33, 1}},
        {"breathing keeps variant 0",
         Record (1, 1, 0, 37, 5),
         0,
         true,
         {1, 37, 4, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x11, 0}},
        {"wave flow",
         Record (3, 1, 1, 50, 1),
         1,
         false,
         {3, 50, 0, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x33, 0}},
        {"wave simple",
         Record (7, 1, 1, 50, 0),
         0,
         false,
         {3, 50, 2, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x33, 1}},
        {"off", Record (7, 0, 1, 20, 2), 0, false, {6, 20, 1, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x33, 1}},
        {"off keeps the variant",
         Record (1, 0, 0, 20, 2),
         1,
         true,
         {6, 20, 1, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0, 0, 0, 0x11, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from mode 2 with flags 0, so only the preset variant differs between
        // cases.
        SetMouseLighting (*mouse, 2, c.mouseVariant, 0);
        mouse->ClearWritten();
        ASSERT_TRUE (WriteFWLighting (device, c.record));
        // The variant query is counted separately from the write. Only cases that keep the mouse's
        // current variant may send it.
        EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x01), c.readsVariant ? 1 : 0);
        const auto report = LastCommand (*mouse, 0x40, 0x10);
        // Guards the slice below against a short report.
        ASSERT_GE (report.size(), 20u);
        EXPECT_EQ (Bytes (report.begin() + 5, report.begin() + 20), c.payload);
    }
    // Writes that succeed on the first attempt never sleep, so no retry happened in any case.
    EXPECT_EQ (sleeps.load(), 0);

    // Out of range for the mouse: every attempt is refused.
    LogCapture log;
    // Brightness 101 is refused by the simulator on every attempt. Six attempts give six sleeps.
    // The log line names the call, the device path, the pid and the connection type.
    EXPECT_FALSE (WriteFWLighting (device, Record (0, 1, 1, 101, 3)));
    EXPECT_EQ (sleeps.load(), 6);
    EXPECT_TRUE (log.Contains (
        "WriteFWLighting: QzMouV1_SetLightingInfoEx fail, device path = /dev/hidraw1, pid = 2561, connection type = 0"))
        << log.All();
}

TEST_F (LightingTransferTest, ReadTakesBrightnessAndSpeedFromMouseJson)
{
    auto cable = StartWith (SimKind::Cable);
    // A second mouse on its own Bluetooth path becomes index 1 with connection type 2. The cable
    // one reports connection type 0 in the log lines.
    auto bt = bus->Plug (SimKind::Bluetooth, PathOf (SimKind::Bluetooth));
    qzmou::test::ProcessDeviceChanges();
    ASSERT_EQ (manager->GetMouseCount(), 2u);
    const auto btDevice = manager->GetMouseInfo (1);
    ASSERT_EQ (btDevice.connectionType, 2);
    WriteMouseJson (kMouseJson);

    // Worked reads: mode 3 with variant 1 is effect 7, which takes brightness 12 and speed 1 from
    // mouse.json. Mode 3 with variant 0 is effect 3 (90, 5). Mode 6 reads as effect 6, turned off,
    // with the defaults 100 and 3. The ring flag depends on the link: on the cable, 0x20 reads
    // ring on and 0x02 ring off; on Bluetooth it is the reverse.
    const struct
    {
        const char* name;
        std::shared_ptr<SimMouse> mouse;
        zov::SarvikMouseInfo device;
        uint8_t mode, variant, flags;
        uint8_t effect, turnOn, ring, brightness, speed;
    } cases[] = {
        {"wave simple", cable, device, 3, 1, 0x20, 7, 1, 1, 12, 1},
        {"wave flow", cable, device, 3, 0, 0x00, 3, 1, 0, 90, 5},
        {"off", cable, device, 6, 1, 0x20, 6, 0, 1, 100, 3},
        {"cable ring is flag 2", cable, device, 1, 0, 0x02, 1, 1, 0, 37, 4},
        {"Bluetooth ring is flag 4", bt, btDevice, 1, 0, 0x02, 1, 1, 1, 37, 4},
        {"Bluetooth flag 2 alone", bt, btDevice, 0, 0, 0x20, 0, 1, 0, 40, 2},
        {"no entry in mouse.json: the shipped defaults", cable, device, 2, 0, 0x00, 2, 1, 0, 100, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetMouseLighting (*c.mouse, c.mode, c.variant, c.flags);
        const auto read = ReadFWLighting (c.device);
        ASSERT_TRUE (read.has_value());
        EXPECT_EQ (read->effect, c.effect);
        EXPECT_EQ (read->turnOn, c.turnOn);
        EXPECT_EQ (read->ringTurnOn, c.ring);
        EXPECT_EQ (read->brightness, c.brightness);
        EXPECT_EQ (read->speed, c.speed);
        // The colours come from the preset bytes, not from mouse.json, so they are the same for
        // every case.
        EXPECT_EQ ((uint32_t) read->colourA, 0xFF102030u);
        EXPECT_EQ ((uint32_t) read->colourB, 0xFF405060u);
    }

    // No mouse.json at all (the tray before the settings program first ran): never brightness 0.
    ASSERT_TRUE (GetMouseJson()->GetFile().deleteFile());
    SetMouseLighting (*cable, 1, 0, 0);
    const auto read = ReadFWLighting (device);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->brightness, GetDefaultMouseJson()->GetEffectBrightness (1));
    EXPECT_GT (read->brightness, 0);
    EXPECT_EQ (read->speed, GetDefaultMouseJson()->GetEffectSpeed (1));
}

// The main component's path on a lighting notice: read back, write with the saved brightness
// and speed. Those two values must reach the mouse exactly.
TEST_F (LightingTransferTest, SavedBrightnessAndSpeedReachTheMouse)
{
    auto mouse = StartWith (SimKind::Cable);
    WriteMouseJson (kMouseJson);
    // The mouse itself holds brightness 55 and speed 1, but the read takes 37 and 4 from
    // mouse.json for effect 1.
    SetMouseLighting (*mouse, 1, 0, 0x33);

    const auto read = ReadFWLighting (device);
    ASSERT_TRUE (read.has_value());
    mouse->ClearWritten();
    // Writes back exactly what was read, as the notice path does.
    ASSERT_TRUE (WriteFWLighting (device, *read));
    const auto report = LastCommand (*mouse, 0x40, 0x10);
    ASSERT_GE (report.size(), 20u);
    EXPECT_EQ (report[5], 1);
    EXPECT_EQ (report[6], 37);
    EXPECT_EQ (report[7], 3) << "speed level 4 is sent as 3";
    // Confirms the simulator stored the brightness, not only that it was sent.
    EXPECT_EQ (mouse->State().lighting[1], 37);
}

TEST_F (LightingTransferTest, FailuresRetrySixTimesAndSayWhere)
{
    auto mouse = StartWith (SimKind::Cable);
    LogCapture log;

    // Each case makes every attempt fail and names the command expected six times. Effect 0 must
    // query the variant first, so that case fails at the query and never sends a set. Effect 7
    // skips the query, so its set command is the one that fails.
    const struct
    {
        const char* name;
        std::function<void()> call;
        uint8_t direction, code;
        const char* line;
    } cases[] = {
        {"read", [&] { EXPECT_FALSE (ReadFWLighting (device).has_value()); }, 0xC0, 0x01,
         "ReadFWLighting: QzMouV1_GetLightingInfoEx fail, device path = /dev/hidraw1, pid = 2561, connection type = 0"},
        {"variant before write", [&] { EXPECT_FALSE (WriteFWLighting (device, Record (0, 1, 1, 50, 3))); }, 0xC0, 0x01,
         "WriteFWLighting: QzMouV1_GetLightingInfoEx fail, device path = /dev/hidraw1, pid = 2561, connection type = "
         "0"},
        {"write", [&] { EXPECT_FALSE (WriteFWLighting (device, Record (7, 1, 1, 50, 3))); }, 0x40, 0x10,
         "WriteFWLighting: QzMouV1_SetLightingInfoEx fail, device path = /dev/hidraw1, pid = 2561, connection type = "
         "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        mouse->ClearWritten();
        // The counter is shared across cases; resetting it makes each case's six sleeps its own.
        sleeps = 0;
        FailEveryAttempt (mouse);
        c.call();
        EXPECT_EQ (CountCommands (*mouse, c.direction, c.code), 6);
        EXPECT_EQ (sleeps.load(), 6);
        EXPECT_TRUE (log.Contains (c.line)) << log.All();
        // Clears any sleep callback so the next case and the final part start without one.
        onSleep = nullptr;
        zov::SarvikMouseManager::GetButtonsRedefinedKeyInfo (device.devicePath); // uses up the last failure
    }

    // Two failures, then the mouse answers: three attempts, two sleeps.
    mouse->ClearWritten();
    sleeps = 0;
    // One failure is queued before the call. The sleep callback queues exactly one more, because n
    // starts at 1. Attempts 1 and 2 fail, attempt 3 answers: three queries, two sleeps.
    mouse->FailNext (5);
    onSleep = [mouse, n = 1]() mutable
    {
        if (n-- > 0)
            mouse->FailNext (5);
    };
    SetMouseLighting (*mouse, 3, 1, 0);
    const auto read = ReadDeviceLighting (device);
    ASSERT_TRUE (read.has_value());
    // The variant comes from the preset lighting, which shows the third attempt's reply was used.
    EXPECT_EQ (read->variant, 1);
    EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x01), 3);
    EXPECT_EQ (sleeps.load(), 2);
}
