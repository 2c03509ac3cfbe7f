#pragma once

#include "FirmwareUpdate.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>

namespace zov
{
// The background firmware check of the settings page: one joinable thread owned by the page. It
// reads the mouse's version on the mouse's worker (after a firmware update that owns the mouse)
// and fetches the manifest itself.
// The result reaches the page on the message thread (posted, dropped when the page is gone);
// destroying the check cancels its manifest fetch and joins the thread.
class FirmwareCheck : private juce::Thread
{
public:
    using ResultHandler = std::function<void (const FirmwareOffer&)>;

    FirmwareCheck (FirmwareDevice device, std::function<juce::String()> manifestAddress);
    ~FirmwareCheck() override;

    // Starts a check unless one runs; `onResult` is called on the message thread.
    void Start (ResultHandler onResult);
    bool IsRunning() const { return isThreadRunning(); }
    // Cancels the fetch and waits for the thread.
    void Stop();

private:
    void run() override;

    FirmwareDevice device;
    std::function<juce::String()> manifestAddress;
    std::mutex lock;
    std::unique_ptr<platform::HttpCancel> cancel;
    ResultHandler handler;
};
} // namespace zov
