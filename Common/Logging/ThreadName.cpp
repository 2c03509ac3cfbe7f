#include "Logging.h"

#include <pthread.h>
#include <sstream>
#include <thread>

namespace zov
{
namespace
{
// Per thread, so naming needs no lock and a thread's name dies with it.
thread_local juce::String threadName;
} // namespace

void SetThreadName (const juce::String& name)
{
    threadName = name;
}

juce::String GetThreadName()
{
    if (threadName.isNotEmpty())
        return threadName;

    if (auto* thread = juce::Thread::getCurrentThread())
        return thread->getThreadName();

    char systemName[64] = {};
    if (pthread_getname_np (pthread_self(), systemName, sizeof (systemName)) == 0 && systemName[0] != 0)
        return systemName;

    std::ostringstream id;
    id << std::this_thread::get_id();
    return id.str();
}
} // namespace zov
