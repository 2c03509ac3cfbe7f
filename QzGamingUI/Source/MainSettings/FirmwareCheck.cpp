#include "FirmwareCheck.h"

#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseWork.h>

#include <juce_events/juce_events.h>

namespace zov
{
FirmwareCheck::FirmwareCheck (FirmwareDevice deviceToUse, std::function<juce::String()> address)
    : juce::Thread ("FirmwareCheck")
    , device (std::move (deviceToUse))
    , manifestAddress (std::move (address))
{
}

FirmwareCheck::~FirmwareCheck()
{
    Stop();
}

void FirmwareCheck::Start (ResultHandler onResult)
{
    if (isThreadRunning())
        return;
    waitForThreadToExit (-1); // an ended run is joined before the next starts
    {
        std::lock_guard<std::mutex> guard (lock);
        cancel = std::make_unique<platform::HttpCancel>();
        handler = std::move (onResult);
    }
    startThread();
}

void FirmwareCheck::Stop()
{
    signalThreadShouldExit();
    {
        std::lock_guard<std::mutex> guard (lock);
        if (cancel)
            cancel->Cancel();
    }
    waitForThreadToExit (-1);
}

void FirmwareCheck::run()
{
    platform::HttpCancel* token = nullptr;
    ResultHandler onResult;
    {
        std::lock_guard<std::mutex> guard (lock);
        token = cancel.get();
        onResult = handler;
    }
    // The version is read on the mouse's worker in order with the pages' jobs (after a firmware
    // update that owns the mouse); the manifest is fetched here.
    auto onWorker = device;
    onWorker.readInfo = [this, read = device.readInfo] (const juce::String& path)
    {
        using Info = std::optional<FirmwareDevice::Info>;
        return MouseWork::GetInstance()
            .Call<Info> (
                0, [read, path] { return read (path); }, [this] { return threadShouldExit(); })
            .value_or (std::nullopt);
    };
    const auto offer = IsNewFirmwareAvailable (onWorker, manifestAddress(), token);
    if (threadShouldExit())
        return;
    // Logged as the result is handed over, so that from this line on the page offers it.
    juce::MessageManager::callAsync (
        [onResult, offer]
        {
            if (offer.newer)
                QZ_LOG_INFO ("New firmware detected: {}", offer.version);
            onResult (offer);
        });
}
} // namespace zov
