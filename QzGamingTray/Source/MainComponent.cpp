#include "MainComponent.h"

#include "Common/Mouse/MouseLightingCommon.h"
#include "Common/Mouse/SarvikMouseManager.h"
#include "Common/System/Processes.h"

namespace zov::tray
{
MainComponent::MainComponent (ProgramCheck check)
    : settingsProgramRunning (check ? std::move (check) : ProgramCheck (&MainComponent::IsSettingsProgramRunning))
{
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
    // Removal waits for a call in flight on a reader thread, so none outlives this object.
    if (auto* manager = SarvikMouseManager::GetInstanceWithoutCreating())
    {
        manager->RemoveNotificationListener (notificationKey);
        manager->RemoveArrivalListener (arrivalKey);
    }
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setColour (juce::Colours::white);
    g.setFont (16.0f);
    g.drawText ("Hello World!", getLocalBounds(), juce::Justification::centred, true);
}

void MainComponent::resized() {}

void MainComponent::onMouseArrival (const SarvikMouseInfo& device)
{
    if (device.devicePath.isNotEmpty())
        restoreSavedLighting (device);
}

void MainComponent::onMouseNotification (const SarvikMouseInfo& device)
{
    if (device.devicePath.isEmpty() || device.lightingNotice == 0)
        return;
    // The settings program applies lighting changes itself.
    if (settingsProgramRunning())
        return;
    restoreSavedLighting (device);
}

void MainComponent::restoreSavedLighting (const SarvikMouseInfo& device)
{
    const auto lighting = sarvik::ReadFWLighting (device);
    if (lighting.has_value() && lighting->turnOn != 0)
        sarvik::WriteFWLighting (device, *lighting);
}

bool MainComponent::IsSettingsProgramRunning()
{
    std::vector<std::uint32_t> ids;
    return sarvik::ListProcessIdsByName ("WvGamingUI.exe", ids);
}
} // namespace zov::tray
