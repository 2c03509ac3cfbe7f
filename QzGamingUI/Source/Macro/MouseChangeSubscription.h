/*
 * Registers a recorder with the hub's mouse-connect and mouse-disconnect channels on construction,
 * and removes both listeners on destruction, so the subscription lasts as long as the object
 * holding it. The recorder type must be a juce::Component with OnMouseConnect and
 * OnMouseDisconnect taking SarvikMouseInfo. Copying is deleted so that each key is removed only
 * once.
 */
#pragma once

#include <Common/Mouse/SignalHub.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace zov
{
// The recorder's subscription to mouse arrivals and removals, for as long as it lives.
template <typename Recorder>
class MouseChangeSubscription
{
public:
    explicit MouseChangeSubscription (Recorder* recorder)
    {
        // The handlers hold a SafePointer, so a signal that arrives after the recorder is deleted
        // calls nothing.
        juce::Component::SafePointer<Recorder> safe (recorder);
        auto& hub = SignalHub::GetInstance();
        connectKey = hub.AddMouseInfoListener (SignalChannel::MouseConnect,
                                               [safe] (const SarvikMouseInfo& r)
                                               {
                                                   if (safe != nullptr)
                                                       safe->OnMouseConnect (r);
                                               });
        disconnectKey = hub.AddMouseInfoListener (SignalChannel::MouseDisconnect,
                                                  [safe] (const SarvikMouseInfo& r)
                                                  {
                                                      if (safe != nullptr)
                                                          safe->OnMouseDisconnect (r);
                                                  });
    }

    ~MouseChangeSubscription()
    {
        auto& hub = SignalHub::GetInstance();
        hub.RemoveListener (connectKey);
        hub.RemoveListener (disconnectKey);
    }

    MouseChangeSubscription (const MouseChangeSubscription&) = delete;
    MouseChangeSubscription& operator= (const MouseChangeSubscription&) = delete;

private:
    // Keys returned by AddMouseInfoListener, which the destructor needs to remove each listener.
    juce::String connectKey, disconnectKey;
};
} // namespace zov
