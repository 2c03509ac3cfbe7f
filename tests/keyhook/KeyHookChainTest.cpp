// The process-wide keyboard capture: which hook sees an event, in which order, and when the
// capture runs. Runs everywhere, also as a Windows program under Wine.
#include <Common/Platform/KeyboardHook.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zov::platform;

namespace
{
// Only vkCode and isKeyDown are set; every other RawKeyEvent field keeps its default, so the hooks
// here must not depend on scan code, flags or time.
RawKeyEvent Key (int vk, bool down)
{
    RawKeyEvent e;
    e.vkCode = vk;
    e.isKeyDown = down;
    return e;
}

// KeyHookChain::Get() is one process-wide chain, so each test installs its own FakeKeySource and
// TearDown removes every link it made and detaches the source; otherwise links and capture state
// would carry into the next test.
struct ChainFixture : ::testing::Test
{
    void SetUp() override
    {
        source = std::make_shared<FakeKeySource>();
        KeyHookChain::Get().SetSource (source);
    }
    void TearDown() override
    {
        // Ids the test already removed are removed again here, which is harmless because
        // CaptureRunsFromTheFirstLinkToTheLast shows a repeated Remove changes nothing.
        for (auto id : ids)
            KeyHookChain::Get().Remove (id);
        KeyHookChain::Get().SetSource (nullptr);
    }
    // Add returns 0 when the capture cannot start, so only nonzero ids are kept for TearDown.
    KeyHookChain::LinkId Link (KeyHookChain::Hook hook)
    {
        const auto id = KeyHookChain::Get().Add (std::move (hook));
        if (id != 0)
            ids.push_back (id);
        return id;
    }

    std::shared_ptr<FakeKeySource> source;
    std::vector<KeyHookChain::LinkId> ids;
};
} // namespace

TEST_F (ChainFixture, NewestHookFirstAndConsumingStopsTheWalk)
{
    struct Case
    {
        bool olderConsumes, newerConsumes;
        std::string expectedOrder;
        bool consumed;
    };
    // Each row names which hooks consume, the call order the lambdas append to `order`, and
    // Inject's result; e.g. row three: the newer hook returns true, so the older one never runs
    // and the order is just "new".
    const Case cases[] = {
        {false, false, "new,old", false},
        {true, false, "new,old", true},
        {false, true, "new", true},
        {true, true, "new", true},
    };
    for (const auto& c : cases)
    {
        std::string order;
        const auto older = Link (
            [&] (const RawKeyEvent*)
            {
                order += order.empty() ? "old" : ",old";
                return c.olderConsumes;
            });
        const auto newer = Link (
            [&] (const RawKeyEvent*)
            {
                order += order.empty() ? "new" : ",new";
                return c.newerConsumes;
            });
        // The hook lambdas capture `order` and `c` by reference, so they must be removed before
        // this loop iteration ends and those objects go out of scope.
        EXPECT_EQ (source->Inject (Key (0x41, true)), c.consumed);
        EXPECT_EQ (order, c.expectedOrder);
        KeyHookChain::Get().Remove (newer);
        KeyHookChain::Get().Remove (older);
    }
}

TEST_F (ChainFixture, CaptureRunsFromTheFirstLinkToTheLast)
{
    // The source is started by the first Add and stopped only when the last link goes, so a second
    // link must not start it again (startCount stays 1).
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    const auto a = Link ([] (const RawKeyEvent*) { return true; });
    const auto b = Link ([] (const RawKeyEvent*) { return true; });
    EXPECT_EQ (source->startCount, 1);
    EXPECT_TRUE (source->IsStarted());
    KeyHookChain::Get().Remove (a);
    // One link is still present, so the capture keeps running.
    EXPECT_EQ (source->stopCount, 0);
    KeyHookChain::Get().Remove (b);
    KeyHookChain::Get().Remove (b); // twice: nothing more
    EXPECT_EQ (source->stopCount, 1);
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    // With no links left, Inject reports the event as not consumed.
    EXPECT_FALSE (source->Inject (Key (0x41, true)));
}

TEST_F (ChainFixture, RefusedCaptureLinksNothingAndSaysWhy)
{
    source->refuseStart = true;
    source->refuseReason = "no display";
    std::string reason;
    // The optional second argument receives the source's refusal text; the returned id 0 means
    // nothing was linked.
    EXPECT_EQ (KeyHookChain::Get().Add ([] (const RawKeyEvent*) { return true; }, &reason), 0u);
    EXPECT_EQ (reason, "no display");
    EXPECT_EQ (KeyHookChain::Get().LinkCount(), 0u);
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());

    source->refuseStart = false; // the next try starts it
    EXPECT_NE (Link ([] (const RawKeyEvent*) { return true; }), 0u);
    EXPECT_TRUE (KeyHookChain::Get().IsCapturing());
}

