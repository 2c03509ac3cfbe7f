/*
 * Decides whether this process becomes the session's tray: the named mutex is tried first, then
 * the listener under the session id. A process that loses forwards its command line.
 */
#include "TrayInstance.h"

#include "TrayNames.h"

namespace zov::tray
{
TrayInstance::Outcome TrayInstance::Claim (platform::SessionId session, const std::string& commandLine,
                                           platform::SingleInstance::Handler onForwarded)
{
    const auto id = TrayInstanceId (session);
    const auto result = mutex.CreateOwned (kTrayInstanceMutexName);
    if (result != platform::NamedMutex::Result::AlreadyExists)
    {
        // Created, or the mutex could not be made: the listener's own lock then decides.
        instance = std::make_unique<platform::SingleInstance> (id);
        if (instance->TryAcquire (std::move (onForwarded)))
            return Outcome::First;
        // A lost listener lock drops both the listener and the mutex, so this process holds
        // nothing once it hands over.
        instance.reset();
        mutex.Release();
    }
    // Reached when the mutex already exists or the listener lock was taken elsewhere.
    platform::SingleInstance (id).Forward (commandLine);
    return Outcome::HandedOver;
}

void TrayInstance::Release()
{
    instance.reset();
    mutex.Release();
}
} // namespace zov::tray
