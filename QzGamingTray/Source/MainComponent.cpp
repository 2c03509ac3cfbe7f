#include "MainComponent.h"

#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseSubscription.h>
#include <Common/System/Processes.h>

namespace zov::tray
{
MainComponent::MainComponent (ProgramCheck check, MouseWork& worker)
    : settingsProgramRunning (check ? std::move (check) : ProgramCheck (&MainComponent::IsSettingsProgramRunning))
    , work (worker)
{
    link->owner = this;
    setSize (600, 400);
    // The manager starts on the worker: the mice present then are listed before these listeners
    // are added, so they get no restore.
    mice = std::make_unique<MouseSubscription> (
        MouseSubscription::Listeners{[this] (const SarvikMouseInfo& device) { onMouseArrival (device); },
                                     {},
                                     [this] (const SarvikMouseInfo& device) { onMouseNotification (device); },
                                     {}},
        worker);
}

MainComponent::~MainComponent()
{
    // Removal waits for a call in flight on a reader thread; what such a call posted finds the
    // link cleared.
    mice.reset();
    link->owner = nullptr;
}

void MainComponent::resized() {}

void MainComponent::Merge (WantedByPath& into, const Wanted& wanted)
{
    const auto [at, added] = into.try_emplace (wanted.first.devicePath, wanted);
    if (!added)
        // The latest record; an arrival's restore is not given up for a notice's.
        at->second = {wanted.first, at->second.second && wanted.second};
}

void MainComponent::ask (const Wanted& wanted) const
{
    bool post = false;
    {
        std::lock_guard<std::mutex> guard (link->lock);
        Merge (link->asked, wanted);
        post = !std::exchange (link->posted, true);
    }
    if (!post)
        return;
    juce::MessageManager::callAsync (
        [link = link]
        {
            WantedByPath asked;
            {
                std::lock_guard<std::mutex> guard (link->lock);
                asked.swap (link->asked);
                link->posted = false;
            }
            for (const auto& entry : asked)
                if (link->owner != nullptr)
                    link->owner->restoreSavedLighting (entry.second);
        });
}

void MainComponent::onMouseArrival (const SarvikMouseInfo& device)
{
    if (device.devicePath.isEmpty())
        return;
    ask ({device, false});
    juce::MessageManager::callAsync (
        [link = link]
        {
            if (link->owner != nullptr && link->owner->onMouseKnown)
                link->owner->onMouseKnown();
        });
}

void MainComponent::onMouseNotification (const SarvikMouseInfo& device)
{
    if (device.devicePath.isEmpty() || device.lightingNotice == 0)
        return;
    // The settings program applies lighting changes itself: asked on the worker, just before the
    // mouse is read.
    ask ({device, true});
}

void MainComponent::restoreSavedLighting (const Wanted& wanted)
{
    if (restoring)
        Merge (waiting, wanted);
    else
        startRestore (wanted);
}

void MainComponent::startRestore (const Wanted& wanted)
{
    using Read = std::optional<sarvik::DeviceLighting>;
    const auto& device = wanted.first;
    auto running = wanted.second ? settingsProgramRunning : ProgramCheck();
    restoring = work.Run<Read> (
        [device, running]() -> Read
        {
            if (running && running())
                return std::nullopt;
            return sarvik::ReadDeviceLighting (device);
        },
        [this, device] (Read raw)
        {
            if (raw.has_value())
            {
                // mouse.json is read here, on the message thread; the write goes back to the worker.
                const auto lighting = sarvik::ToLightingEffect (device, *raw);
                if (lighting.turnOn != 0 &&
                    work.Run ([device, lighting] { sarvik::WriteFWLighting (device, lighting); },
                              [this] { restoreEnded(); }))
                    return;
            }
            restoreEnded();
        });
}

void MainComponent::restoreEnded()
{
    restoring = false;
    if (waiting.empty())
        return;
    const auto next = waiting.begin()->second;
    waiting.erase (waiting.begin());
    startRestore (next);
}

bool MainComponent::IsSettingsProgramRunning()
{
    std::vector<std::uint32_t> ids;
    return sarvik::ListProcessIdsByName ("WvGamingUI.exe", ids);
}
} // namespace zov::tray
