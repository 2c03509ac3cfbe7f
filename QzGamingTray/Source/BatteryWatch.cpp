#include "BatteryWatch.h"

#include <Common/Mouse/SarvikMouseManager.h>

namespace zov::tray
{
BatteryWatch::BatteryWatch (int period, BatteryCheck::Reader reader, MouseWork& work)
    : periodMs (period)
    , battery (std::move (reader))
    , client (work)
{
    startTimer (periodMs);
}

BatteryWatch::~BatteryWatch()
{
    stopTimer();
}

void BatteryWatch::timerCallback()
{
    checkNow();
}

void BatteryWatch::checkNow()
{
    // A check asked for during a read (a mouse that arrived meanwhile) follows it: the read under
    // way may be of a mouse that has gone.
    if (client.IsBusy())
    {
        checkAgain = true;
        return;
    }
    checkAgain = false;
    stopTimer();
    // No manager yet (it starts on the device worker): no mouse yet.
    const auto* manager = SarvikMouseManager::GetInstanceWithoutCreating();
    const auto mouse = manager != nullptr ? manager->GetFirstMouseInfo() : SarvikMouseInfo();
    if (!BatteryCheck::Applies (mouse))
    {
        startTimer (periodMs);
        return;
    }
    // The job holds a copy of the reader and the mouse's record, nothing of this object; its
    // result comes back only while this object lives. A worker that stops takes no job: no
    // period follows then.
    client.Run<std::optional<uint8_t>> ([read = battery.GetReader(), mouse] { return read (mouse); },
                                        [this] (std::optional<uint8_t> reading) { readDone (reading); });
}

void BatteryWatch::readDone (const std::optional<uint8_t>& reading)
{
    // Once the client is free again (this runs as its result is handed back).
    startTimer (checkAgain ? 1 : periodMs);
    if (const auto notice = battery.Judge (reading); notice.has_value() && onNotice)
        onNotice (*notice);
}
} // namespace zov::tray
