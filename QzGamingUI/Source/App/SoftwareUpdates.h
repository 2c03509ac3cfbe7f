#pragma once

#include "SoftwareUpdate.h"

#include <deque>

namespace zov
{
// The software updates of "--do-ota", one at a time, on the message thread. A request made while
// one runs is held and runs once that one has ended: the user asked again (after a failed
// download, say) and gets the answer to each request, and never two download windows. Once an
// installer runs the program ends for it, so held requests are dropped then (logged) and end as
// if theirs ran.
class SoftwareUpdates
{
public:
    using Ended = SoftwareUpdater::Ended;

    SoftwareUpdates() = default;
    ~SoftwareUpdates(); // Abort()

    // Runs an update for the installed version now, or after the one that runs; `ended` runs once,
    // on the message thread, when this request's update has ended (never inside this call).
    void Request (Ended ended);
    // An update runs or is held.
    bool Busy() const { return updater.IsRunning() || !held.empty(); }
    // Ends the running update at once and drops the held ones; no `ended` runs (program end).
    void Abort();

    // The updater, for its seams (tests).
    SoftwareUpdater& Updater() { return updater; }

private:
    void StartNext();

    SoftwareUpdater updater;
    std::deque<Ended> held;
    bool installerRuns = false;
};

// Removes the calling user's temporary update and firmware folders left by earlier runs (at every
// start): a run that ended mid-flash leaves its image behind.
void deleteTempDownloadFolders();
} // namespace zov
