#include "MainComponent.h"

#include "Common/Mouse/MouseLightingCommon.h"
#include "Common/Mouse/SarvikMouseManager.h"
#include "Common/System/Processes.h"

namespace zov::tray
{
MainComponent::MainComponent (ProgramCheck check, MouseWork& worker)
    : settingsProgramRunning (check ? std::move (check) : ProgramCheck (&MainComponent::IsSettingsProgramRunning))
    , work (worker)
{
    link->owner = this;
    setSize (600, 400);
    // The first use creates the manager: the mice present now are listed before it returns,
    // before these listeners exist, so they get no restore.
    auto* manager = SarvikMouseManager::GetInstance();
    arrivalKey = manager->AddArrivalListener ([this] (const SarvikMouseInfo& device) { onMouseArrival (device); });
    notificationKey =
        manager->AddNotificationListener ([this] (const SarvikMouseInfo& device) { onMouseNotification (device); });
}

MainComponent::~MainComponent()
{
    // Removal waits for a call in flight on a reader thread; what such a call posted finds the
    // link cleared.
    if (auto* manager = SarvikMouseManager::GetInstanceWithoutCreating())
    {
        manager->RemoveNotificationListener (notificationKey);
        manager->RemoveArrivalListener (arrivalKey);
    }
    link->owner = nullptr;
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.drawText ("Hello World!", getLocalBounds(), juce::Justification::centred, true);
}

void MainComponent::resized() {}

void MainComponent::onMessageThread (std::function<void (MainComponent&)> fn) const
{
    // Only the shared link is copied here (any thread); its owner is read on the message thread,
    // where it is also cleared.
    juce::MessageManager::callAsync (
        [link = link, fn = std::move (fn)]
        {
            if (link->owner != nullptr)
                fn (*link->owner);
        });
}

void MainComponent::onMouseArrival (const SarvikMouseInfo& device)
{
    if (device.devicePath.isEmpty())
        return;
    onMessageThread ([device] (MainComponent& self) { self.restoreSavedLighting (device, false); });
}

void MainComponent::onMouseNotification (const SarvikMouseInfo& device)
{
    if (device.devicePath.isEmpty() || device.lightingNotice == 0)
        return;
    // The settings program applies lighting changes itself: asked on the worker, just before the
    // mouse is read.
    onMessageThread ([device] (MainComponent& self) { self.restoreSavedLighting (device, true); });
}

void MainComponent::restoreSavedLighting (const SarvikMouseInfo& device, bool unlessSettingsProgramRuns)
{
    using Read = std::optional<sarvik::DeviceLighting>;
    auto running = unlessSettingsProgramRuns ? settingsProgramRunning : ProgramCheck();
    work.Run<Read> (
        [device, running]() -> Read
        {
            if (running && running())
                return std::nullopt;
            return sarvik::ReadDeviceLighting (device);
        },
        [this, device] (Read raw)
        {
            if (!raw.has_value())
                return;
            // mouse.json is read here, on the message thread; the write goes back to the worker.
            const auto lighting = sarvik::ToLightingEffect (device, *raw);
            if (lighting.turnOn == 0)
                return;
            work.Run ([device, lighting] { sarvik::WriteFWLighting (device, lighting); }, {});
        });
}

bool MainComponent::IsSettingsProgramRunning()
{
    std::vector<std::uint32_t> ids;
    return sarvik::ListProcessIdsByName ("WvGamingUI.exe", ids);
}
} // namespace zov::tray
