#include "FirmwareUpgrader.h"

#include "FWUpgradeProgressWindow.h"
#include <App/PackageStager.h>
#include <Common/Logging/Logging.h>

#include <thread>

namespace zov
{
namespace
{
// The flow that runs now; message thread only.
FirmwareUpgrader* runningFlow = nullptr;
constexpr int kTickMs = 50;

juce::int64 Now()
{
    return (juce::int64) juce::Time::getMillisecondCounter();
}

bool QuitPosted()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->hasStopMessageBeenSent();
}

juce::String BoxTitle()
{
    return TRANS ("Set values of Gaming Mouse");
}
} // namespace

FirmwareUpgrader::FirmwareUpgrader (FirmwareDevice deviceToUse, Prompter& prompterToUse, juce::Component* windowOwner)
    : device (std::move (deviceToUse))
    , prompter (prompterToUse)
    , owner (windowOwner)
{
}

FirmwareUpgrader::~FirmwareUpgrader()
{
    if (runningFlow == this)
        runningFlow = nullptr;
    stopTimer();
    if (job != nullptr)
    {
        job->signalThreadShouldExit(); // download and unpacking stop; the updater is waited for
        job->StopAndJoin();
        job.reset();
        SharedFirmwareProgress().active = false;
    }
    StopChecker();
    SharedFirmwareProgress().RemoveListener (this);
    cancelPendingUpdate();
    CloseWindow();
    flashClaim.reset(); // the worker and the check have ended: the mouse is free
}

void FirmwareUpgrader::UpgradeFirmware (FirmwareOffer offerToUse)
{
    if (IsBusy() || !offerToUse.newer)
        return;
    AskForUsbCable (std::move (offerToUse));
}

void FirmwareUpgrader::AskForUsbCable (FirmwareOffer offerToUse)
{
    const auto path = device.currentMouse().devicePath;
    if (path.isEmpty())
        return AnswerCableCheck (std::move (offerToUse), false);
    // A factory reset that owns the mouse keeps the update from starting; the button stays.
    cableClaim = MouseGate::GetInstance().Take (MouseTask::CableCheck);
    if (cableClaim == nullptr)
        return;
    readingCable = true;
    if (setButtonActive)
        setButtonActive (false);
    // Whether the flash can start here at all (the device library has an updater), then the
    // connection: both ask the device library, so both run on the worker.
    struct Checked
    {
        bool updater = false, onCable = false;
    };
    const bool queued = cableCheck.RunForUser<Checked> (
        [checkDevice = device, path]
        {
            Checked checked;
            checked.updater = checkDevice.HasUpdater();
            if (checked.updater)
            {
                const auto info = checkDevice.readInfo (path);
                checked.onCable = info && info->type == 0;
            }
            return checked;
        },
        [this, offerToUse] (Checked checked)
        {
            readingCable = false;
            cableClaim.reset();
            if (setButtonActive)
                setButtonActive (true);
            if (!checked.updater)
            {
                // The package would be fetched for nothing: the flash cannot start here.
                QZ_LOG_WARNING ("No firmware updater on this system: the update is not offered.");
                prompter.Message (BoxTitle(), TRANS ("Firmware updates are not available on this system."));
                return;
            }
            AnswerCableCheck (offerToUse, checked.onCable);
        });
    if (queued)
        return;
    readingCable = false;
    cableClaim.reset();
    if (setButtonActive)
        setButtonActive (true);
}

void FirmwareUpgrader::AnswerCableCheck (FirmwareOffer offerToUse, bool onCable)
{
    if (onCable)
        return AskToUpgrade (std::move (offerToUse));
    // Asked again after each OK: the user may have plugged the cable in.
    prompter.Ask (BoxTitle(), TRANS ("To continue, please connect the mouse to USB port."),
                  [weak = juce::WeakReference<FirmwareUpgrader> (this), offerToUse] (bool ok)
                  {
                      if (ok && weak != nullptr && !QuitPosted())
                          weak->AskForUsbCable (offerToUse);
                  });
}

