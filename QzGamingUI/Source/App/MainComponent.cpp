#include "MainComponent.h"

#include <Home/HomePage.h>

#include <Common/Logging/Logging.h>
#include <Common/Mouse/MouseDataCache.h>
#include <Common/Mouse/MouseLightingCommon.h>
#include <Common/Mouse/MouseSubscription.h>
#include <Common/Mouse/MouseWork.h>
#include <Common/Mouse/SarvikMouseManager.h>
#include <Common/Mouse/SignalHub.h>
#include <Common/Settings/AppJson.h>
#include <Common/Settings/MouseJson.h>

namespace zov
{
MainComponent::MainComponent (bool launchMainSetting, ContentFactory makeContent)
    : homePage (MakeContent (launchMainSetting, makeContent))
{
    setSize (1920, 1080);
    addAndMakeVisible (*homePage);
    // The manager starts on the device worker; until then the pages show no mouse. A mouse
    // present at the start raised no arrival: it is handled as one.
    mice = std::make_unique<zov::MouseSubscription> (
        zov::MouseSubscription::Listeners{[this] (const SarvikMouseInfo& r) { OnMouseConnect (r); },
                                          [this] (const SarvikMouseInfo& r) { OnMouseDisconnect (r); },
                                          [this] (const SarvikMouseInfo& r) { OnMouseNotify (r); },
                                          [this] (zov::SarvikMouseManager& manager)
                                          {
                                              const auto present = manager.GetFirstMouseInfo();
                                              if (present.devicePath.isNotEmpty())
                                                  OnMouseConnect (present);
                                          }});
    OnMessageThread ([] (MainComponent& self) { self.TellUnreadableSettings(); });
}

namespace
{
// What the user is told of a settings file found unreadable or in the way; empty when nothing.
juce::String RescueText (const zov::sarvik::SettingsFileRescue& rescue)
{
    // In the order of the outcomes. One literal each, so the check of the translations finds them.
    // clang-format off
    const juce::String texts[] = {
        {},
        TRANS ("The settings file %1 could not be read. It was kept as %2 (your settings and macros may be found there), and the program starts from its default settings."),
        TRANS ("The settings file %1 could not be read, nor moved aside, so it is left as it is. The program uses its default settings and saves no changes over it."),
        TRANS ("The settings file %1 was a link or a special file, which holds no settings. The program starts from its default settings."),
        TRANS ("The settings file %1 is a folder. The program uses its default settings and cannot save changes until the folder is moved away."),
    };
    // clang-format on
    return texts[static_cast<int> (rescue.outcome)]
        .replace ("%1", rescue.file.getFullPathName())
        .replace ("%2", rescue.copy.getFullPathName());
}
} // namespace

void MainComponent::TellUnreadableSettings()
{
    // Each rescue takes the settings lock, which another program may hold for seconds (the
    // background program while it rebuilds the data folder): tried, and tried again a little
    // later while it is held. A rescue done is not done again (its file reads then).
    for (const auto& rescue : {zov::sarvik::RescueUnreadableMouseJson, zov::sarvik::RescueUnreadableAppJson})
    {
        const auto outcome = rescue();
        if (outcome.busy)
        {
            juce::Timer::callAfterDelay (kLockRetryMs,
                                         [safe = selfRef]
                                         {
                                             if (auto* alive = safe.getComponent())
                                                 alive->TellUnreadableSettings();
                                         });
            return;
        }
        if (const auto text = RescueText (outcome); text.isNotEmpty() && prompter.Message)
            prompter.Message (TRANS ("Settings"), text);
    }
}

MainComponent::~MainComponent()
{
    // Each removal waits for a call in flight; what such a call posted finds this gone.
    mice.reset();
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
        [safe = selfRef, work = std::move (work)]
        {
            if (auto* alive = safe.getComponent())
                work (*alive);
        });
}

std::unique_ptr<juce::Component> MainComponent::MakeContent (bool launchMainSetting, const ContentFactory& makeContent)
{
    // The cache is made before any page asks for it, without reading the mouse here: a mouse
    // that does not answer must not hold up the window.
    zov::MouseDataCache::GetInstance (false);
    return makeContent ? makeContent (launchMainSetting) : std::make_unique<zov::HomePage> (launchMainSetting);
}

void MainComponent::OnDeviceThread (std::function<void()> job, std::function<void (MainComponent&)> then)
{
    auto& work = zov::MouseWork::GetInstance();
    work.Post (
        [&work, job = std::move (job), then = std::move (then), safe = selfRef]
        {
            job();
            work.PostResult (
                [safe, then]
                {
                    if (auto* alive = safe.getComponent())
                        then (*alive);
                });
        });
}

