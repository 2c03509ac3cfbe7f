#pragma once

#include "FWUpgradeProgressWindow.h"
#include "FirmwareUpdate.h"
#include <App/SoftwareUpdate.h>
#include <App/WorkerThreadT.h>
#include <Controls/Prompter.h>

#include <Common/Mouse/MouseWork.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace zov
{

// The firmware update flow: USB notice and confirmation, then download, check and unpack of the
// package and the flash on a worker, shown in a progress window that the updater's reports drive
// through the message queue (no modal loop runs while the mouse is written). Success needs the
// updater's end of flash without failure and the mouse, read again, at the offered version or
// later; anything else is "Upgrade failure", after which the button offers the update again (the
// user chooses to try again; no question comes unasked). Where the system has no updater, nothing
// is offered. The image stays on disk until the library's update thread has
// returned from the updater, whatever the flow shows meanwhile.
class FirmwareUpgrader : private juce::Timer, private juce::AsyncUpdater
{
public:
    enum class State
    {
        Idle,
        Flashing,  // the worker downloads, unpacks, or the updater writes the mouse
        Filling,   // the updater reported the end: the bar fills up
        Checking,  // "Checking the mouse's firmware...": the version is read again
        Lingering, // failure shown; the updater has not returned yet
    };

    FirmwareUpgrader (FirmwareDevice device, Prompter& prompter, juce::Component* windowOwner = nullptr);
    // Stops a download or unpacking; a running updater is waited for (it still reads the image).
    ~FirmwareUpgrader() override;

    // Asks the questions (the program's boxes) and returns; the update for the offer starts once
    // they are answered with OK.
    void UpgradeFirmware (FirmwareOffer offer);

    // The work of the worker thread: download, check, unpack, flash, then wait until the
    // library's update thread has returned before the files go.
    void firmwareUpgradeJob (const FirmwareOffer& offer, juce::Thread& worker);

    State GetState() const { return state; }
    // A flow or its worker is still running, or the mouse's connection is being read.
    bool IsBusy() const { return state != State::Idle || job != nullptr || readingCable; }
    // The flash owns the mouse (MouseGate): from its start until the worker and the check after
    // it have ended; the pages take no device work meanwhile.
    bool OwnsMouse() const { return flashClaim != nullptr; }
    // The worker runs: the package is fetched or unpacked, or the updater has not returned.
    bool WorkerRunning() const { return job != nullptr; }
    const FWUpgradeProgressWindow* GetWindow() const { return window.getComponent(); }

    // A request to end the program. False when nothing holds it (the caller quits now). True
    // while the worker runs: it is stopped where it can be (download, unpacking), the window says
    // the update is finishing, and `quit` is called once the worker, and with it the library's
    // update thread, has ended. A second request changes nothing.
    bool DeferQuit (std::function<void()> quit);
    // The same for the flow of the settings page, when there is one.
    static bool DeferQuitWhileUpdating (std::function<void()> quit);

    std::function<void (bool)> setButtonActive;
    std::function<void (const juce::String&)> setVersionLabel;
    std::function<void (const FirmwareOffer&)> setOffer; // the offer found again after a failure
    std::function<void()> onIdle; // the flow has ended and its worker with it (tests)
    juce::String manifestAddress;
    juce::File tempRoot = GetTempFilesFolder();
    platform::HttpLimits limits = platform::HttpLimits::Firmware();
    int silenceMs = 120000; // the updater's longest silence before the flash counts as failed
    int fillStepMs = 500;   // the bar's last 2 % in steps of 0.2 %
    int verifyTimeoutMs = 15000;
    int verifyPollMs = 250;
    int updaterPollMs = 100;

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    // The USB question, again after each OK until the mouse is on the cable; then the upgrade's.
    // The connection is read on MouseWork, the button inactive meanwhile.
    void AskForUsbCable (FirmwareOffer offer);
    void AnswerCableCheck (FirmwareOffer offer, bool onCable);
    void AskToUpgrade (FirmwareOffer offer);
    void StartUpgrade (FirmwareOffer offer);
    void Advance();
    void EndFlash (bool failed, bool updaterMayRun);
    void StartCheck();
    void OnJobEnded();
    void OnChecked();
    void Finish();
    void ShowWindow();
    void CloseWindow();
    void StopChecker();
    // Boxes are shown from a message of their own, never from inside the flow's callbacks.
    void ShowResult (bool succeeded);

    // The device with its reads and the updater's start run as the flash's jobs on MouseWork.
    FirmwareDevice DeviceOnWorker (std::function<bool()> giveUp) const;

    FirmwareDevice device;
    Prompter& prompter;
    MouseWorkClient cableCheck;
    bool readingCable = false; // from the check's start until its result has been handed over
    std::unique_ptr<MouseGate::Claim> cableClaim; // while the connection is read
    std::unique_ptr<MouseGate::Claim> flashClaim; // from the flash's start until the flow is idle
    juce::Component::SafePointer<juce::Component> owner;
    State state = State::Idle;
    FirmwareOffer offer;
    juce::Component::SafePointer<FWUpgradeProgressWindow> window; // the boxes own it
    double filled = 0.0;
    juce::uint32 nextFillMs = 0;
    bool flashFailed = false;
    std::function<void()> pendingQuit;

    std::unique_ptr<WorkerThreadT<>> job;
    std::atomic<bool> jobEnded{false};

    std::unique_ptr<WorkerThreadT<>> checker;
    std::unique_ptr<platform::HttpCancel> checkCancel; // lives until the checker has been joined
    std::atomic<bool> checkDone{false};
    bool checkedOk = false;     // written by the checker, read after it has been joined
    FirmwareOffer checkedOffer; // likewise

    JUCE_DECLARE_WEAK_REFERENCEABLE (FirmwareUpgrader)
};
} // namespace zov
