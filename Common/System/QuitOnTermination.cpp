/*
 * Routes the platform's termination signals to systemRequestedQuit on the message thread. On Linux
 * the signal descriptor is watched by the JUCE event loop; elsewhere a handler posts the request
 * as a message.
 */
#include "QuitOnTermination.h"

#include <juce_events/juce_events.h>

namespace zov::sarvik
{
namespace
{
void RequestQuit()
{
    // Without an application instance the request is dropped.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
} // namespace

void QuitOnTerminationSignals (platform::TerminationSignals& signals)
{
#if JUCE_LINUX
    // A negative descriptor leaves nothing to watch, so no callback is registered.
    if (signals.Descriptor() >= 0)
        juce::LinuxEventLoop::registerFdCallback (signals.Descriptor(),
                                                  [&signals] (int)
                                                  {
                                                      // Only a Drain that returns true leads to a quit
                                                      // request.
                                                      if (signals.Drain())
                                                          RequestQuit();
                                                  });
#else
    // The handler only posts; systemRequestedQuit runs later on the message thread.
    signals.SetHandler ([] { juce::MessageManager::callAsync (RequestQuit); });
#endif
}

void StopQuittingOnTerminationSignals (platform::TerminationSignals& signals)
{
#if JUCE_LINUX
    if (signals.Descriptor() >= 0)
        juce::LinuxEventLoop::unregisterFdCallback (signals.Descriptor());
#else
    signals.SetHandler (nullptr);
#endif
}
} // namespace zov::sarvik
