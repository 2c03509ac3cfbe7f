#pragma once

#include "KeyboardKeyHook.h"

#include <Common/Logging/Logging.h>

#include <memory>
#include <string>

namespace zov
{
// A recorder's hold on the keyboard hook of its class T: Start makes the recorder the hook's
// listener and starts the capture, or refuses with a WARNING and leaves nothing behind; Stop and
// destruction release it. Only the activity is logged, never a key.
template <typename T>
class RecorderHook
{
public:
    using Hook = KeyboardKeyHook<T>;

    // activity names the recorder in the log ("Keystroke recording").
    RecorderHook (typename Hook::Listener& recorder, const char* activityName)
        : listener (recorder)
        , activity (activityName)
    {
    }

    // The capture stops before the hook object and its `instance` go.
    ~RecorderHook() { Hook::Destroy (hook); }

    RecorderHook (const RecorderHook&) = delete;
    RecorderHook& operator= (const RecorderHook&) = delete;

    // True once the capture runs with the recorder listening; false when the system refused
    // it, with the listener removed again.
    bool Start()
    {
        if (hook == nullptr)
            hook = std::make_unique<Hook>();
        hook->AddListener (&listener);
        std::string reason;
        if (!hook->Install (&reason))
        {
            hook->RemoveListener (&listener);
            QZ_LOG_WARNING (activity + " could not start: " + reason);
            return false;
        }
        QZ_LOG_INFO (activity + " started");
        return true;
    }

    // Flips a recorder between idle and recording and answers whether it records now. Starting
    // runs `clear` only once the capture runs: a refused start keeps the old recording.
    template <typename Clear>
    bool Toggle (bool recording, Clear&& clear)
    {
        if (recording)
        {
            Stop();
            return false;
        }
        if (!Start())
            return false;
        clear();
        return true;
    }

    // Lets go of the keyboard while the recorder shows a box (the keys that answer it must
    // reach it), staying the hook's listener; Start takes it again.
    void Pause()
    {
        if (hook != nullptr)
            hook->Uninstall();
    }

    void Stop()
    {
        if (hook != nullptr)
        {
            hook->Uninstall();
            hook->RemoveListener (&listener);
        }
        QZ_LOG_INFO (activity + " stopped");
    }

private:
    typename Hook::Listener& listener;
    const std::string activity;
    std::unique_ptr<Hook> hook;
};
} // namespace zov
