/*
 * Finds processes by executable name in the platform process table and filters them by session.
 * ForEachNamed walks the table, matching names through platform::ProcessNamesMatch, and stops as
 * soon as its visitor returns false. The session queries test each hit with SessionOfProcess, and
 * the console checks count the listed ids against the active console session.
 */
#include "Processes.h"

#include <Common/Platform/ProcessTable.h>
#include <Common/Platform/Sessions.h>

namespace zov::sarvik
{
namespace
{
// The visitor returns true to go on and false to stop the walk.
template <typename Visit>
void ForEachNamed (const juce::String& exeName, Visit visit)
{
    const auto wanted = exeName.toStdString();
    for (const auto& entry : platform::GetProcessTable().List())
        if (platform::ProcessNamesMatch (entry.name, wanted))
            if (!visit (entry.pid))
                return;
}
} // namespace

std::uint32_t GetActiveConsoleSessionId()
{
    return platform::GetSessions().ActiveConsoleSession();
}

bool FindProcessIdInSession (const juce::String& exeName, std::uint32_t sessionId, std::uint32_t& processId)
{
    // A kNoSession argument gets false without scanning the table.
    if (sessionId == platform::kNoSession)
        return false;
    bool found = false;
    auto& sessions = platform::GetSessions();
    ForEachNamed (exeName,
                  [&] (platform::ProcessId pid)
                  {
                      // Processes of other sessions are skipped; the first match in the session
                      // ends the walk, so with several matches processId is the first in table
                      // order.
                      if (sessions.SessionOfProcess (pid) != sessionId)
                          return true;
                      processId = pid;
                      found = true;
                      return false;
                  });
    return found;
}

bool IsProgramRunningInSession (const juce::String& exeName, std::uint32_t sessionId)
{
    std::uint32_t pid = 0;
    return FindProcessIdInSession (exeName, sessionId, pid);
}

// Appends without clearing, so earlier entries stay; found reflects only this call's matches.
bool ListProcessIdsByName (const juce::String& exeName, std::vector<std::uint32_t>& processIds)
{
    bool found = false;
    ForEachNamed (exeName,
                  [&] (platform::ProcessId pid)
                  {
                      processIds.push_back (pid);
                      found = true;
                      return true;
                  });
    return found;
}

namespace
{
// How many of the named processes run at the console, and how many there are.
std::pair<std::size_t, std::size_t> CountAtConsole (const juce::String& exeName)
{
    std::vector<std::uint32_t> ids;
    ListProcessIdsByName (exeName, ids);
    auto& sessions = platform::GetSessions();
    const auto console = sessions.ActiveConsoleSession();
    std::size_t atConsole = 0;
    // With no console session nothing counts as at the console, so IsSingle gives false, and
    // AreAll gives true only when no process is found.
    if (console != platform::kNoSession)
        for (auto pid : ids)
            if (sessions.SessionOfProcess (pid) == console)
                ++atConsole;
    return {atConsole, ids.size()};
}
} // namespace

// Processes in other sessions do not matter: one at the console and two elsewhere still gives
// true.
bool IsSingleProcessInConsoleSession (const juce::String& exeName)
{
    return CountAtConsole (exeName).first == 1;
}

bool AreAllProcessesInConsoleSession (const juce::String& exeName)
{
    const auto [atConsole, all] = CountAtConsole (exeName);
    // No process found gives 0 == 0, so true.
    return atConsole == all;
}
} // namespace zov::sarvik
