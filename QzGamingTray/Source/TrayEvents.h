#pragma once

#include <Common/Platform/NamedEvent.h>

#include <functional>
#include <memory>

// The tray's named events: the per-session close event (set by the service to make the tray and
// the background program quit) and the tray exit event (the settings program closes on it).
namespace zov::tray
{
// The close event of our own session, auto reset; an existing one is opened. Null (ERROR logged)
// on failure.
std::shared_ptr<platform::NamedEvent> createCloseEvent();

// The tray exit event, manual reset. Null (ERROR logged) on failure.
std::unique_ptr<platform::NamedEvent> CreateTrayExitEvent();

// Sets the event and returns; pulseMs later, on the message thread, resets it and calls then. A
// settings program waiting on the event meanwhile sees it and closes.
void PulseTrayExitEvent (const std::shared_ptr<platform::NamedEvent>& event, int pulseMs, std::function<void()> then);

// Waits on the close event on a detached thread, then calls onClose (from that thread). The
// thread keeps the event alive until the process ends.
void watchCloseEvent (std::shared_ptr<platform::NamedEvent> closeEvent, std::function<void()> onClose);
} // namespace zov::tray
