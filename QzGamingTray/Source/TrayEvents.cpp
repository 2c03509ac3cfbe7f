/*
 * Creates the named events the tray shares with other programs and drives them: a detached thread
 * waits on the auto-reset close event, and the manual-reset exit event is set, then reset by a
 * timer. Creation failures are logged and return null, which the pulse and watch functions accept.
 */
#include "TrayEvents.h"

#include "Rules/TrayNames.h"
#include <Common/Logging/Logging.h>
#include <Common/System/CloseEventName.h>

#include <juce_events/juce_events.h>

#include <thread>

namespace zov::tray
{
std::shared_ptr<platform::NamedEvent> createCloseEvent()
{
    platform::NamedEvent::CreateInfo info;
    // Auto reset: one Set wakes a single wait and then clears itself.
    std::shared_ptr<platform::NamedEvent> event =
        platform::NamedEvent::Create (sarvik::makeOwnCloseEventName(), platform::EventReset::Auto, &info);
    if (event == nullptr)
        QZ_LOG_ERROR ("CreateEventW(2) failed, error = {}", info.error);
    return event;
}

std::unique_ptr<platform::NamedEvent> CreateTrayExitEvent()
{
    platform::NamedEvent::CreateInfo info;
    // Manual reset: it stays set until Reset, so every waiting reader sees it for the whole pulse.
    auto event = platform::NamedEvent::Create (kTrayExitEventName, platform::EventReset::Manual, &info);
    if (event == nullptr)
        QZ_LOG_ERROR ("CreateEventW(1) failed, error = {}", info.error);
    return event;
}

void PulseTrayExitEvent (const std::shared_ptr<platform::NamedEvent>& event, int pulseMs, std::function<void()> then)
{
    if (event != nullptr)
        event->Set();
    // Reset by a timer, never by a sleep of the message thread; an event released meanwhile (the
    // tray ended) is left as its owner left it.
    juce::Timer::callAfterDelay (pulseMs,
                                 [weak = std::weak_ptr<platform::NamedEvent> (event), then = std::move (then)]
                                 {
                                     if (const auto held = weak.lock())
                                         held->Reset();
                                     // then runs even when the event was null or already released.
                                     if (then)
                                         then();
                                 });
}

void watchCloseEvent (std::shared_ptr<platform::NamedEvent> closeEvent, std::function<void()> onClose)
{
    if (closeEvent == nullptr)
        return;
    // The detached thread holds its own shared_ptr, so the event outlives the caller; onClose runs
    // on that thread, not the message thread.
    std::thread (
        [closeEvent, onClose = std::move (onClose)]
        {
            SetThreadName ("CloseEventWatcher");
            if (closeEvent->Wait (platform::kWaitForever) == platform::WaitResult::Signalled && onClose)
                onClose();
        })
        .detach();
}
} // namespace zov::tray
