/*
 * Keeps one process-wide manager that registers the supported mice with the device library, lists
 * the mice that arrive and passes arrivals, removals and notices on to listeners; it also wraps
 * the library's per-device exports for buttons, macros and stored settings. GetInstance creates
 * and publishes the manager, then starts monitoring, because the static callbacks find it only
 * through the instance pointer. Off Windows, a thread of the manager's own polls the library's
 * change descriptor together with a wake pipe, and the destructor wakes and joins that thread
 * before it stops monitoring and unregisters. The mouse list is locked only while it is edited or
 * read, never while listeners run.
 */
#include "SarvikMouseManager.h"

#include "DeviceRetry.h"
#include "DeviceText.h"

#include <Common/Interface/KeyCodes.h>
#include <Common/Logging/Logging.h>
#include <Common/System/MessageThreadRule.h>

#if !defined(_WIN32)
#include <QzMouV1_posix.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <system_error>

namespace zov
{
// Null until GetInstance publishes a manager; the destructor sets it back to null only while it
// still points at that manager.
std::atomic<SarvikMouseManager*> SarvikMouseManager::instance{nullptr};
// Recursive, so a thread that already holds it can lock it again without deadlocking.
std::recursive_mutex SarvikMouseManager::creationMutex;

namespace
{
constexpr uint8_t kResetButtonCode = 18;
constexpr uint8_t kMouseFunctionCode = 15;
constexpr uint8_t kDpiUpCode = 16;
constexpr uint8_t kDpiDownCode = 17;
// Number of macro events GetMacroData can receive in one read.
constexpr size_t kMacroCapacity = 100; // 600-byte buffer
} // namespace

//==============================================================================
std::array<tagQzMouseInfoStruct, 5> SarvikMouseManager::GetRegistrationTable()
{
    // Value-initialised, so rows 3 and 4 keep all-zero ids apart from the connection type set
    // below.
    std::array<tagQzMouseInfoStruct, 5> rows{};
    const uint16_t pids[] = {0x0A01, 0x0A02, 0x0A03};
    const uint16_t pages[] = {0xFF00, 0xFF00, 0xFF05};
    for (int i = 0; i < 3; ++i)
    {
        rows[(size_t) i].vendorId = 0x2E8B;
        rows[(size_t) i].productId = pids[i];
        rows[(size_t) i].usage = 0x0001;
        rows[(size_t) i].usagePage = pages[i];
        // Each product id is registered with its own connection type: row 0 cable, row 1 radio
        // receiver, row 2 Bluetooth.
        rows[(size_t) i].connectionType = i;
    }
    rows[3].connectionType = ConnectionNone;
    rows[4].connectionType = ConnectionNone;
    return rows;
}

SarvikMouseManager* SarvikMouseManager::GetInstance()
{
    // Fast path once a manager exists: no lock is taken.
    if (auto* existing = instance.load())
        return existing;

    std::lock_guard<std::recursive_mutex> lock (creationMutex);
    // Checked again under the lock, because another thread may have created the manager while this
    // one waited.
    if (auto* existing = instance.load())
        return existing;

    auto* created = new SarvikMouseManager();
    // Published before monitoring starts: the mice already present arrive inside the start call.
    instance.store (created);
    // Runs with creationMutex still held. A caller arriving after the store takes the fast path
    // and can get the manager before this start has finished.
    created->RegisterAndStart();
    return created;
}

SarvikMouseManager* SarvikMouseManager::GetInstanceWithoutCreating()
{
    return instance.load();
}

void SarvikMouseManager::DeleteInstance()
{
    std::lock_guard<std::recursive_mutex> lock (creationMutex);
    // The destructor clears the instance pointer, so a GetInstance waiting on the lock then
    // creates a fresh manager. With no manager, this deletes null and does nothing.
    delete instance.load();
}

bool SarvikMouseManager::EndWithWorker (MouseWork& work, int idleMs, int stopMs)
{
    // After the jobs queued so far, which may still use the mice it lists.
    work.Post ([] { DeleteInstance(); });
    if (!work.WaitUntilIdle (idleMs))
        QZ_LOG_WARNING ("Device work still running at shutdown");
    const bool stopped = work.StopWithin (stopMs);
    // The worker stopped but the manager still exists, so the posted deletion never ran.
    if (stopped && GetInstanceWithoutCreating() != nullptr)
        QZ_LOG_WARNING ("The mouse manager did not end with the device work");
    // True only when the worker stopped and the manager is gone.
    return stopped && GetInstanceWithoutCreating() == nullptr;
}

void SarvikMouseManager::RegisterAndStart()
{
    StartDeviceMonitoring();
}

bool SarvikMouseManager::StartDeviceMonitoring()
{
    // Lists the mice present, reading each receiver's mouse up to the reply time-out.
    ExpectOffMessageThread (__func__);
    auto rows = GetRegistrationTable();
    QzMouV1_RegisterSupportedDevices (rows.data(), (int) rows.size(), OnDeviceArrived, OnDeviceRemoved,
                                      OnDeviceNotification);
    QzMouV1_StartMonitoringDeviceChange (nullptr);
    // A mouse that does not answer yet is not listed here; it arrives once it answers.
    QZ_LOG_INFO ("Device monitoring started; mice present: {}", GetMouseCount());

#if !defined(_WIN32)
    // Interface arrival and removal are delivered on the thread that pumps the library's monitor
    // descriptor: a thread of the manager's own, so that a receiver's arrival read and a
    // removal's wait for the interface's reader never hold up the message thread.
    const int fd = QzMouV1_GetDeviceChangeFd();
    // A negative descriptor, or the one already being pumped, leaves the current thread in place,
    // so a second start with the same descriptor starts no second thread.
    if (fd >= 0 && fd != monitorFd)
    {
        // Ends any thread pumping an earlier descriptor before a new one is started.
        StopDeviceChangeThread();
        // Non-blocking, so the single wake write in StopDeviceChangeThread cannot block.
        if (::pipe2 (wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        {
            QZ_LOG_ERROR ("Device changes: no wake pipe ({}); arrivals and removals go unheard", errno);
            // Marked absent so that a later stop neither writes to nor closes these ends.
            wakePipe[0] = wakePipe[1] = -1;
            return false;
        }
        try
        {
            changeThread = std::thread ([this, fd, wakeFd = wakePipe[0]] { RunDeviceChanges (fd, wakeFd); });
            // Recorded only once the thread exists, so a failed start leaves monitorFd at -1 and a
            // later start tries again.
            monitorFd = fd;
        }
        catch (const std::system_error& e)
        {
            QZ_LOG_ERROR ("Device changes: no thread ({}); arrivals and removals go unheard", e.what());
            // No thread was started, so this only closes the pipe ends and resets monitorFd.
            StopDeviceChangeThread();
            return false;
        }
    }
#endif
    return true;
}

#if !defined(_WIN32)
void SarvikMouseManager::RunDeviceChanges (int fd, int wakeFd)
{
    SetThreadName ("QzMouChanges");
    for (;;)
    {
        // Rebuilt on every pass, because poll writes the revents fields.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        // Waits with no time-out; a signal interruption is retried rather than treated as a
        // failure.
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            QZ_LOG_ERROR ("Device changes: poll failed ({}); arrivals and removals go unheard", errno);
            return;
        }
        // Checked before the monitor descriptor: any event on the wake end, hang-up included, ends
        // the thread even when changes are pending.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0)
        {
            QZ_LOG_ERROR ("Device changes: the monitor descriptor failed; arrivals and removals go unheard");
            return;
        }
        // Arrival and removal callbacks run here, on this thread, inside the library call.
        if (fds[0].revents != 0)
            QzMouV1_ProcessDeviceChanges();
    }
}

void SarvikMouseManager::StopDeviceChangeThread()
{
    if (wakePipe[1] >= 0)
    {
        const char wake = 1;
        // Writes one byte; a failed write is ignored, and the join below then depends on the
        // thread ending by itself.
        [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);
    }
    // A change being handled ends first (at most a receiver's read or a reader's close wait).
    if (changeThread.joinable())
        changeThread.join();
    // Both ends are closed and set to -1, so a second call does nothing more than reset monitorFd.
    for (auto& end : wakePipe)
    {
        if (end >= 0)
            ::close (end);
        end = -1;
    }
    // Reset so that a later StartDeviceMonitoring starts a new thread.
    monitorFd = -1;
}
#endif

SarvikMouseManager::~SarvikMouseManager()
{
    // Waits for a change being handled and for the library's reader threads.
    ExpectOffMessageThread ("~SarvikMouseManager");
#if !defined(_WIN32)
    // Stopped first, so no arrival or removal from this thread runs while the library stops
    // monitoring.
    StopDeviceChangeThread();
#endif
    // Stopping joins the library's threads and reports no removals.
    QzMouV1_StopMonitoringDeviceChange();
    // The same table as at registration, so the unregister call names the rows that were
    // registered.
    auto rows = GetRegistrationTable();
    QzMouV1_UnregisterSupportedDevices (rows.data(), (int) rows.size());

    SarvikMouseManager* self = this;
    // From here on the callbacks find no manager and drop what they receive.
    instance.compare_exchange_strong (self, nullptr);

    notificationListeners.Clear();
    removalListeners.Clear();
    arrivalListeners.Clear();
    std::lock_guard<std::mutex> lock (listMutex);
    // The list is cleared only after every listener list has been emptied.
    mice.clear();
}

//==============================================================================
size_t SarvikMouseManager::GetMouseCount() const
{
    std::lock_guard<std::mutex> lock (listMutex);
    return mice.size();
}

SarvikMouseInfo SarvikMouseManager::GetMouseInfo (size_t index) const
{
    std::lock_guard<std::mutex> lock (listMutex);
    // The record is copied under the lock; an index past the end gives the empty record, for which
    // IsEmpty is true.
    return index < mice.size() ? mice[index] : SarvikMouseInfo();
}

SarvikMouseInfo SarvikMouseManager::GetFirstMouseInfo() const
{
    // The empty record when no mouse is listed.
    return GetMouseInfo (0);
}

void SarvikMouseManager::AddMouse (const SarvikMouseInfo& record)
{
    QZ_LOG_INFO ("Mouse connected: {}", record.devicePath);
    {
        std::lock_guard<std::mutex> lock (listMutex);
        // Appended with no duplicate check, so a path that arrives twice is listed twice.
        mice.push_back (record);
    }
    // Called after the lock is released, so a listener may read the list without deadlocking.
    arrivalListeners.Call (record);
}

void SarvikMouseManager::RemoveMouse (const SarvikMouseInfo& record)
{
    QZ_LOG_INFO ("Mouse removed: {}", record.devicePath);
    {
        std::lock_guard<std::mutex> lock (listMutex);
        // Removes every entry whose path matches, ignoring case. Listeners are still called when
        // nothing matched.
        mice.erase (std::remove_if (mice.begin(), mice.end(),
                                    [&] (const SarvikMouseInfo& m)
                                    { return m.devicePath.equalsIgnoreCase (record.devicePath); }),
                    mice.end());
    }
    removalListeners.Call (record);
}

void SarvikMouseManager::NotifyListeners (const SarvikMouseInfo& record)
{
    notificationListeners.Call (record);
}

juce::String SarvikMouseManager::AddArrivalListener (MouseListener fn)
{
    return arrivalListeners.Add (std::move (fn));
}

juce::String SarvikMouseManager::AddRemovalListener (MouseListener fn)
{
    return removalListeners.Add (std::move (fn));
}

juce::String SarvikMouseManager::AddNotificationListener (MouseListener fn)
{
    return notificationListeners.Add (std::move (fn));
}

bool SarvikMouseManager::RemoveArrivalListener (const juce::String& key)
{
    return arrivalListeners.Remove (key);
}

bool SarvikMouseManager::RemoveRemovalListener (const juce::String& key)
{
    return removalListeners.Remove (key);
}

bool SarvikMouseManager::RemoveNotificationListener (const juce::String& key)
{
    return notificationListeners.Remove (key);
}

//==============================================================================
SarvikMouseInfo SarvikMouseManager::FromDeviceRecord (const tagQzMouseInfoStruct& r)
{
    SarvikMouseInfo m;
    m.vendorId = r.vendorId;
    m.productId = r.productId;
    m.usage = r.usage;
    m.usagePage = r.usagePage;
    m.connectionType = r.connectionType;
    // The library's path is read as fixed-size text bounded by QZMOU_DEVICE_PATH_UNITS.
    m.devicePath = FromDeviceText (r.devicePath, QZMOU_DEVICE_PATH_UNITS);
    m.resetNotice = r.resetNotice;
    m.lightingNotice = r.lightingNotice;
    m.buttonNotice = r.buttonNotice;
    m.buttonIndex = r.buttonIndex;
    return m;
}

// The library's record lives only during the call: convert first.
void SarvikMouseManager::OnDeviceArrived (tagQzMouseInfoStruct* const record)
{
    if (record == nullptr)
        return;
    const auto info = FromDeviceRecord (*record);
    // With no published manager (before GetInstance stores it, or after the destructor clears it),
    // the converted record is dropped.
    if (auto* self = instance.load())
        self->AddMouse (info);
}

void SarvikMouseManager::OnDeviceRemoved (tagQzMouseInfoStruct* const record)
{
    if (record == nullptr)
        return;
    const auto info = FromDeviceRecord (*record);
    if (auto* self = instance.load())
        self->RemoveMouse (info);
}

void SarvikMouseManager::OnDeviceNotification (tagQzMouseInfoStruct* const record)
{
    if (record == nullptr)
        return;
    const auto info = FromDeviceRecord (*record);
    if (auto* self = instance.load())
        self->NotifyListeners (info);
}

//==============================================================================
std::array<uint8_t, 15> SarvikMouseManager::GetButtonInfo (const juce::String& path)
{
    ExpectOffMessageThread (__func__);
    const auto devicePath = ToDeviceText (path);
    // Seven buttons times two bytes.
    std::array<uint8_t, 14> pairs{};
    const bool ok = RetryDeviceCall (
        [&]
        {
            // Reset on every attempt.
            int err = 0;
            auto& p = pairs;
            return QzMouV1_GetButtonsDefinition (devicePath.c_str(), &err, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5],
                                                 &p[6], &p[7], &p[8], &p[9], &p[10], &p[11], &p[12], &p[13]) == 1;
        });

    // Zero-filled, so on failure byte 0 is 0 and every button byte is 0.
    std::array<uint8_t, 15> result{};
    if (!ok)
    {
        QZ_LOG_INFO ("GetButtonInfo fail, device path = {}", path);
        return result;
    }

    // The library interleaves (function, second byte) per button.
    result[0] = 1;
    for (size_t b = 0; b < 7; ++b)
    {
        // Example: pairs {f1,s1,f2,s2,…}; for button 3 (b=2), result[3]=pairs[4] and
        // result[10]=pairs[5].
        result[1 + b] = pairs[2 * b];
        result[8 + b] = pairs[2 * b + 1];
    }
    return result;
}

std::array<uint8_t, 22> SarvikMouseManager::GetButtonsRedefinedKeyInfo (const juce::String& path)
{
    ExpectOffMessageThread (__func__);
    const auto devicePath = ToDeviceText (path);
    // Seven buttons times three bytes. Only one attempt is made, and a failure is not logged.
    std::array<uint8_t, 21> bytes{};
    int err = 0;
    auto& p = bytes;
    const bool ok = QzMouV1_GetButtonsRedefinedKeyInfo (
                        devicePath.c_str(), &err, &p[0], &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &p[7], &p[8], &p[9],
                        &p[10], &p[11], &p[12], &p[13], &p[14], &p[15], &p[16], &p[17], &p[18], &p[19], &p[20]) == 1;

    std::array<uint8_t, 22> result{};
    if (!ok)
        return result;

    result[0] = 1;
    for (size_t b = 0; b < 7; ++b)
    {
        // Example: b=6 moves bytes 18, 19 and 20 to result 7, 14 and 21, the last index of the
        // 22-byte array.
        result[1 + b] = bytes[3 * b];
        result[8 + b] = bytes[3 * b + 1];
        result[15 + b] = bytes[3 * b + 2];
    }
    return result;
}

MacroKeyData SarvikMouseManager::DeviceEventsToKeyData (const tagQzMouseMacroKeyData* events, size_t count)
{
    MacroKeyData out;
    out.reserve (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& e = events[i];
        // Copies the type and all five data bytes unchanged.
        MacroKeyEntry entry{e.type, e.data[0], e.data[1], e.data[2], e.data[3], e.data[4]};
        if (e.type == 1)
        {
            // Only type-1 entries have their second and third data bytes turned from HID usages
            // into virtual keys.
            entry[2] = (uint8_t) sarvik::HidUsageToVirtualKey (e.data[1]);
            entry[3] = (uint8_t) sarvik::HidUsageToVirtualKey (e.data[2]);
        }
        out.push_back (entry);
    }
    return out;
}

std::vector<tagQzMouseMacroKeyData> SarvikMouseManager::KeyDataToDeviceEvents (const MacroKeyData& keyData)
{
    std::vector<tagQzMouseMacroKeyData> out;
    out.reserve (keyData.size());
    for (const auto& k : keyData)
    {
        tagQzMouseMacroKeyData e{};
        e.type = k[0];
        // Type 1 carries five data bytes (the middle two converted back to HID usages), type 2
        // three and type 0 one. Bytes not set stay zero from the initialisation above.
        switch (k[0])
        {
            case 1:
                e.data[0] = k[1];
                e.data[1] = (uint8_t) sarvik::VirtualKeyToHidUsage (k[2]);
                e.data[2] = (uint8_t) sarvik::VirtualKeyToHidUsage (k[3]);
                e.data[3] = k[4];
                e.data[4] = k[5];
                break;
            case 2:
                e.data[0] = k[1];
                e.data[1] = k[2];
                e.data[2] = k[3];
                break;
            case 0:
                e.data[0] = k[1];
                break;
            default:
                // The skipped entry is not pushed, so the output can be shorter than the input.
                continue; // the mouse knows no other entry type
        }
        out.push_back (e);
    }
    return out;
}

bool SarvikMouseManager::GetMacroData (const juce::String& path, int macroIndex, MacroKeyData& events)
{
    ExpectOffMessageThread (__func__);
    const auto devicePath = ToDeviceText (path);
    std::array<tagQzMouseMacroKeyData, kMacroCapacity> buffer{};
    uint16_t count = 0;
    const bool ok = RetryDeviceCall (
        [&]
        {
            int err = 0;
            // Reset to the buffer capacity before every attempt, so a retry never starts from a
            // count that an earlier attempt may have left.
            count = (uint16_t) buffer.size();
            return QzMouV1_GetMacroKeyData (devicePath.c_str(), &err, (uint8_t) macroIndex, buffer.data(), &count) == 1;
        });

    if (!ok)
    {
        QZ_LOG_INFO ("GetMacroData fail, device path = {}", path);
        return false;
    }

    // The reported count is clamped to 100, so the buffer is never read past its end.
    const auto converted = DeviceEventsToKeyData (buffer.data(), std::min<size_t> (count, buffer.size()));
    // Appended to what events already holds; on failure events is left untouched.
    events.insert (events.end(), converted.begin(), converted.end());
    return true;
}

bool SarvikMouseManager::SetMacroData (const juce::String& path, int macroIndex, const MacroKeyData& keyData)
{
    ExpectOffMessageThread (__func__);
    auto events = KeyDataToDeviceEvents (keyData);
    // Refused without calling the device when nothing remains after dropping unknown types, or
    // when the count does not fit the library's 16-bit length.
    if (events.empty() || events.size() > 0xFFFF)
        return false;

    const auto devicePath = ToDeviceText (path);
    int err = 0;
    // The macro index is narrowed to 8 bits. Only one attempt is made.
    return QzMouV1_SetMacroKeyData (devicePath.c_str(), &err, (uint8_t) macroIndex, events.data(),
                                    (uint16_t) events.size()) == 1;
}

namespace
{
bool SetButton (const juce::String& path, int buttonIndex, uint8_t code, uint8_t key, uint8_t value)
{
    ExpectOffMessageThread (__func__);
    const auto devicePath = ToDeviceText (path);
    int err = 0;
    // The key and value arguments go into the second and fourth byte slots; the other two slots
    // are always 0.
    return QzMouV1_SetButtonRedefineKeyInfo (devicePath.c_str(), &err, (uint8_t) buttonIndex, code, key, 0, value, 0) ==
           1;
}

bool Store (const juce::String& path, uint16_t productId, int profile, int lighting, int buttons, int macroData,
            int macroDataIndex, int macroName, int macroNameIndex)
{
    ExpectOffMessageThread (__func__);
    const auto devicePath = ToDeviceText (path);
    int err = 0;
    // Each int flag selects one area to store; the two indices are narrowed to 8 bits.
    return QzMouV1_StoreDataInExternalMemory (devicePath.c_str(), &err, productId, profile, lighting, buttons,
                                              macroData, (uint8_t) macroDataIndex, macroName,
                                              (uint8_t) macroNameIndex) == 1;
}
} // namespace

bool SarvikMouseManager::SetButtonFunction (const juce::String& path, int buttonIndex, uint8_t code, uint8_t parameter)
{
    // The parameter goes into the key slot, with value 0.
    return SetButton (path, buttonIndex, code, parameter, 0);
}

bool SarvikMouseManager::SetButtonMouseFunction (const juce::String& path, int buttonIndex, uint8_t mouseButtonType)
{
    // Type 6 takes kDpiUpCode, type 7 kDpiDownCode and any other type kMouseFunctionCode. The type
    // itself is always sent as the value; for example, type 6 gives code 16 with value 6.
    const uint8_t code = mouseButtonType == 6 ? kDpiUpCode : mouseButtonType == 7 ? kDpiDownCode : kMouseFunctionCode;
    return SetButton (path, buttonIndex, code, 0, mouseButtonType);
}

bool SarvikMouseManager::ResetButton (const juce::String& path, int buttonIndex)
{
    return SetButton (path, buttonIndex, kResetButtonCode, 0, 0);
}

bool SarvikMouseManager::StoreProfile (const juce::String& path, uint16_t productId)
{
    return Store (path, productId, 1, 0, 0, 0, 0, 0, 0);
}

bool SarvikMouseManager::StoreLighting (const juce::String& path, uint16_t productId)
{
    return Store (path, productId, 0, 1, 0, 0, 0, 0, 0);
}

bool SarvikMouseManager::StoreButton (const juce::String& path, uint16_t productId, int macroIndex, bool withMacroData)
{
    // Sets the buttons flag and the macro-name flag, with macroIndex as both indices; the
    // macro-data flag is set only when withMacroData is true.
    return Store (path, productId, 0, 0, 1, withMacroData ? 1 : 0, macroIndex, 1, macroIndex);
}

bool SarvikMouseManager::StoreButtons (const juce::String& path, uint16_t productId)
{
    // Buttons flag alone, with both indices 0.
    return Store (path, productId, 0, 0, 1, 0, 0, 0, 0);
}

std::optional<uint8_t> SarvikMouseManager::HidModifierUsageToBit (int usage)
{
    if (usage >= 224 && usage <= 231)
        return (uint8_t) (1u << (usage - 224));
    return std::nullopt;
}
} // namespace zov
