#pragma once

#include "BatteryCheck.h"

#include <Common/Mouse/MouseWork.h>

#include <juce_events/juce_events.h>

#include <functional>

namespace zov::tray
{
// Reads the first mouse's battery once a period as a job of the device worker and hands a notice
// to onNotice on the message thread. The period counts from the end of a read, so reads never
// overlap, and a mouse that does not answer delays the next read instead of the message thread.
class BatteryWatch : private juce::Timer
{
public:
    explicit BatteryWatch (int periodMs, BatteryCheck::Reader reader = {}, MouseWork& work = MouseWork::GetInstance());
    ~BatteryWatch() override;

    std::function<void (const juce::String& notice)> onNotice;

    // Reads now, or right after the read under way; the next period starts when it ends.
    void checkNow();
    bool isReading() const { return client.IsBusy(); }

private:
    void timerCallback() override;
    void readDone (const std::optional<uint8_t>& reading);

    int periodMs;
    bool checkAgain = false;
    BatteryCheck battery;
    MouseWorkClient client;

    JUCE_DECLARE_NON_COPYABLE (BatteryWatch)
};
} // namespace zov::tray
