// The Windows low-level hook itself: keys sent with SendInput reach the hooks through the
// installing thread's message loop, and a consumed key goes no further.
#include <Common/Platform/KeyboardHook.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

using namespace zov::platform;

namespace
{
// Builds one keyboard INPUT that carries only the virtual-key code, with KEYEVENTF_KEYUP for a
// release, and injects it with SendInput into the system's input stream, where the low-level hook
// sees it like a typed key.
void Send (WORD vk, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput (1, &input, sizeof (input));
}

// Low-level hooks are called through the installing thread's message loop, so this loop drains the
// thread's queue until the condition holds or about 5 s of GetTickCount have passed; the last
// check lets an event handled in the final pass still count.
template <typename Condition>
bool PumpUntil (Condition condition)
{
    const auto end = GetTickCount() + 5000;
    while (!condition() && GetTickCount() < end)
    {
        MSG msg;
        while (PeekMessageW (&msg, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
        Sleep (5);
    }
    return condition();
}
} // namespace

TEST (WindowsHook, SentKeysReachTheHookOnTheInstallingThread)
{
    KeyHookChain::Get().SetSource (nullptr);
    std::vector<std::pair<int, bool>> seen;
    const DWORD thread = GetCurrentThreadId();
    bool onThread = true;
    std::string reason;
    const auto link = KeyHookChain::Get().Add (
        [&] (const RawKeyEvent* e)
        {
            // Stays false once any call comes from another thread, so the final check covers every
            // event and not just the last one.
            onThread = onThread && GetCurrentThreadId() == thread;
            if (e != nullptr)
                seen.push_back ({e->vkCode, e->isKeyDown});
            return true;
        },
        &reason);
    // A link of 0 means the hook was not installed, and reason then says why.
    ASSERT_NE (link, 0u) << reason;
    Send (VK_LCONTROL, true);
    Send ('A', true);
    Send ('A', false);
    Send (VK_LCONTROL, false);
    EXPECT_TRUE (PumpUntil ([&] { return seen.size() >= 4; })) << seen.size();
    KeyHookChain::Get().Remove (link);
    // The hook reports the left-hand code, 0xA2 (VK_LCONTROL), and not the generic Control code;
    // 0x41 is 'A'.
    const std::vector<std::pair<int, bool>> expected = {{0xA2, true}, {0x41, true}, {0x41, false}, {0xA2, false}};
    EXPECT_EQ (seen, expected);
    EXPECT_TRUE (onThread);
}
