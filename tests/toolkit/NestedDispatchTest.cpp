// The toolkit's event loop on Linux (patched, cmake/juce-patches/05-nested-dispatch-own-list.patch):
// a callback that dispatches again (a loop of its own, as a forwarded update's download runs)
// leaves the outer dispatch its own list, so the outer call still reports what it called.
// Unpatched, the inner call emptied the outer's list under its loop and the outer call said it
// had called nothing: the loop then slept without looking at a quit request.
#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

namespace juce
{
// The toolkit's own step of its loop (juce_linux_Messaging.cpp): true when something was called.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

TEST (NestedDispatch, TheOuterDispatchReportsTheCallbackThatDispatchedAgain)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    while (juce::dispatchNextMessageOnSystemQueue (true)) // whatever the start posted
    {
    }

    int fds[2] = {-1, -1};
    ASSERT_EQ (::pipe2 (fds, O_NONBLOCK), 0);
    int calls = 0;
    int innerDispatches = -1;
    juce::LinuxEventLoop::registerFdCallback (fds[0],
                                              [&] (int fd)
                                              {
                                                  char byte = 0;
                                                  while (::read (fd, &byte, 1) == 1)
                                                  {
                                                  }
                                                  if (++calls > 1)
                                                      return;
                                                  // Nothing else is pending: the inner call finds nothing.
                                                  innerDispatches = 0;
                                                  while (juce::dispatchNextMessageOnSystemQueue (true) &&
                                                         innerDispatches < 10)
                                                      ++innerDispatches;
                                              });
    (void) !::write (fds[1], "x", 1);

    EXPECT_TRUE (juce::dispatchNextMessageOnSystemQueue (true)) << "the outer call called the descriptor's callback";
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (innerDispatches, 0);
    EXPECT_FALSE (juce::dispatchNextMessageOnSystemQueue (true)) << "nothing left behind";

    juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
    ::close (fds[0]);
    ::close (fds[1]);
}
