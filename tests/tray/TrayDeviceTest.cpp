// The tray's work on the mouse, against the real device library on a simulated bus: the lighting
// restore on arrivals and notices, and the battery check, both run on the device worker with their
// results handed to the message thread; a mouse that holds its commands holds only the worker.
#include "BatteryCheck.h"
#include "BatteryWatch.h"
#include "CoreDeviceFixture.h"
#include "HeldMouse.h"
#include "MainComponent.h"
#include "MouseManagerStart.h"

#include <Common/Mouse/MouseWork.h>
#include <Common/Settings/MouseJson.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <future>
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

// The toolkit, whose message loop hands the worker's results over, for the whole suite.
class Toolkit : public ::testing::Environment
{
public:
    void SetUp() override { toolkit = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { toolkit.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> toolkit;
};
const auto* const toolkitEnvironment = ::testing::AddGlobalTestEnvironment (new Toolkit());

// How long a wait for the message loop to get somewhere may take: generous, for a loaded machine.
constexpr int kWaitMs = 10000;

class TrayDeviceTest : public CoreDeviceTest
{
protected:
    void SetUp() override
    {
        CoreDeviceTest::SetUp();
        ASSERT_TRUE (zov::sarvik::GetMouseJson()->GetFile().replaceWithText (kMouseJson));
        work = std::make_unique<zov::MouseWork>();
    }

    void TearDown() override
    {
        work->Stop(); // before the library goes
        EXPECT_TRUE (qztest::DispatchMessagesPostedSoFar (kWaitMs)) << "what the worker handed back was not dispatched";
        CoreDeviceTest::TearDown();
    }

    // The tray's content with the settings program's presence under the test's control.
    // Once its start of the mouse manager (the worker's first job) has ended.
    std::unique_ptr<MainComponent> MakeTray()
    {
        auto tray = std::make_unique<MainComponent> ([this] { return settingsProgramRunning.load(); }, *work);
        EXPECT_TRUE (qztest::DispatchMessagesUntilIdle (*work, kWaitMs));
        return tray;
    }

    // Until the restores asked for so far have ended.
    static bool FinishRestores (const MainComponent& tray)
    {
        // What the listeners handed to the message thread has started its restore.
        return qztest::DispatchMessagesPostedSoFar (kWaitMs) &&
               qztest::DispatchMessagesUntil ([&] { return !tray.isRestoring(); }, kWaitMs);
    }

    static void SetMode (SimMouse& mouse, uint8_t mode)
    {
        mouse.ModifyState ([mode] (SimState& s) { s.lighting[0] = mode; });
    }

    std::atomic<bool> settingsProgramRunning{false};
    std::unique_ptr<zov::MouseWork> work;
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
    ASSERT_TRUE (FinishRestores (*tray));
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
    auto record = qztest::StartMouseManager()->GetFirstMouseInfo();
    ASSERT_FALSE (record.devicePath.isEmpty());

    SetMode (*mouse, kModeOff);
    record.lightingNotice = 1;
    tray->onMouseNotification (record);
    tray->onMouseArrival (record);
    ASSERT_TRUE (FinishRestores (*tray));
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "effect Off";

    SetMode (*mouse, kModeBreathing);
    record.lightingNotice = 0;
    record.buttonNotice = 1;
    tray->onMouseNotification (record);
    ASSERT_TRUE (FinishRestores (*tray));
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "not a lighting notice";

    record.lightingNotice = 1;
    settingsProgramRunning = true;
    tray->onMouseNotification (record);
    ASSERT_TRUE (FinishRestores (*tray));
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "the settings program handles it";

    auto empty = record;
    empty.devicePath = {};
    settingsProgramRunning = false;
    tray->onMouseNotification (empty);
    tray->onMouseArrival (empty);
    ASSERT_TRUE (FinishRestores (*tray));
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0) << "no path";

    tray->onMouseNotification (record);
    ASSERT_TRUE (FinishRestores (*tray));
    EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 1) << "settings program gone: restored";
}

TEST_F (TrayDeviceTest, NoticesOnAReaderThreadWhileTheTrayGoesAway)
{
    auto mouse = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    auto* manager = qztest::StartMouseManager();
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
        // A period of a varying length: some restores start, and go on after the tray.
        qztest::DispatchMessagesFor (2 + round % 3);
        tray.reset(); // removal waits for a call in flight; what it posted finds the tray gone
        stop = true;
        reader.join();
    }
    // What the readers posted finds the trays gone; the restores under way end.
    ASSERT_TRUE (qztest::DispatchMessagesPostedSoFar (kWaitMs));
    ASSERT_TRUE (qztest::DispatchMessagesUntilIdle (*work, kWaitMs));

    auto tray = MakeTray();
    manager->NotifyListeners (record);
    EXPECT_TRUE (
        qztest::DispatchMessagesUntil ([&] { return CountCommands (*mouse, kWrite, kLighting) > 0; }, kWaitMs));
}

namespace
{
// What the tray's battery watch does for one period: the read on a thread that is no message
// thread (the tray's is the device worker), the judgement after it.
std::optional<juce::String> ReadAndJudge (zov::tray::BatteryCheck& check, const zov::SarvikMouseInfo& mouse)
{
    if (!zov::tray::BatteryCheck::Applies (mouse))
        return std::nullopt;
    return check.Judge (std::async (std::launch::async, [&] { return check.GetReader() (mouse); }).get());
}
} // namespace

