#pragma once

#include "App/SoftwareUpdate.h"
#include "Controls/Prompter.h"
#include "MainSettings/FirmwareUpdate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace zov
{
// The firmware update flow, on the message thread: USB notice, confirmation, download, check and
// unpack of the package, the flash with its progress window, then the proof: the updater reported
// the end of the flash without failure and the mouse, read again, runs at least the offered
// version. Anything else is "Upgrade failure", and the update is offered again while the mouse
// still has older firmware.
class FirmwareUpgrader
{
public:
    FirmwareUpgrader (FirmwareDevice device, Prompter& prompter);

    // Runs the flow for the offer the check found. `setButtonActive` and `setVersionLabel` reach
    // the page.
    void UpgradeFirmware (FirmwareOffer offer);

    bool ShowConnectUsbDialog();
    bool ConfirmFirmwareUpgrade (const juce::String& version);
    // The work of the worker thread: download, check, unpack, flash, wait for the end.
    void firmwareUpgradeJob (const FirmwareOffer& offer, juce::Thread& worker);

    std::function<void (bool)> setButtonActive;
    std::function<void (const juce::String&)> setVersionLabel;
    juce::String manifestAddress;
    juce::File tempRoot = GetTempFilesFolder();
    platform::HttpLimits limits = platform::HttpLimits::Firmware();
    int silenceMs = 120000;
    int fillStepMs = 500;
    int verifyTimeoutMs = 15000;
    int verifyPollMs = 250;

private:
    bool VerifyVersion (juce::uint32 target);

    FirmwareDevice device;
    Prompter& prompter;
    bool jobReachedUpdater = false; // written by the job, read after it has been joined
};
} // namespace zov
