// The core against the real device library: a simulated bus as the library's backend, short
// reply waits, the retry sleep counted instead of slept, and the manager and cache made fresh.
#pragma once

#include "LogCapture.h"
#include "MouseManagerStart.h"
#include "TempDir.h"
#include "UserDataFolder.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/DeviceRetry.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Platform/Folders.h>

#include "SimBus.h"
#include "TestHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>

namespace mousecoretest
{
using qzmou::sim::Bytes;
using qzmou::sim::SimBus;
using qzmou::sim::SimKind;
using qzmou::sim::SimMouse;
using qzmou::sim::SimState;

inline std::u16string PathOf (SimKind kind)
{
    return qzmou::sim::DefaultPathFor (kind);
}

inline juce::String JucePathOf (SimKind kind)
{
    const auto p = PathOf (kind);
    return juce::String (
        juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (p.c_str())));
}

// Command reports a mouse received with this direction and code.
inline int CountCommands (const SimMouse& mouse, uint8_t direction, uint8_t code)
{
    int n = 0;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 2 && r[1] == direction && r[2] == code)
            ++n;
    return n;
}

inline Bytes LastCommand (const SimMouse& mouse, uint8_t direction, uint8_t code)
{
    Bytes last;
    for (const auto& r : mouse.WrittenReports())
        if (r.size() > 2 && r[1] == direction && r[2] == code)
            last = r;
    return last;
}

using qztest::LogCapture;

using qztest::UseTemporaryUserDataFolder;

class CoreDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseTemporaryUserDataFolder();
        qzmou::test::RecreateLibraryObject();
        bus = SimBus::Create();
        auto b = bus;
        qzmou::test::InstallBackend ([b] { return b->CreateBackend(); });
        qzmou::test::SetReplyTimeout (30);
        qzmou::test::SetReaderSlice (10);
        sleeps = 0;
        zov::SetDeviceRetrySleep (
            [this] (int ms)
            {
                EXPECT_EQ (ms, 50);
                ++sleeps;
                if (onSleep)
                    onSleep();
            });
    }

    void TearDown() override
    {
        zov::MouseDataCache::DeleteInstance();
        qztest::EndMouseManager();
        zov::SetDeviceRetrySleep ({});
        qzmou::test::InstallBackend (nullptr);
        qzmou::test::SetReplyTimeout (1000);
        qzmou::test::SetReaderSlice (-1);
    }

    // Plugs a mouse of this kind in and starts the manager, which lists it.
    std::shared_ptr<SimMouse> StartWith (SimKind kind)
    {
        auto mouse = bus->Plug (kind, PathOf (kind));
        manager = qztest::StartMouseManager();
        EXPECT_EQ (manager->GetMouseCount(), 1u);
        device = manager->GetFirstMouseInfo();
        mouse->ClearWritten();
        return mouse;
    }

    // Every command of the mouse fails (with a device error) until the test says otherwise.
    void FailEveryAttempt (const std::shared_ptr<SimMouse>& mouse)
    {
        mouse->FailNext (5);
        onSleep = [mouse] { mouse->FailNext (5); };
    }

    std::shared_ptr<SimBus> bus;
    zov::SarvikMouseManager* manager = nullptr;
    zov::SarvikMouseInfo device;
    std::atomic<int> sleeps{0};
    std::function<void()> onSleep;
};
} // namespace mousecoretest

namespace mousecoretest
{
// A named macro in a slot of the simulated mouse; events in the mouse's form (HID usages).
inline void PutMacro (SimState& s, int index, const std::u16string& name,
                      const std::vector<std::array<uint8_t, 6>>& events)
{
    auto& m = s.macros[(size_t) (index - 1)];
    m.events.fill (0xFF);
    for (size_t i = 0; i < events.size(); ++i)
        std::copy (events[i].begin(), events[i].end(), m.events.begin() + (long) (6 * i));
    m.count = (uint16_t) events.size();
    m.languageId = 1033;
    m.nameBytes.clear();
    for (char16_t c : name)
    {
        m.nameBytes.push_back ((uint8_t) (c & 0xFF));
        m.nameBytes.push_back ((uint8_t) (c >> 8));
    }
}

// Every button back on its factory function.
inline void AllButtonsDefault (SimState& s)
{
    for (auto& b : s.buttons)
    {
        b.function = 0xFF;
        b.key = 0;
    }
}

// A button that runs macro slot `slot` with the repeat byte `repeat` (button type 1 to 7).
inline void ButtonRunsMacro (SimState& s, int buttonType, int slot, uint8_t repeat)
{
    s.buttons[(size_t) (buttonType - 1)].function = (uint8_t) slot;
    s.buttons[(size_t) (buttonType - 1)].key = repeat;
}
} // namespace mousecoretest
