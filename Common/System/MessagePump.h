#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The toolkit's step of its message loop, in its platform code (Linux and Windows): dispatches
// what is pending, or waits for something unless told to return; true when it dispatched.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace zov
{
// Dispatches messages on the message thread for the given time, also from inside a callback (a
// loop that waits for a worker and keeps the windows alive meanwhile; a test's pump). The toolkit
// offers this only together with its modal loops, which the programs do not use. Returns false
// once the program was asked to quit, at which point it stops at once.
inline bool DispatchMessagesFor (int milliseconds)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (!messages->hasStopMessageBeenSent())
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
        if (juce::Time::currentTimeMillis() >= end)
            break;
    }
    return !messages->hasStopMessageBeenSent();
}
// Dispatches messages until `done` holds or the program is asked to quit, sleeping while none is
// pending (a wait for the user: a box that must be answered before the caller goes on).
template <typename Done>
inline void DispatchMessagesUntil (Done done)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());
    while (!done() && !messages->hasStopMessageBeenSent())
        juce::dispatchNextMessageOnSystemQueue (false);
}
} // namespace zov
