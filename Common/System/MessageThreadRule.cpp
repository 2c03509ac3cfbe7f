#include "MessageThreadRule.h"

#include <Common/Logging/Logging.h>
#include <Common/Platform/WaitRule.h>

#include <juce_events/juce_events.h>

#include <atomic>

namespace zov
{
namespace
{
std::atomic<bool> loopEnded{false};

bool OnMessageThread()
{
    return !loopEnded && juce::MessageManager::existsAndIsCurrentThread();
}

void Report (const char* line)
{
    QZ_LOG_ERROR ("{}", line);
    GetLogger().flush();
}

// Before main: a download made before the first device call is checked too.
const bool installed = []
{
    InstallMessageThreadRule();
    return true;
}();
} // namespace

void InstallMessageThreadRule()
{
    platform::SetWaitRule (&OnMessageThread, &Report);
}

void MessageLoopEnded()
{
    loopEnded = true;
}

void ExpectOffMessageThread (const char* what)
{
    (void) installed;
    platform::ExpectMayWait (what);
}
} // namespace zov
