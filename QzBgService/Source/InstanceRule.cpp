/*
 * An extra instance is allowed only when exactly one runs at the console and not all of them are
 * there.
 */
#include "InstanceRule.h"

#include <Common/System/Processes.h>

namespace zov::bg
{
bool allowInstanceInThisSession()
{
    const juce::String name ("WvBgService.exe");
    if (!sarvik::IsSingleProcessInConsoleSession (name))
        return false;
    return !sarvik::AreAllProcessesInConsoleSession (name);
}
} // namespace zov::bg
