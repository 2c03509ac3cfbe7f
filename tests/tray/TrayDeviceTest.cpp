// The tray's work on the mouse, against the real device library on a simulated bus: the lighting
// restore on arrivals and notices, and the battery check.
#include "BatteryCheck.h"
#include "CoreDeviceFixture.h"
#include "MainComponent.h"

#include <Common/Settings/MouseJson.h>

#include <thread>

using namespace mousecoretest;
using zov::tray::MainComponent;

namespace
{
constexpr uint8_t kRead = 0xC0, kWrite = 0x40, kLighting = 0x10, kBattery = 0x0A;
constexpr uint8_t kModeBreathing = 1, kModeOff = 6;

// Breathing saved at brightness 37, speed level 4.
const char* kMouseJson = R"({"Mouse": {"SupportEffects": [
    {"Effect": 1, "Speed": 4, "Brightness": 37, "Colours": ["FF000000", "FF000000"]}]}})";

class TrayDeviceTest : public CoreDeviceTest
{
protected:
    void SetUp() override
    {
        CoreDeviceTest::SetUp();
        ASSERT_TRUE (zov::sarvik::GetMouseJson()->GetFile().replaceWithText (kMouseJson));
    }

    // The tray's content with the settings program's presence under the test's control.
    std::unique_ptr<MainComponent> MakeTray()
    {
        return std::make_unique<MainComponent> ([this] { return settingsProgramRunning.load(); });
    }

    static void SetMode (SimMouse& mouse, uint8_t mode)
    {
        mouse.ModifyState ([mode] (SimState& s) { s.lighting[0] = mode; });
    }

    std::atomic<bool> settingsProgramRunning{false};
};
} // namespace

TEST_F (TrayDeviceTest, ArrivalRestoresSavedBrightnessAndSpeedMicePresentAtStartDoNot)
{
    auto present = bus->Plug (SimKind::Cable, PathOf (SimKind::Cable));
    auto tray = MakeTray();
    EXPECT_EQ (CountCommands (*present, kWrite, kLighting), 0) << "a mouse present at start is left alone";

    auto arriving = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    SetMode (*arriving, kModeBreathing);
    qzmou::test::ProcessDeviceChanges();
    ASSERT_EQ (CountCommands (*arriving, kWrite, kLighting), 1);
    const auto sent = LastCommand (*arriving, kWrite, kLighting);
    EXPECT_EQ (sent[5], kModeBreathing);
    EXPECT_EQ (sent[6], 37) << "saved brightness";
    EXPECT_EQ (sent[7], 3) << "saved speed level 4 goes to the mouse as 3";
    EXPECT_EQ (CountCommands (*present, kWrite, kLighting), 0);
}

TEST_F (TrayDeviceTest, NothingIsWrittenWhenOffWithoutTheFlagOrWhileTheSettingsProgramRuns)
{
    auto mouse = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    auto tray = MakeTray();
    auto record = zov::SarvikMouseManager::GetInstance()->GetFirstMouseInfo();
    ASSERT_FALSE (record.devicePath.isEmpty());

    SetMode (*mouse, kModeOff);
    record.lightingNotice = 1;
    tray->onMouseNotification (record);
    tray->onMouseArrival (record);
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "effect Off";

    SetMode (*mouse, kModeBreathing);
    record.lightingNotice = 0;
    record.buttonNotice = 1;
    tray->onMouseNotification (record);
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "not a lighting notice";

    record.lightingNotice = 1;
    settingsProgramRunning = true;
    tray->onMouseNotification (record);
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "the settings program handles it";

    auto empty = record;
    empty.devicePath = {};
    settingsProgramRunning = false;
    tray->onMouseNotification (empty);
    tray->onMouseArrival (empty);
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "no path";

    tray->onMouseNotification (record);
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 1) << "settings program gone: restored";
}

TEST_F (TrayDeviceTest, NoticesOnAReaderThreadWhileTheTrayGoesAway)
{
    auto mouse = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    auto* manager = zov::SarvikMouseManager::GetInstance();
    auto record = manager->GetFirstMouseInfo();
    record.lightingNotice = 1;

    for (int round = 0; round < 20; ++round)
    {
        auto tray = MakeTray();
        std::atomic<bool> stop{false};
        std::thread reader (
            [&]
            {
                while (!stop)
                    manager->NotifyListeners (record);
            });
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
        tray.reset(); // removal waits for a call in flight
        stop = true;
        reader.join();
    }
    EXPECT_GT (CountCommands (*mouse, kWrite, kLighting), 0);
}

TEST_F (TrayDeviceTest, BatteryNoticesAndTheCableIsNeverAsked)
{
    auto cable = StartWith (SimKind::Cable);
    cable->ModifyState ([] (SimState& s) { s.battery = 5; });
    zov::tray::BatteryCheck onCable;
    EXPECT_FALSE (onCable.Run (device).has_value());
    EXPECT_EQ (CountCommands (*cable, kRead, kBattery), 0) << "the cable charges the mouse";

    auto receiver = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    qzmou::test::ProcessDeviceChanges();
    const auto wireless = manager->GetMouseInfo (1);
    ASSERT_EQ (wireless.connectionType, 1);
    zov::tray::BatteryCheck check;

    receiver->ModifyState ([] (SimState& s) { s.battery = 12; });
    EXPECT_FALSE (check.Run (wireless).has_value());
    receiver->ModifyState ([] (SimState& s) { s.battery = 10; });
    EXPECT_EQ (check.Run (wireless), std::optional<juce::String> ("Mouse Battery level is less than 10%."));
    EXPECT_FALSE (check.Run (wireless).has_value()) << "once per threshold";

    // A short reply and an impossible level are no readings: no false 0 % notice.
    receiver->SetHandler (kRead, kBattery,
                          [] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                          {
                              const uint8_t p[3] = {0, 0, 0};
                              out.push_back (m.ReadReply (c, p, sizeof (p)));
                          });
    EXPECT_FALSE (check.Run (wireless).has_value());
    zov::tray::BatteryCheck impossible ([] (const zov::SarvikMouseInfo&) { return std::optional<uint8_t> (200); });
    EXPECT_FALSE (impossible.Run (wireless).has_value());
}