void FirmwareUpgrader::AskToUpgrade (FirmwareOffer offerToUse)
{
    prompter.Ask (BoxTitle(), TRANS ("Do you want to upgrade mouse firmware to {v}?").replace ("{v}", offerToUse.version),
                  [weak = juce::WeakReference<FirmwareUpgrader> (this), offerToUse] (bool ok)
                  {
                      if (ok && weak != nullptr && !QuitPosted() && !weak->IsBusy())
                          weak->StartUpgrade (offerToUse);
                  });
}

void FirmwareUpgrader::StartUpgrade (FirmwareOffer offerToUse)
{
    // From here until the flow is idle the flash owns the mouse: page device work waits.
    flashClaim = MouseGate::GetInstance().Take (MouseTask::Flash);
    if (flashClaim == nullptr)
        return; // a factory reset runs; the button offers the update again afterwards
    offer = offerToUse;
    auto& shared = SharedFirmwareProgress();
    shared.Reset();
    shared.active = true;
    shared.SetListener (this);
    jobEnded = false;
    flashFailed = false;
    filled = 0.0;
    runningFlow = this;
    state = State::Flashing;
    if (setButtonActive)
        setButtonActive (false);
    ShowWindow();

    job = std::make_unique<WorkerThreadT<>>();
    job->job = [this, jobOffer = offer] (juce::Thread* self)
    {
        firmwareUpgradeJob (jobOffer, *self);
        jobEnded = true;
        triggerAsyncUpdate();
    };
    job->startThread();
    startTimer (kTickMs);
}

void FirmwareUpgrader::ShowWindow()
{
    if (window != nullptr)
        return;
    auto* top = owner != nullptr ? owner->getTopLevelComponent() : nullptr;
    auto progressWindow = std::make_unique<FWUpgradeProgressWindow> (top);
    progressWindow->SetProgress (filled > 0.0 ? filled : (double) SharedFirmwareProgress().progress.load());
    // A progress box: modal for clicks and keys, ended by nothing but the flow (no loop runs here,
    // the flow goes on through its messages).
    window = static_cast<FWUpgradeProgressWindow*> (Boxes::Open (std::move (progressWindow), owner, nullptr));
}

void FirmwareUpgrader::CloseWindow()
{
    if (window == nullptr)
        return;
    window->Finish();
    window = nullptr;
}

void FirmwareUpgrader::timerCallback()
{
    Advance();
}

void FirmwareUpgrader::handleAsyncUpdate()
{
    if (job != nullptr && jobEnded)
    {
        job->StopAndJoin();
        job.reset();
        OnJobEnded();
    }
    if (checker != nullptr && checkDone)
    {
        checker->StopAndJoin();
        checker.reset();
        checkCancel.reset();
        OnChecked();
    }
    Advance();
}

void FirmwareUpgrader::Advance()
{
    auto& shared = SharedFirmwareProgress();
    if (state == State::Flashing)
    {
        if (window != nullptr)
            window->SetProgress (shared.progress.load());
        if (shared.jobFailed)
            return EndFlash (true, false); // nothing reached the mouse: no bar to fill
        if (shared.Ended())
        {
            state = State::Filling;
            filled = juce::jmax (0.98, (double) shared.progress.load());
            nextFillMs = (juce::uint32) (Now() + fillStepMs);
            if (window != nullptr)
                window->SetProgress (filled);
            return;
        }
        if (shared.updaterRunning && Now() - shared.lastReportMs.load() > silenceMs)
        {
            QZ_LOG_ERROR ("The firmware updater reported nothing for {} ms.", silenceMs);
            return EndFlash (true, job != nullptr);
        }
        if (job == nullptr)
        {
            // The updater returned without reporting the end of the flash.
            QZ_LOG_ERROR ("The firmware updater ended without reporting the end of the flash.");
            return EndFlash (true, false);
        }
    }
    else if (state == State::Filling)
    {
        while (filled < 1.0 && (juce::int64) nextFillMs <= Now())
        {
            filled += 0.002;
            nextFillMs += (juce::uint32) fillStepMs;
        }
        if (window != nullptr)
            window->SetProgress (filled);
        if (filled >= 0.9999)
            EndFlash (!shared.finishedStage || shared.failedStage, false);
    }
}

