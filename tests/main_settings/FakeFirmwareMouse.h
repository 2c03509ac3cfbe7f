#pragma once

#include <MainSettings/FirmwareUpdate.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mstest
{
// A mouse and firmware updater in one: the updater plays a script on its own thread, as the
// device library does. Steps: "<stage>:<value>", "sleep:<ms>", "reread" (the image must still be
// there, else stage 11 with 77), "version:<n>" (the mouse comes back with that firmware), "gone"
// (the mouse disappears). The update call counts as returned once the script has ended.
class FakeFirmwareMouse
{
public:
    explicit FakeFirmwareMouse (std::vector<std::string> script = {});
    ~FakeFirmwareMouse();

    zov::FirmwareDevice Device();

    std::atomic<int> type{0};
    std::atomic<juce::uint32> version{105};
    std::atomic<bool> present{true};
    std::atomic<bool> updater{true}; // the system has a firmware updater
    std::atomic<int> updateCalls{0};
    std::atomic<bool> imageSeenAtReread{false};
    std::atomic<bool> playing{false}; // the update call has not returned yet
    std::vector<std::string> script;
    // Called by each info read on the thread that reads (set it before the flow reads).
    std::function<void()> onRead;

private:
    void Play (std::string imagePath, void (*progress) (int, int));
    std::thread player;
};
} // namespace mstest
