#include "CoreDeviceFixture.h"

#include <Common/Mouse/MouseMacroCommon.h>

using namespace mousecoretest;
using zov::MouseDataCache;
using zov::SarvikMouseInfo;

namespace
{
using DataCacheTest = CoreDeviceTest;

void TwoButtonMacros (SimState& s)
{
    AllButtonsDefault (s);
    PutMacro (s, 3, u"Right", {{1, 0, 4, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
    PutMacro (s, 5, u"Forward", {{1, 0, 5, 0, 0, 0}, {1, 0, 0, 0, 0, 0}});
    ButtonRunsMacro (s, 2, 3, 0);
    ButtonRunsMacro (s, 5, 5, 3);
}

// Name reads of the mouse's macro slots, in order.
std::vector<int> NameReads (const SimMouse& mouse)
{
    std::vector<int> slots;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 5 && r[1] == 0xC0 && r[2] == 0x1F)
            slots.push_back (r[5]);
    return slots;
}
} // namespace

TEST_F (DataCacheTest, WithoutAMouseTheCacheIsEmptyAndAsksNothing)
{
    auto* cache = MouseDataCache::GetInstance();
    EXPECT_TRUE (cache->GetMouseInfo().IsEmpty());
    EXPECT_TRUE (cache->GetMacroNames().empty());
    EXPECT_FALSE (cache->GetMacro (1).has_value());
    cache->ReloadMacros();
    cache->ReloadMacro (2);
    EXPECT_EQ (sleeps.load(), 0) << "no device call was attempted";
    EXPECT_EQ (MouseDataCache::GetMouseButtons(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F (DataCacheTest, FirstUseReadsTheButtonsThatRunMacros)
{
    auto mouse = StartWith (SimKind::Cable); // listed by the manager, read by the cache's first use
    mouse->ModifyState (TwoButtonMacros);
    auto* cache = MouseDataCache::GetInstance();

    EXPECT_EQ (cache->GetMouseInfo().devicePath, "/dev/hidraw1");
    EXPECT_EQ (cache->GetMacroNames(), (std::map<int, juce::String>{{2, "Right"}, {5, "Forward"}}));
    const auto forward = cache->GetMacro (5);
    ASSERT_TRUE (forward.has_value());
    EXPECT_EQ (forward->macro.RepeatOption, 3);
    EXPECT_EQ (forward->macro.MacroType, zov::sarvik::MacroTypeSequence);
    EXPECT_EQ (forward->keyData, (zov::MacroKeyData{{1, 0, 0x42, 0, 0, 0}, {1, 0, 0, 0, 0, 0}}));
    EXPECT_FALSE (cache->GetMacro (1).has_value());
}

// A silent mouse costs one retry cycle, not one per button: the macro reads stop at the first
// failed device read (the cache holds its lock exclusively meanwhile).
TEST_F (DataCacheTest, ASilentMouseCostsOneRetryCycle)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState ([] (SimState& s) { AllButtonsDefault (s); });
    auto* cache = MouseDataCache::GetInstance();

    mouse->ClearWritten();
    sleeps = 0;
    FailEveryAttempt (mouse);
    cache->ReloadMacros();
    EXPECT_EQ (CountCommands (*mouse, 0xC0, 0x02), 6);
    EXPECT_TRUE (NameReads (*mouse).empty());
    EXPECT_EQ (sleeps.load(), 6);
    EXPECT_TRUE (cache->GetMacroNames().empty());
    onSleep = nullptr;
    zov::SarvikMouseManager::GetButtonsRedefinedKeyInfo (device.devicePath); // uses up the last failure

    // The buttons answer but every name read fails: only the first button's slot is tried.
    mouse->ModifyState (
        [] (SimState& s)
        {
            for (auto& b : s.buttons)
                b.function = 0;
        });
    mouse->SetHandler (0xC0, 0x1F,
                       [] (SimMouse& m, const uint8_t* c, SimState&, qzmou::sim::SimReplies& out)
                       { out.push_back (m.Error (c, 5)); });
    mouse->ClearWritten();
    sleeps = 0;
    cache->ReloadMacros();
    EXPECT_EQ (NameReads (*mouse), std::vector<int> (6, 1));
    EXPECT_EQ (sleeps.load(), 6);
}

TEST_F (DataCacheTest, ButtonsAreReadInSlotOrderOfTheirButtons)
{
    auto mouse = StartWith (SimKind::Cable);
    mouse->ModifyState (
        [] (SimState& s)
        {
            for (auto& b : s.buttons)
                b.function = 0;
        });
    auto* cache = MouseDataCache::GetInstance();
    mouse->ClearWritten();
    cache->ReloadMacros();
    EXPECT_EQ (NameReads (*mouse), (std::vector<int>{1, 3, 2, 4, 5, 6, 7}));
    EXPECT_TRUE (cache->GetMacroNames().empty()) << "unnamed slots hold no macro";
}

TEST_F (DataCacheTest, ReloadRemoveAndMouseRemoval)
{
    auto mouse = StartWith (SimKind::Cable); // listed by the manager, read by the cache's first use
    mouse->ModifyState (TwoButtonMacros);
    auto* cache = MouseDataCache::GetInstance();
    ASSERT_TRUE (cache->GetMacro (2).has_value());

    // Back on its factory function: the entry stays until the caller removes it.
    mouse->ModifyState ([] (SimState& s) { s.buttons[1].function = 0xFF; });
    cache->ReloadMacro (2);
    ASSERT_TRUE (cache->GetMacro (2).has_value());
    cache->RemoveMacro (2);
    EXPECT_FALSE (cache->GetMacro (2).has_value());

    // A renamed macro replaces the entry; a failed read keeps it.
    mouse->ModifyState ([] (SimState& s) { PutMacro (s, 5, u"Renamed", {{1, 0, 5, 0, 0, 0}}); });
    cache->ReloadMacro (5);
    EXPECT_EQ (cache->GetMacro (5)->macro.Name, "Renamed");
    FailEveryAttempt (mouse);
    cache->ReloadMacro (5);
    onSleep = nullptr;
    EXPECT_EQ (cache->GetMacro (5)->macro.Name, "Renamed");
    zov::SarvikMouseManager::GetButtonsRedefinedKeyInfo ("/dev/hidraw1"); // uses up the last failure

    // A reset notice of 0 changes nothing and asks nothing.
    mouse->ClearWritten();
    auto record = cache->GetMouseInfo();
    cache->ReloadMacrosOnReset (record);
    EXPECT_TRUE (mouse->WrittenReports().empty());
    record.resetNotice = 1;
    mouse->ModifyState ([] (SimState& s) { AllButtonsDefault (s); });
    cache->ReloadMacrosOnReset (record);
    EXPECT_TRUE (cache->GetMacroNames().empty());

    mouse->ModifyState (TwoButtonMacros);
    cache->SetMouseInfo (record);
    cache->ReloadMacros();
    EXPECT_EQ (cache->GetMacroNames().size(), 2u);

    SarvikMouseInfo other = record;
    other.devicePath = "/dev/hidraw4";
    cache->OnMouseRemoved (other);
    EXPECT_EQ (cache->GetMacroNames().size(), 2u);
    other.devicePath = "/DEV/HIDRAW1";
    cache->OnMouseRemoved (other);
    EXPECT_TRUE (cache->GetMouseInfo().IsEmpty());
    EXPECT_TRUE (cache->GetMacroNames().empty());

    cache->SetMouseInfo (record);
    EXPECT_EQ (cache->GetMouseInfo().devicePath, "/dev/hidraw1");
    EXPECT_TRUE (cache->GetMacroNames().empty()) << "SetMouseInfo keeps the macros as they are";
}

// Readers on other threads while a device thread reloads: no race (run under TSan).
TEST_F (DataCacheTest, ReadersAndReloadsOnSeveralThreads)
{
    auto mouse = StartWith (SimKind::Cable); // listed by the manager, read by the cache's first use
    mouse->ModifyState (TwoButtonMacros);
    auto* cache = MouseDataCache::GetInstance();
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back (
            [&]
            {
                while (!stop)
                {
                    auto names = cache->GetMacroNames();
                    auto info = cache->GetMouseInfo();
                    EXPECT_LE (names.size(), 2u);
                    (void) info;
                }
            });
    for (int i = 0; i < 10; ++i)
    {
        cache->ReloadMacros();
        cache->RemoveMacro (2);
    }
    stop = true;
    for (auto& r : readers)
        r.join();
}