TEST_F (ChainFixture, HooksMayUnlinkThemselvesOrOthersWhileCalled)
{
    int olderCalls = 0, middleCalls = 0;
    KeyHookChain::LinkId older = 0, middle = 0, newer = 0;
    older = Link (
        [&] (const RawKeyEvent*)
        {
            ++olderCalls;
            return false;
        });
    middle = Link (
        [&] (const RawKeyEvent*)
        {
            ++middleCalls;
            return false;
        });
    // The newest removes itself and the middle one: the walk goes on with the oldest only.
    newer = Link (
        [&] (const RawKeyEvent*)
        {
            // `newer` is captured by reference, so the lambda reads the id assigned after Link
            // returned, not the 0 it held when the lambda was built.
            KeyHookChain::Get().Remove (newer);
            KeyHookChain::Get().Remove (middle);
            return false;
        });
    EXPECT_FALSE (source->Inject (Key (0x41, true)));
    // The middle hook was unlinked before the walk reached it, so it is skipped while the older
    // one still runs.
    EXPECT_EQ (middleCalls, 0);
    EXPECT_EQ (olderCalls, 1);

    // The last hook unlinking itself stops the capture from inside the event.
    KeyHookChain::LinkId last = 0;
    KeyHookChain::Get().Remove (older);
    last = Link (
        [&] (const RawKeyEvent*)
        {
            // The chain becomes empty inside the event, yet Inject still returns this hook's true.
            KeyHookChain::Get().Remove (last);
            return true;
        });
    EXPECT_TRUE (source->Inject (Key (0x42, true)));
    EXPECT_FALSE (KeyHookChain::Get().IsCapturing());
    EXPECT_FALSE (source->IsStarted());
}

TEST_F (ChainFixture, NullRecordReachesTheHooks)
{
    bool sawNull = false;
    Link (
        [&] (const RawKeyEvent* e)
        {
            // The record pointer is passed to hooks unchanged, including null.
            sawNull = e == nullptr;
            return true;
        });
    EXPECT_TRUE (source->InjectNull());
    EXPECT_TRUE (sawNull);
}

TEST (HookMessage, ConvertsTheLowLevelRecord)
{
    struct Case
    {
        unsigned message;
        bool down, system;
    };
    const Case cases[] = {
        {0x100, true, false},  // key down
        {0x101, false, false}, // key up
        {0x104, true, true},   // system key down (Alt held)
        {0x105, false, true},  // system key up
        {0x0FF, false, false}, // anything else is neither
    };
    for (const auto& c : cases)
    {
        // Every argument but the message is fixed, so only isKeyDown and isSystemKey vary per
        // case; the rest are copied into vkCode, scanCode, flags and time.
        const auto e = KeyEventFromHookMessage (c.message, 0xA4, 56, 0x20, 123456);
        EXPECT_EQ (e.isKeyDown, c.down) << c.message;
        EXPECT_EQ (e.isSystemKey, c.system) << c.message;
        EXPECT_EQ (e.vkCode, 0xA4);
        EXPECT_EQ (e.scanCode, 56);
        EXPECT_EQ (e.flags, 0x20);
        EXPECT_EQ (e.time, 123456);
    }
}

TEST (EvdevKeys, PositionalVirtualKeys)
{
    struct Case
    {
        int evdev, vk;
        bool extended;
    };
    // Codes 96 and 28 both give 0x0D and differ only in the extended flag; unmapped codes,
    // including 0, 248 and the negative -8, give 0 and are never extended.
    const Case cases[] = {
        {29, 0xA2, false}, {97, 0xA3, true},  {42, 0xA0, false}, {54, 0xA1, false},  {56, 0xA4, false},
        {100, 0xA5, true}, {125, 0x5B, true}, {126, 0x5C, true}, {30, 0x41, false},  {11, 0x30, false},
        {39, 0xBA, false}, {79, 0x61, false}, {96, 0x0D, true},  {28, 0x0D, false},  {59, 0x70, false},
        {88, 0x7B, false}, {105, 0x25, true}, {113, 0xAD, true}, {119, 0x13, false}, {0, 0, false},
        {84, 0, false},    {248, 0, false},   {-8, 0, false},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (VirtualKeyForEvdevCode (c.evdev), c.vk) << c.evdev;
        EXPECT_EQ (IsExtendedEvdevCode (c.evdev), c.extended) << c.evdev;
    }
}
