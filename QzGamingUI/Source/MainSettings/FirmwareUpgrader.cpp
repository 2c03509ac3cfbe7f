#include "FirmwareUpgrader.h"

#include "App/PackageStager.h"
#include "App/WorkerThreadT.h"
#include "Common/logging/Logging.h"
#include "MainSettings/FWUpgradeProgressWindow.h"

namespace zov
{
FirmwareUpgrader::FirmwareUpgrader (FirmwareDevice deviceToUse, Prompter& prompterToUse)
    : device (std::move (deviceToUse))
    , prompter (prompterToUse)
{
}

bool FirmwareUpgrader::ShowConnectUsbDialog()
{
    return prompter.Confirm (TRANS ("Set values of Gaming Mouse"),
                             TRANS ("To continue, please connect the mouse to USB port."));
}

bool FirmwareUpgrader::ConfirmFirmwareUpgrade (const juce::String& version)
{
    return prompter.Confirm (TRANS ("Set values of Gaming Mouse"),
                             TRANS ("Do you want to upgrade mouse firmware to {v}?").replace ("{v}", version));
}

void FirmwareUpgrader::UpgradeFirmware (FirmwareOffer offer)
{
    while (offer.newer)
    {
        const auto mouse = device.currentMouse();
        const auto info = mouse.devicePath.isEmpty() ? std::nullopt : device.readInfo (mouse.devicePath);
        if (!info || info->type != 0)
        {
            if (!ShowConnectUsbDialog())
                return;
            continue; // the user may have plugged the cable in
        }
        if (!ConfirmFirmwareUpgrade (offer.version))
            return;

        auto& shared = SharedFirmwareProgress();
        shared.Reset();
        shared.active = true;
        jobReachedUpdater = false;
        bool succeeded = false;
        {
            WorkerThreadT<> worker;
            worker.job = [this, &offer] (juce::Thread* self) { firmwareUpgradeJob (offer, *self); };
            FWUpgradeProgressWindow window (shared, silenceMs, fillStepMs);
            worker.startThread();
            window.runThread();
            if (setButtonActive)
                setButtonActive (false);
            worker.StopAndJoin();
            shared.active = false;
            succeeded =
                jobReachedUpdater && shared.finishedStage && !shared.failedStage && VerifyVersion (offer.number);
        }
        if (succeeded)
        {
            QZ_LOG_INFO ("Mouse firmware upgraded to {}", offer.version);
            if (setVersionLabel)
                setVersionLabel (offer.version);
            return;
        }
        QZ_LOG_ERROR ("Upgrading firmware failed!");
        if (setButtonActive)
            setButtonActive (true);
        prompter.Message (TRANS ("Set values of Gaming Mouse"), TRANS ("Upgrade failure"));
        offer = IsNewFirmwareAvailable (device, manifestAddress);
    }
}

bool FirmwareUpgrader::VerifyVersion (juce::uint32 target)
{
    // The mouse restarts after a flash: give it time to come back before reading it.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) verifyTimeoutMs;
    for (;;)
    {
        const auto text = GetFirmwareVersionText (device);
        const auto number = LeadingFirmwareNumber (text);
        if (!text.isEmpty() && number && *number >= target)
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (verifyPollMs);
    }
}

void FirmwareUpgrader::firmwareUpgradeJob (const FirmwareOffer& offer, juce::Thread& worker)
{
    auto& shared = SharedFirmwareProgress();
    auto fail = [&shared] { shared.jobFailed = true; };
    if (worker.threadShouldExit())
        return fail();
    const auto folder = createTempDownloadFolder (tempRoot, "sarvikmouse");
    if (folder == juce::File())
    {
        QZ_LOG_ERROR ("Cannot create a private firmware folder in {}", tempRoot);
        return fail();
    }
    const auto zip = folder.getChildFile ("SARVIK_Mouse.zip");
    const auto bin = folder.getChildFile ("bin");
    struct Cleanup
    {
        const juce::File& folder;
        ~Cleanup() { folder.deleteRecursively (false); }
    } cleanup{folder};

    platform::HttpCancel cancel;
    std::atomic<bool> downloading{true};
    std::thread watcher (
        [&]
        {
            while (downloading && !worker.threadShouldExit())
                juce::Thread::sleep (20);
            if (downloading)
                cancel.Cancel();
        });
    const auto result =
        platform::HttpGetToFile (offer.packageUrl.toStdString(), zip.getFullPathName().toStdString(), limits, &cancel);
    downloading = false;
    watcher.join();
    if (!result.Ok())
    {
        QZ_LOG_ERROR ("Cannot download firmware zip: {} ({})", offer.packageUrl, platform::DescribeHttpResult (result));
        return fail();
    }
    if (!bin.createDirectory())
    {
        QZ_LOG_ERROR ("Cannot write firmware zip file to local: {}", zip);
        return fail();
    }
    const auto staged = StagePackage (zip, offer.sha256, bin, "sfw");
    if (!staged.Ok())
    {
        QZ_LOG_ERROR ("Cannot find firmware bin in the zip file: {} ({})", bin, staged.error);
        return fail();
    }
    shared.lastReportMs = (juce::int64) juce::Time::getMillisecondCounter();
    shared.updaterRunning = true;
    if (!device.updateFirmware (staged.program.getFullPathName(), firmwareProgressCallback))
    {
        shared.updaterRunning = false;
        QZ_LOG_ERROR ("Failed to upgrade firmware, calling QzMouV1_UpdateFW() failed");
        return fail();
    }
    jobReachedUpdater = true;
    // The image stays on disk until the flow has seen the end of the flash and stops the worker.
    while (!worker.threadShouldExit())
        worker.wait (200);
    shared.updaterRunning = false;
}
} // namespace zov
