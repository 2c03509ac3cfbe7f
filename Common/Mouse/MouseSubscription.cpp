#include "MouseSubscription.h"

#include <Common/Logging/Logging.h>

namespace zov
{
MouseSubscription::MouseSubscription (Listeners listeners, MouseWork& work)
{
    const bool queued = work.Post (
        [state = state, listeners = std::move (listeners)]
        {
            auto* manager = SarvikMouseManager::GetInstance();
            // Held while the listeners are added and `started` runs: the owner's end waits for
            // that much, never for the enumeration above.
            std::lock_guard<std::mutex> guard (state->lock);
            if (state->gone)
                return;
            state->manager = manager;
            state->arrivalKey = manager->AddArrivalListener (listeners.arrival);
            state->removalKey = manager->AddRemovalListener (listeners.removal);
            state->notificationKey = manager->AddNotificationListener (listeners.notification);
            // From here on every mouse that comes is heard of.
            QZ_LOG_INFO ("Listening for mice ({} present)", manager->GetMouseCount());
            if (listeners.started)
                listeners.started (*manager);
        });
    if (!queued)
        QZ_LOG_WARNING ("The device worker took no start of the mouse manager: no mouse is heard of");
}

MouseSubscription::~MouseSubscription()
{
    SarvikMouseManager* manager = nullptr;
    {
        std::lock_guard<std::mutex> guard (state->lock);
        state->gone = true;
        manager = std::exchange (state->manager, nullptr);
    }
    // A manager ended before its owners (tests) took their listeners with it.
    if (manager == nullptr || SarvikMouseManager::GetInstanceWithoutCreating() != manager)
        return;
    manager->RemoveNotificationListener (state->notificationKey);
    manager->RemoveRemovalListener (state->removalKey);
    manager->RemoveArrivalListener (state->arrivalKey);
}
} // namespace zov