void MainComponent::OnMouseConnect (const SarvikMouseInfo& record)
{
    // The cache names the mouse at once; its buttons are read on the device thread, and the
    // pages hear of the mouse once they are known.
    zov::MouseDataCache::GetInstance()->SetMouseInfo (record);
    auto read = std::make_shared<std::map<int, zov::CachedButtonMacro>>();
    OnDeviceThread ([record, read] { *read = zov::MouseDataCache::ReadAllButtonMacros (record); },
                    [record, read] (MainComponent& self)
                    {
                        // A mouse that left meanwhile keeps the cache as its removal left it.
                        if (!zov::MouseDataCache::GetInstance()->SetMacros (record, std::move (*read)))
                            return;
                        self.PublishAndReconcile (zov::MouseConnect, record);
                    });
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
    // The library's reader thread: the device work goes to the device thread, in order with the
    // pages' changes, and the pages hear of the notice once it is done.
    OnDeviceThread (
        [record]
        {
            zov::MouseDataCache::GetInstance()->ReloadMacrosOnReset (record);
            if (record.resetNotice != 0 && record.devicePath.isNotEmpty())
            {
                // The mouse is back on its own factory lighting, which differs from the defaults
                // that mouse.json gets: send those, so the mouse, the file and the pages agree.
                // The default store is only read.
                const auto* defaults = zov::sarvik::GetDefaultMouseJson();
                if (!zov::sarvik::WriteFWLighting (record, defaults->GetEffect (defaults->GetCurrentEffect())))
                    QZ_LOG_WARNING ("The default lighting did not reach the mouse after its reset");
            }
        },
        [record] (MainComponent& self)
        {
            if (record.devicePath.isNotEmpty())
                self.ApplyNotice (record);
        });
}

void MainComponent::ApplyNotice (const SarvikMouseInfo& record)
{
    auto& hub = zov::SignalHub::GetInstance();
    if (record.resetNotice != 0)
    {
        auto* store = zov::sarvik::GetMouseJson();
        store->ResetLightingToDefaults();
        if (!store->Save())
        {
            QZ_LOG_ERROR ("The mouse was reset, but its default lighting was not saved to mouse.json");
            if (prompter.Message)
                prompter.Message (
                    TRANS ("Mouse lighting"),
                    TRANS ("The mouse is back on its default lighting, but the settings file cannot be written."));
        }
        hub.EmitMouseInfo (zov::FactoryReset, record);
    }
    else if (record.lightingNotice != 0)
        ApplyLightingNotice (record);
    else if (record.buttonNotice != 0)
        hub.EmitMouseInfo (zov::DeviceDPIChanged, record);
    else
        hub.EmitMouseInfo (zov::MouseNotification, record);
}

void MainComponent::ApplyLightingNotice (const SarvikMouseInfo& record)
{
    // Read on the device thread, turned into the page's record here (it reads mouse.json), sent
    // back on the device thread, and only then kept in mouse.json and told to the pages.
    auto raw = std::make_shared<std::optional<zov::sarvik::DeviceLighting>>();
    OnDeviceThread (
        [record, raw] { *raw = zov::sarvik::ReadDeviceLighting (record); },
        [record, raw] (MainComponent& self)
        {
            if (!*raw)
                return;
            const auto lighting = zov::sarvik::ToLightingEffect (record, **raw);
            auto written = std::make_shared<bool> (false);
            self.OnDeviceThread (
                [record, lighting, written]
                {
                    if (lighting.turnOn != 0)
                        *written = zov::sarvik::WriteFWLighting (record, lighting);
                },
                [record, lighting, written] (MainComponent& component)
                {
                    auto* store = zov::sarvik::GetMouseJson();
                    store->SetTurnOn (lighting.turnOn != 0);
                    if (lighting.turnOn != 0)
                    {
                        store->SetCurrentEffect (lighting.effect);
                        if (*written)
                            store->SetEffect (lighting.effect, lighting);
                    }
                    // The pages follow the mouse whatever the file holds; a file
                    // that kept the old lighting is told.
                    if (!store->Save())
                    {
                        QZ_LOG_ERROR ("The mouse's lighting changed, but mouse.json was not saved");
                        if (component.prompter.Message)
                            component.prompter.Message (
                                TRANS ("Mouse lighting"),
                                TRANS ("The mouse's lighting changed, but the settings file cannot be written."));
                    }
                    zov::SignalHub::GetInstance().EmitMouseInfo (zov::LightingEffectChanged, record);
                });
        });
}

void MainComponent::ReadMacrosThenAnnounce (int channel, const SarvikMouseInfo& record)
{
    auto read = std::make_shared<std::map<int, zov::CachedButtonMacro>>();
    OnDeviceThread ([record, read] { *read = zov::MouseDataCache::ReadAllButtonMacros (record); },
                    [channel, record, read] (MainComponent&)
                    {
                        zov::MouseDataCache::GetInstance()->SetMacros (record, std::move (*read));
                        zov::SignalHub::GetInstance().EmitMouseInfo (channel, record);
                    });
}

void MainComponent::timerCallback()
{
    stopTimer();
    auto* cache = zov::MouseDataCache::GetInstance();
    const auto cached = cache->GetMouseInfo();
    const auto* manager = zov::SarvikMouseManager::GetInstanceWithoutCreating();
    const auto count = manager != nullptr ? manager->GetMouseCount() : 0;
    if (count > 0)
    {
        const auto reference = manager->GetMouseInfo (count - 1);
        if (!reference.devicePath.equalsIgnoreCase (cached.devicePath))
        {
            QZ_LOG_ERROR ("Mouse info not match");
            cache->SetMouseInfo (reference);
            ReadMacrosThenAnnounce (zov::MouseConnect, reference);
        }
    }
    else if (cached.devicePath.isNotEmpty())
    {
        QZ_LOG_ERROR ("Mouse info not match");
        cache->SetMouseInfo ({});
        cache->SetMacros ({}, {});
        zov::SignalHub::GetInstance().EmitMouseInfo (zov::MouseDisconnect, cached);
    }
}
} // namespace zov
