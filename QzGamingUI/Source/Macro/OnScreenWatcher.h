#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// Calls back whenever a component comes on screen or leaves it: its own visibility or that of
// any component it sits in changed (a tab page hidden, a mode switched), or it moved to
// another window. A child's visibilityChanged alone misses its parents being hidden.
class OnScreenWatcher : private juce::ComponentMovementWatcher
{
public:
    OnScreenWatcher (juce::Component& component, std::function<void()> onChange)
        : juce::ComponentMovementWatcher (&component)
        , callback (std::move (onChange))
    {
    }

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override
    {
        if (callback)
            callback();
    }

    std::function<void()> callback;
};
} // namespace zov