void FirmwareUpgrader::EndFlash (bool failed, bool updaterMayRun)
{
    flashFailed = failed;
    filled = 1.0;
    if (window != nullptr)
        window->SetProgress (1.0);
    if (updaterMayRun)
    {
        // The failure is told now; the image stays until the updater has returned.
        state = State::Lingering;
        QZ_LOG_ERROR ("Upgrading firmware failed!");
        if (pendingQuit)
            return;
        CloseWindow();
        ShowResult (false);
        return;
    }
    state = State::Checking;
    QZ_LOG_INFO ("Reading the mouse's firmware version again.");
    if (window != nullptr && !pendingQuit)
        window->SetStatus (TRANS ("Checking the mouse's firmware..."));
    if (job == nullptr)
        StartCheck(); // otherwise once the worker has ended
}

void FirmwareUpgrader::StartCheck()
{
    if (pendingQuit || checker != nullptr)
        return;
    checkDone = false;
    checkedOk = false;
    checkedOffer = {};
    checkCancel = std::make_unique<platform::HttpCancel>();
    checker = std::make_unique<WorkerThreadT<>>();
    checker->job = [this, target = offer.number, failed = flashFailed, cancel = checkCancel.get()] (juce::Thread* self)
    {
        // The version is read on the worker in the flash's turn: no page job comes between.
        const auto mouse = DeviceOnWorker ([self] { return self->threadShouldExit(); });
        bool ok = false;
        if (!failed)
        {
            // The mouse restarts after a flash: it is given time to come back.
            const auto deadline = Now() + verifyTimeoutMs;
            for (;;)
            {
                const auto text = GetFirmwareVersionText (mouse);
                const auto number = LeadingFirmwareNumber (text);
                if (text.isNotEmpty() && number && *number >= target)
                {
                    ok = true;
                    break;
                }
                if (self->threadShouldExit() || Now() >= deadline)
                    break;
                self->wait (verifyPollMs);
            }
        }
        checkedOk = ok;
        if (!ok && !self->threadShouldExit())
            checkedOffer = IsNewFirmwareAvailable (mouse, manifestAddress, cancel);
        checkDone = true;
        triggerAsyncUpdate();
    };
    checker->startThread();
}

void FirmwareUpgrader::StopChecker()
{
    if (checker == nullptr)
        return;
    checker->signalThreadShouldExit();
    if (checkCancel != nullptr)
        checkCancel->Cancel();
    checker->notify();
    checker->StopAndJoin();
    checker.reset();
    checkCancel.reset();
}

void FirmwareUpgrader::OnJobEnded()
{
    auto& shared = SharedFirmwareProgress();
    shared.active = false; // later reports belong to no flow
    shared.updaterRunning = false;
    if (pendingQuit)
    {
        QZ_LOG_INFO ("The firmware update has finished: the program ends now.");
        auto quit = std::move (pendingQuit);
        pendingQuit = nullptr;
        Finish();
        quit();
        return;
    }
    if (state == State::Lingering)
    {
        Finish();
        if (setButtonActive)
            setButtonActive (true);
    }
    else if (state == State::Checking)
        StartCheck();
}

void FirmwareUpgrader::OnChecked()
{
    const bool succeeded = !flashFailed && checkedOk;
    Finish();
    if (succeeded)
    {
        QZ_LOG_INFO ("Mouse firmware upgraded to {}", offer.version);
        if (setVersionLabel)
            setVersionLabel (offer.version);
    }
    else
    {
        QZ_LOG_ERROR ("Upgrading firmware failed!");
        // The check after the flash found what the server offers now: the button offers that.
        if (checkedOffer.newer && setOffer)
            setOffer (checkedOffer);
        if (setButtonActive)
            setButtonActive (true);
    }
    ShowResult (succeeded);
}

void FirmwareUpgrader::Finish()
{
    stopTimer();
    CloseWindow();
    state = State::Idle;
    if (job == nullptr && checker == nullptr)
        flashClaim.reset(); // the pages may use the mouse again
    if (runningFlow == this)
        runningFlow = nullptr;
    SharedFirmwareProgress().RemoveListener (this);
    if (onIdle && job == nullptr)
        onIdle();
}

void FirmwareUpgrader::ShowResult (bool succeeded)
{
    juce::MessageManager::callAsync (
        [weak = juce::WeakReference<FirmwareUpgrader> (this), succeeded, version = offer.version]
        {
            if (weak == nullptr || QuitPosted())
                return;
            if (succeeded)
            {
                weak->prompter.Message (
                    BoxTitle(), TRANS ("The mouse firmware has been upgraded to {v}.").replace ("{v}", version));
                return;
            }
            // The button is active again: another try is the user's choice, never asked unasked.
            weak->prompter.Message (BoxTitle(), TRANS ("Upgrade failure"));
        });
}

