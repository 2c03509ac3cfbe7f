#include "MainComponent.h"

#include "HomePage.h"

#include "Common/Logging/Logging.h"
#include "Common/Mouse/MouseDataCache.h"
#include "Common/Mouse/MouseLightingCommon.h"
#include "Common/Mouse/SarvikMouseManager.h"
#include "Common/Mouse/SignalHub.h"
#include "Common/Settings/MouseJson.h"

using zov::SarvikMouseInfo;

MainComponent::MainComponent (bool launchMainSetting, zov::SarvikMouseManager* mouseManager, ContentFactory makeContent)
    : manager (mouseManager != nullptr ? mouseManager : zov::SarvikMouseManager::GetInstance())
    , homePage (makeContent ? makeContent (launchMainSetting) : std::make_unique<HomePage> (launchMainSetting))
{
    setSize (1920, 1080);
    addAndMakeVisible (*homePage);
    arrivalKey = manager->AddArrivalListener ([this] (const SarvikMouseInfo& r) { OnMouseConnect (r); });
    removalKey = manager->AddRemovalListener ([this] (const SarvikMouseInfo& r) { OnMouseDisconnect (r); });
    notificationKey = manager->AddNotificationListener ([this] (const SarvikMouseInfo& r) { OnMouseNotify (r); });
}

MainComponent::~MainComponent()
{
    // Each removal waits for a call in flight; what such a call posted finds this gone.
    manager->RemoveNotificationListener (notificationKey);
    manager->RemoveRemovalListener (removalKey);
    manager->RemoveArrivalListener (arrivalKey);
    stopTimer();
    homePage.reset();
}

void MainComponent::resized()
{
    homePage->setBounds (0, -40, 1920, 1080);
}

void MainComponent::OnMessageThread (std::function<void (MainComponent&)> work)
{
    juce::MessageManager::callAsync (
        [safe = juce::Component::SafePointer<MainComponent> (this), work = std::move (work)]
        {
            if (auto* self = safe.getComponent())
                work (*self);
        });
}

void MainComponent::OnMouseConnect (const SarvikMouseInfo& record)
{
    zov::MouseDataCache::GetInstance()->SetMouseInfoAndReload (record);
    PublishAndReconcile (zov::MouseConnect, record);
}

void MainComponent::OnMouseDisconnect (const SarvikMouseInfo& record)
{
    zov::MouseDataCache::GetInstance()->OnMouseRemoved (record);
    PublishAndReconcile (zov::MouseDisconnect, record);
}

void MainComponent::PublishAndReconcile (int channel, const SarvikMouseInfo& record)
{
    OnMessageThread (
        [channel, record] (MainComponent& self)
        {
            if (record.devicePath.isNotEmpty())
                zov::SignalHub::GetInstance().EmitMouseInfo (channel, record);
            self.startTimer (kReconcileMs);
        });
}

void MainComponent::OnMouseNotify (const SarvikMouseInfo& record)
{
    zov::MouseDataCache::GetInstance()->ReloadMacrosOnReset (record);
    if (record.resetNotice != 0 && record.devicePath.isNotEmpty())
    {
        // The mouse is back on its own factory lighting, which differs from the defaults that
        // mouse.json gets below: send those, so the mouse, the file and the pages agree. This is
        // the library's thread, not the message thread; the default store is only read.
        const auto* defaults = zov::sarvik::GetDefaultMouseJson();
        if (!zov::sarvik::WriteFWLighting (record, defaults->GetEffect (defaults->GetCurrentEffect())))
            QZ_LOG_WARNING ("The default lighting did not reach the mouse after its reset");
    }
    if (record.devicePath.isEmpty())
        return;
    OnMessageThread ([record] (MainComponent& self) { self.ApplyNotice (record); });
}

void MainComponent::ApplyNotice (const SarvikMouseInfo& record)
{
    auto& hub = zov::SignalHub::GetInstance();
    if (record.resetNotice != 0)
    {
        auto* store = zov::sarvik::GetMouseJson();
        store->ResetLightingToDefaults();
        if (!store->Save())
            QZ_LOG_ERROR ("The mouse was reset, but its default lighting was not saved to mouse.json");
        hub.EmitMouseInfo (zov::FactoryReset, record);
    }
    else if (record.lightingNotice != 0)
    {
        const auto lighting = zov::sarvik::ReadFWLighting (record);
        if (!lighting)
            return;
        auto* store = zov::sarvik::GetMouseJson();
        store->SetTurnOn (lighting->turnOn != 0);
        if (lighting->turnOn != 0)
        {
            store->SetCurrentEffect (lighting->effect);
            if (zov::sarvik::WriteFWLighting (record, *lighting))
                store->SetEffect (lighting->effect, *lighting);
        }
        store->Save();
        hub.EmitMouseInfo (zov::LightingEffectChanged, record);
    }
    else if (record.buttonNotice != 0)
        hub.EmitMouseInfo (zov::DeviceDPIChanged, record);
    else
        hub.EmitMouseInfo (zov::MouseNotification, record);
}

void MainComponent::timerCallback()
{
    stopTimer();
    auto* cache = zov::MouseDataCache::GetInstance();
    const auto cached = cache->GetMouseInfo();
    const auto count = manager->GetMouseCount();
    if (count > 0)
    {
        const auto reference = manager->GetMouseInfo (count - 1);
        if (!reference.devicePath.equalsIgnoreCase (cached.devicePath))
        {
            QZ_LOG_ERROR ("Mouse info not match");
            cache->SetMouseInfo (reference);
            cache->ReloadMacros();
            zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseConnect, reference);
        }
    }
    else if (cached.devicePath.isNotEmpty())
    {
        QZ_LOG_ERROR ("Mouse info not match");
        cache->SetMouseInfo ({});
        cache->ReloadMacros();
        zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, cached);
    }
}
