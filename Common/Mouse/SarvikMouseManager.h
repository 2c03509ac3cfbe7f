#pragma once

#include "ListenerList.h"
#include "MacroKeyData.h"
#include "MouseWork.h"
#include "SarvikMouseInfo.h"

#include <QzMouV1.h>

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zov
{
// The program's single owner of the registration with the device library: it keeps the list of
// connected mice and calls the listeners of arrivals, removals and notices.
//
// Callbacks come from the manager's device-change thread (interface arrival and removal; on
// Windows the thread that started monitoring) and from the library's reader threads (wireless
// link, unlink and notices); the mice present at the start arrive on the thread that creates the
// manager, which is never a message thread: its start and its end wait on the mice (the programs
// make it through MouseSubscription and end it with EndWithWorker, both on the device worker).
// Arrival and removal are not handled on a message thread: an arrival asks a receiver
// for its mouse and a removal waits for the interface's reader, each up to the library's
// time-out. The list is guarded by a mutex that is never held while a listener runs; listeners
// may (un)subscribe from inside a call, and removing a listener waits for a call of it that runs
// on another thread.
//
// Hence: a listener that waits for the message thread (a blocking juce::MessageManagerLock) and
// is removed on the message thread while it runs on another thread would wait for ever, and so
// would the removal. Such a listener takes the lock in a way it can give up (or hands its work
// to the message thread), and its owner makes it give up before removing it.
class SarvikMouseManager
{
public:
    using MouseListener = std::function<void (const SarvikMouseInfo&)>;

    // Creates the manager on first use, registers the supported mice and starts monitoring;
    // mice already present are listed before it returns (off the message thread).
    static SarvikMouseManager* GetInstance();
    // The manager when it exists, without creating it (what the message thread asks).
    static SarvikMouseManager* GetInstanceWithoutCreating();
    // Destroys the manager now (stops monitoring first, off the message thread); tests.
    static void DeleteInstance();
    // The program's end of its device work: the jobs queued on work run (up to idleMs), the
    // manager ends as the last of them, and the worker stops (a job still running stopMs later is
    // abandoned). False when a job or the manager did not end: the process must then end without
    // freeing what they use.
    static bool EndWithWorker (MouseWork& work, int idleMs, int stopMs);

    ~SarvikMouseManager();

    bool StartDeviceMonitoring();

    size_t GetMouseCount() const;
    SarvikMouseInfo GetMouseInfo (size_t index) const; // the empty record when out of range
    SarvikMouseInfo GetFirstMouseInfo() const;

    void AddMouse (const SarvikMouseInfo& record);
    void RemoveMouse (const SarvikMouseInfo& record);
    void NotifyListeners (const SarvikMouseInfo& record);

    // Keys are 32 lower-case hex digits; an empty listener is refused with an empty key.
    juce::String AddArrivalListener (MouseListener fn);
    juce::String AddRemovalListener (MouseListener fn);
    juce::String AddNotificationListener (MouseListener fn);
    bool RemoveArrivalListener (const juce::String& key);
    bool RemoveRemovalListener (const juce::String& key);
    bool RemoveNotificationListener (const juce::String& key);

    // The library's callbacks.
    static void OnDeviceArrived (tagQzMouseInfoStruct* const record);
    static void OnDeviceRemoved (tagQzMouseInfoStruct* const record);
    static void OnDeviceNotification (tagQzMouseInfoStruct* const record);
    static SarvikMouseInfo FromDeviceRecord (const tagQzMouseInfoStruct& record);

    // The rows registered with the library.
    static std::array<tagQzMouseInfoStruct, 5> GetRegistrationTable();

    //==============================================================================
    // Device wrappers: each calls its export once unless it says otherwise.

    // 6 attempts. Byte 0 success, 1-7 function codes of buttons 1-7, 8-14 their second bytes.
    static std::array<uint8_t, 15> GetButtonInfo (const juce::String& path);
    // Byte 0 success, then three runs of seven: first, second and third bytes of buttons 1-7.
    static std::array<uint8_t, 22> GetButtonsRedefinedKeyInfo (const juce::String& path);
    // 6 attempts. Appends the macro's events, with HID usages turned into virtual keys.
    static bool GetMacroData (const juce::String& path, int macroIndex, MacroKeyData& events);
    // Turns virtual keys into HID usages; entries of unknown types are dropped.
    static bool SetMacroData (const juce::String& path, int macroIndex, const MacroKeyData& events);
    static bool SetButtonFunction (const juce::String& path, int buttonIndex, uint8_t code, uint8_t parameter);
    static bool SetButtonMouseFunction (const juce::String& path, int buttonIndex, uint8_t mouseButtonType);
    static bool ResetButton (const juce::String& path, int buttonIndex);
    static bool StoreProfile (const juce::String& path, uint16_t productId);
    static bool StoreLighting (const juce::String& path, uint16_t productId);
    static bool StoreButton (const juce::String& path, uint16_t productId, int macroIndex, bool withMacroData);
    static bool StoreButtons (const juce::String& path, uint16_t productId);

    // The modifier bit of a HID modifier usage (224..231), none for other usages.
    static std::optional<uint8_t> HidModifierUsageToBit (int usage);

    // Conversions of the macro wrappers, on their own for tests.
    static MacroKeyData DeviceEventsToKeyData (const tagQzMouseMacroKeyData* events, size_t count);
    static std::vector<tagQzMouseMacroKeyData> KeyDataToDeviceEvents (const MacroKeyData& keyData);

private:
    SarvikMouseManager() = default;
    void RegisterAndStart();

    mutable std::mutex listMutex;
    std::vector<SarvikMouseInfo> mice; // in arrival order
    ListenerList<const SarvikMouseInfo&> arrivalListeners;
    ListenerList<const SarvikMouseInfo&> removalListeners;
    ListenerList<const SarvikMouseInfo&> notificationListeners;
#if !defined(_WIN32)
    // Pumps the library's monitor descriptor until woken through its pipe.
    void RunDeviceChanges (int fd, int wakeFd);
    void StopDeviceChangeThread();

    int monitorFd = -1;
    int wakePipe[2] = {-1, -1};
    std::thread changeThread;
#endif

    static std::atomic<SarvikMouseManager*> instance;
    static std::recursive_mutex creationMutex;
};
} // namespace zov
