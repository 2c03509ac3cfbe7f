#pragma once

#include <Common/Platform/KeyboardHook.h>

#include <juce_events/juce_events.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace zov
{
// The keyboard hook of one recorder class T: while installed, every key press and release
// reaches T's listeners on the message thread and is consumed, so no window acts on it. One
// hook object per T exists at a time; its procedure reaches it through `instance`.
template <typename T>
class KeyboardKeyHook
{
public:
    class Listener
    {
    public:
        virtual void OnKeyEvent (int vkCode, int scanCode, bool isKeyDown, bool isSystemKey, int flags, int time) = 0;

    protected:
        ~Listener() = default;
    };

    static inline KeyboardKeyHook* instance = nullptr;

    KeyboardKeyHook() { instance = this; }
    ~KeyboardKeyHook()
    {
        Uninstall();
        if (instance == this)
            instance = nullptr;
    }
    KeyboardKeyHook (const KeyboardKeyHook&) = delete;
    KeyboardKeyHook& operator= (const KeyboardKeyHook&) = delete;

    void AddListener (Listener* listener)
    {
        if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void RemoveListener (Listener* listener)
    {
        const auto it = std::find (listeners.begin(), listeners.end(), listener);
        if (it != listeners.end())
            listeners.erase (it);
    }

    // Starts the capture unless it runs already. False, with the reason, when the system
    // refuses it (no X display, another program's grab, a failed Windows hook).
    bool Install (std::string* reason = nullptr)
    {
        if (link != 0)
            return true;
        swallow = true;
        UseToolkitEventLoop();
        link = platform::KeyHookChain::Get().Add ([] (const platform::RawKeyEvent* e) { return HookProc (e); }, reason);
        return link != 0;
    }

    void Uninstall()
    {
        if (link == 0)
            return;
        platform::KeyHookChain::Get().Remove (std::exchange (link, 0));
    }

    bool IsInstalled() const { return link != 0; }

    // Stops the capture before `instance` is cleared, then frees the object.
    static void Destroy (std::unique_ptr<KeyboardKeyHook>& hook)
    {
        if (hook == nullptr)
            return;
        hook->Uninstall();
        if (instance == hook.get())
            instance = nullptr;
        hook->listeners.clear();
        hook->blockedKeys.clear();
        hook.reset();
    }

    // One event: the listeners from the last registered to the first (each may remove itself
    // or others meanwhile), then whether the event is consumed.
    static bool HookProc (const platform::RawKeyEvent* event)
    {
        if (event != nullptr && instance != nullptr)
        {
            for (int i = static_cast<int> (instance->listeners.size());;)
            {
                auto* hook = instance;
                if (hook == nullptr)
                    break;
                --i;
                if (i >= static_cast<int> (hook->listeners.size()))
                    i = static_cast<int> (hook->listeners.size()) - 1;
                if (i < 0)
                    break;
                hook->listeners[static_cast<size_t> (i)]->OnKeyEvent (event->vkCode, event->scanCode, event->isKeyDown,
                                                                      event->isSystemKey, event->flags, event->time);
            }
        }
        auto* hook = instance;
        if (hook == nullptr)
            return false;
        if (hook->swallow)
            return true;
        return event != nullptr &&
               std::find (hook->blockedKeys.begin(), hook->blockedKeys.end(), event->vkCode) != hook->blockedKeys.end();
    }

private:
    // The capture's descriptor, where it has one, is pumped by the toolkit's message loop.
    static void UseToolkitEventLoop()
    {
#if JUCE_LINUX || JUCE_BSD
        auto& chain = platform::KeyHookChain::Get();
        if (chain.GetDescriptorPump())
            return;
        platform::DescriptorPump pump;
        pump.Watch = [] (int fd, std::function<void()> onReadable)
        { juce::LinuxEventLoop::registerFdCallback (fd, [onReadable] (int) { onReadable(); }); };
        pump.Unwatch = [] (int fd) { juce::LinuxEventLoop::unregisterFdCallback (fd); };
        chain.SetDescriptorPump (std::move (pump));
#endif
    }

    platform::KeyHookChain::LinkId link = 0; // the hook handle: 0 while not installed
    bool swallow = false;
    std::vector<Listener*> listeners;
    std::vector<int> blockedKeys; // always swallowed; no recorder adds to it
};
} // namespace zov