bool FirmwareUpgrader::DeferQuit (std::function<void()> quit)
{
    if (job == nullptr)
    {
        // At most the version is being read again: that is dropped.
        if (state != State::Idle)
        {
            StopChecker();
            Finish();
        }
        return false;
    }
    if (pendingQuit)
    {
        QZ_LOG_WARNING ("Quit requested again: the program still ends once the firmware update has finished.");
        return true;
    }
    pendingQuit = std::move (quit);
    job->signalThreadShouldExit(); // a download or unpacking stops; a running updater does not
    QZ_LOG_WARNING ("Quit requested during the firmware update: the program ends once the updater has returned.");
    ShowWindow();
    window->SetStatus (TRANS ("Finishing the firmware update. The program closes when it is done."));
    return true;
}

bool FirmwareUpgrader::DeferQuitWhileUpdating (std::function<void()> quit)
{
    return runningFlow != nullptr && runningFlow->DeferQuit (std::move (quit));
}

FirmwareDevice FirmwareUpgrader::DeviceOnWorker (std::function<bool()> giveUp) const
{
    auto routed = device;
    auto* claim = flashClaim.get();
    if (claim == nullptr)
        return routed; // the job run outside a flash (tests): calls where it runs
    routed.readInfo = [claim, read = device.readInfo, giveUp] (const juce::String& path)
    {
        using Info = std::optional<FirmwareDevice::Info>;
        return claim->Call<Info> ([read, path] { return read (path); }, giveUp).value_or (std::nullopt);
    };
    routed.updateFirmware =
        [claim, start = device.updateFirmware] (const juce::String& image, void (*progress) (int, int))
    { return claim->Call<bool> ([start, image, progress] { return start (image, progress); }).value_or (false); };
    return routed;
}

void FirmwareUpgrader::firmwareUpgradeJob (const FirmwareOffer& jobOffer, juce::Thread& worker)
{
    auto& shared = SharedFirmwareProgress();
    auto fail = [&shared] { shared.jobFailed = true; };
    if (worker.threadShouldExit())
        return fail();
    const auto folder = createTempDownloadFolder (tempRoot, kFirmwareFolderName);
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
    const auto address = jobOffer.packageUrl.toStdString();
    const auto result = platform::HttpGetToFile (address, zip.getFullPathName().toStdString(), limits, &cancel);
    downloading = false;
    watcher.join();
    if (!result.Ok())
    {
        QZ_LOG_ERROR ("Cannot download firmware zip: {} ({})", platform::FailedAddress (result, address),
                      platform::DescribeHttpResult (result));
        return fail();
    }
    if (!bin.createDirectory())
    {
        QZ_LOG_ERROR ("Cannot write firmware zip file to local: {}", zip);
        return fail();
    }
    const auto staged =
        StagePackage (zip, jobOffer.sha256, bin, "sfw", {}, [&worker] { return worker.threadShouldExit(); });
    if (!staged.Ok())
    {
        QZ_LOG_ERROR ("Cannot find firmware bin in the zip file: {} ({})", bin, staged.error);
        return fail();
    }
    if (worker.threadShouldExit())
        return fail(); // the program ends: the mouse is not touched
    shared.lastReportMs = Now();
    shared.updaterRunning = true;
    // The updater starts on the worker, after whatever page job runs now; no page job runs
    // until the flash has given the mouse back.
    const auto onWorker = DeviceOnWorker ({});
    if (!onWorker.updateFirmware (staged.program.getFullPathName(), firmwareProgressCallback))
    {
        shared.updaterRunning = false;
        QZ_LOG_ERROR ("Failed to upgrade firmware: the device library did not start the update");
        return fail();
    }
    // The image stays on disk until the library's update thread has returned from the updater,
    // whatever the flow shows meanwhile (a silent updater may still read it).
    while (device.updaterRunning && device.updaterRunning())
        juce::Thread::sleep (updaterPollMs);
    shared.updaterRunning = false;
}
} // namespace zov
