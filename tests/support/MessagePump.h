#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace juce
{
// The toolkit's step of its message loop, in its platform code: dispatches what is pending, or
// waits for something unless told to return; true when it dispatched.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace qztest
{
// Dispatches messages on the message thread for the given time, so that async updates, timers
// and repaints happen while a test (or a measuring tool) waits. Call it from the test's body,
// never from inside a callback. Returns false once a quit was asked for, at which point it stops
// at once.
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

// The same, asleep in the toolkit's own blocking wait between messages (a timer wakes it at the
// end): nothing polls, so a measuring tool counts only what the code under measure costs.
inline bool DispatchMessagesAsleepFor (int milliseconds)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());
    auto done = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [done] { *done = true; });
    while (!*done && !messages->hasStopMessageBeenSent())
        juce::dispatchNextMessageOnSystemQueue (false);
    return !messages->hasStopMessageBeenSent();
}

// Dispatches messages until `done` holds or `milliseconds` have passed; true when it holds.
template <typename Done>
inline bool DispatchMessagesUntil (Done done, int milliseconds)
{
    const auto end = juce::Time::currentTimeMillis() + milliseconds;
    while (!done())
    {
        if (juce::Time::currentTimeMillis() >= end || !DispatchMessagesFor (5))
            return done();
    }
    return true;
}

// Dispatches messages until every message posted to the message thread before the call has been
// dispatched (they are dispatched in the order they were posted), or the time is up; true when
// they were. What a call handed to the message loop (an async update, a result, an answer) has
// then happened, and on Linux so has the handling of a descriptor that was ready at the call (the
// loop serves every ready one in the pass that finds it). What those messages post in turn comes
// after: wait for that by what it does.
inline bool DispatchMessagesPostedSoFar (int milliseconds = 10000)
{
    auto reached = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    return DispatchMessagesUntil ([&reached] { return reached->load(); }, milliseconds);
}

// Dispatches messages until the device worker `work` (a zov::MouseWork) has no job queued or
// running and the results its jobs handed back have been dispatched, or the time is up; true
// when it settled. A result may post the next job, so idle is checked again after its messages.
template <typename Worker>
inline bool DispatchMessagesUntilIdle (Worker& work, int milliseconds = 10000)
{
    return DispatchMessagesUntil (
        [&work]
        {
            if (!work.WaitUntilIdle (0))
                return false;
            DispatchMessagesFor (5); // the last results
            return work.WaitUntilIdle (0);
        },
        milliseconds);
}

// As DispatchMessagesUntil, asleep in the toolkit's own blocking wait between messages (as
// DispatchMessagesAsleepFor): an event the loop waits for is handled as soon as it comes, not at
// the next poll, so a measuring tool's figure holds no time of the pump's own. `done` is looked at
// after each message: what makes it hold must come as one (a result, a call posted by the thread
// that made it hold); a timer ends the wait at the limit.
template <typename Done>
inline bool DispatchMessagesAsleepUntil (Done done, int milliseconds)
{
    auto* messages = juce::MessageManager::getInstance();
    jassert (messages->isThisTheMessageThread());
    auto late = std::make_shared<std::atomic<bool>> (false);
    juce::Timer::callAfterDelay (milliseconds, [late] { *late = true; });
    while (!done() && !*late && !messages->hasStopMessageBeenSent())
        juce::dispatchNextMessageOnSystemQueue (false);
    return done();
}

// Answers a question as the real boxes do: later, from the message loop, never inside the call
// that asked it (a stand-in for a box calls this with the box's answer callback and the answer).
template <typename Answer, typename... Values>
inline void AnswerLater (Answer answer, Values... values)
{
    juce::MessageManager::callAsync ([answer = std::move (answer), values...]() mutable { answer (values...); });
}

// Whether a call posted to the message thread runs within `milliseconds` of being posted, at one
// of `asks` asks in a row, while this thread runs the loop: a thread held by a call answers none
// of them (its answer comes late), a busy machine's one late answer is forgiven. A bound on the
// wait for a posted message, for the suites that show the message thread is not held.
inline bool MessageThreadAnswersWithin (int milliseconds, int asks = 3)
{
    for (int ask = 0; ask < asks; ++ask)
    {
        struct Answer
        {
            std::atomic<bool> ran{false};
            std::atomic<juce::int64> at{0};
        };
        auto answer = std::make_shared<Answer>();
        const auto posted = juce::Time::currentTimeMillis();
        juce::MessageManager::callAsync (
            [answer]
            {
                answer->at = juce::Time::currentTimeMillis();
                answer->ran = true;
            });
        DispatchMessagesUntil ([&] { return answer->ran.load(); }, milliseconds);
        if (answer->ran && answer->at - posted <= milliseconds)
            return true;
    }
    return false;
}
} // namespace qztest
