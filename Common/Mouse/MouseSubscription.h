#pragma once

#include "MouseWork.h"
#include "SarvikMouseManager.h"

#include <functional>
#include <memory>
#include <mutex>

namespace zov
{
// One owner's listeners on the process's mouse manager, which this makes and starts as a job of
// the device worker when it does not exist yet: its first enumeration reads every mouse present,
// each up to the reply time-out, so it is device work like any other and never holds the message
// thread. The listeners are added on the worker once the manager has started, and `started` is
// then told of the manager (the mice present at the start are already listed: an owner that wants
// them as arrivals takes them there). Until then the owner hears of no mouse, as before a mouse
// arrives.
//
// Made and destroyed on the message thread. Destruction removes the listeners (each removal waits
// for a call of it in flight) or keeps them from being added, so nothing runs on the owner
// afterwards.
class MouseSubscription
{
public:
    using Listener = SarvikMouseManager::MouseListener;
    struct Listeners
    {
        Listener arrival, removal, notification; // empty ones are not added
        std::function<void (SarvikMouseManager&)> started;
    };

    explicit MouseSubscription (Listeners listeners, MouseWork& work = MouseWork::GetInstance());
    ~MouseSubscription();

private:
    struct State
    {
        std::mutex lock;
        bool gone = false;
        SarvikMouseManager* manager = nullptr;
        juce::String arrivalKey, removalKey, notificationKey;
    };
    const std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE (MouseSubscription)
};
} // namespace zov