TEST_F (TrayDeviceTest, BatteryNoticesAndTheCableIsNeverAsked)
{
    auto cable = StartWith (SimKind::Cable);
    cable->ModifyState ([] (SimState& s) { s.battery = 5; });
    zov::tray::BatteryCheck onCable;
    EXPECT_FALSE (ReadAndJudge (onCable, device).has_value());
    EXPECT_EQ (CountCommands (*cable, kRead, kBattery), 0) << "the cable charges the mouse";

    auto receiver = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    qzmou::test::ProcessDeviceChanges();
    const auto wireless = manager->GetMouseInfo (1);
    ASSERT_EQ (wireless.connectionType, 1);
    zov::tray::BatteryCheck check;

    receiver->ModifyState ([] (SimState& s) { s.battery = 12; });
    EXPECT_FALSE (ReadAndJudge (check, wireless).has_value());
    receiver->ModifyState ([] (SimState& s) { s.battery = 10; });
    EXPECT_EQ (ReadAndJudge (check, wireless), std::optional<juce::String> ("Mouse Battery level is less than 10%."));
    EXPECT_FALSE (ReadAndJudge (check, wireless).has_value()) << "once per threshold";

    // A short reply and an impossible level are no readings: no false 0 % notice.
    receiver->SetHandler (kRead, kBattery,
                          [] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                          {
                              const uint8_t p[3] = {0, 0, 0};
                              out.push_back (m.ReadReply (c, p, sizeof (p)));
                          });
    EXPECT_FALSE (ReadAndJudge (check, wireless).has_value());
    zov::tray::BatteryCheck impossible ([] (const zov::SarvikMouseInfo&) { return std::optional<uint8_t> (200); });
    EXPECT_FALSE (ReadAndJudge (impossible, wireless).has_value());
}

// A mouse that holds every command until released: the restore on its arrival and the battery
// read wait on the device worker, and the message thread goes on meanwhile.
TEST_F (TrayDeviceTest, AHeldMouseHoldsTheWorkerNotTheMessageThread)
{
    auto tray = MakeTray();
    auto mouse = bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    SetMode (*mouse, kModeBreathing);
    mouse->ModifyState ([] (SimState& s) { s.battery = 5; });
    qzmou::test::ProcessDeviceChanges(); // the arrival: the restore is handed to the message thread
    {
        HeldMouse held (*mouse);
        ASSERT_TRUE (held.WaitForACommand()) << "the restore asked the mouse nothing";
        EXPECT_TRUE (MessageThreadAnswersWithin (100)) << "the restore holds the message thread";
        EXPECT_TRUE (tray->isRestoring());
        EXPECT_EQ (CountCommands (*mouse, kWrite, kLighting), 0);
    }
    EXPECT_TRUE (
        qztest::DispatchMessagesUntil ([&] { return CountCommands (*mouse, kWrite, kLighting) == 1; }, kWaitMs))
        << "restored once let go";
    ASSERT_TRUE (FinishRestores (*tray));

    zov::tray::BatteryWatch battery (60000, {}, *work);
    juce::StringArray notices;
    battery.onNotice = [&] (const juce::String& notice) { notices.add (notice); };
    {
        HeldMouse held (*mouse);
        battery.checkNow();
        ASSERT_TRUE (held.WaitForACommand()) << "the battery was not read";
        EXPECT_TRUE (MessageThreadAnswersWithin (100)) << "the battery read holds the message thread";
        EXPECT_TRUE (battery.isReading());
        EXPECT_TRUE (notices.isEmpty());
    }
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !notices.isEmpty(); }, kWaitMs));
    EXPECT_EQ (notices, juce::StringArray ("Mouse Battery level is less than 5%."));
    EXPECT_EQ (CountCommands (*mouse, kRead, kBattery), 1);
}

// A mouse that arrives has its battery judged at once, not a period later; an arrival that meets
// a reading under way (of the mouse that was there before) is read again after it.
TEST_F (TrayDeviceTest, AnArrivalHasTheBatteryJudgedAtOnceAlsoDuringAReading)
{
    auto tray = MakeTray();
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<int> reads{0};
    zov::tray::BatteryWatch battery (
        60000,
        [&reads, released] (const zov::SarvikMouseInfo&) -> std::optional<uint8_t>
        {
            if (reads++ > 0)
                return 5;
            released.wait();
            return 50;
        },
        *work);
    juce::StringArray notices;
    battery.onNotice = [&] (const juce::String& notice) { notices.add (notice); };
    int known = 0;
    tray->onMouseKnown = [&]
    {
        ++known;
        battery.checkNow();
    };

    bus->Plug (SimKind::Receiver, PathOf (SimKind::Receiver));
    qzmou::test::ProcessDeviceChanges();
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return reads.load() == 1; }, kWaitMs)) << "not read on arrival";
    tray->onMouseArrival (qztest::StartMouseManager()->GetFirstMouseInfo());
    ASSERT_TRUE (qztest::DispatchMessagesUntil ([&] { return known == 2; }, kWaitMs)) << "the second arrival";
    EXPECT_EQ (reads.load(), 1) << "it met the reading under way";
    release.set_value();
    EXPECT_TRUE (qztest::DispatchMessagesUntil ([&] { return !notices.isEmpty(); }, kWaitMs));
    EXPECT_EQ (notices, juce::StringArray ("Mouse Battery level is less than 5%."));
    EXPECT_EQ (reads.load(), 2);
}
