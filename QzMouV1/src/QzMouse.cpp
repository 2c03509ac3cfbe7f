/*
 * Keeps the process's single library object and turns HID manager events into the caller's
 * arrival, removal and notification callbacks. Get creates the object lazily inside a static
 * holder, which also carries a test backend factory and a flag that stops a destroyed object from
 * coming back. Registrations, keyed by vendor, product, usage and usage page, decide which
 * interfaces reach the callbacks. StartMonitoring builds the manager, whose events return through
 * OnHidEvent; StopMonitoring and the destructor take it down. registrationMutex guards
 * registrations and callbacks, managerMutex guards the manager pointer, and monitorMutex
 * serialises start, stop and dispatch.
 */
#include "QzMouse.h"

#include "PathText.h"
#include "TestHooks.h"
#include "Timing.h"

#include <cstring>

namespace qzmou
{
namespace
{
// While destroyed is set, Get does not recreate the object after a test destroyed it;
// RecreateLibraryObject clears the flag.
struct LibraryHolder
{
    std::mutex mutex;
    std::shared_ptr<CQzMouse> object;
    bool destroyed = false;
    BackendFactory factory;
};

LibraryHolder& Holder()
{
    static LibraryHolder holder;
    return holder;
}

bool SameIdentity (const tagQzMouseInfoStruct& a, const tagQzMouseInfoStruct& b)
{
    return a.vendorId == b.vendorId && a.productId == b.productId && a.usage == b.usage && a.usagePage == b.usagePage;
}

// The whole record is zeroed first, so a stored registration carries only identity and connection
// type, never a caller's path or notice fields.
tagQzMouseInfoStruct RegistrationCopy (const tagQzMouseInfoStruct& row)
{
    tagQzMouseInfoStruct entry;
    std::memset (&entry, 0, sizeof (entry));
    entry.vendorId = row.vendorId;
    entry.productId = row.productId;
    entry.usage = row.usage;
    entry.usagePage = row.usagePage;
    entry.connectionType = row.connectionType;
    return entry;
}
} // namespace

CQzMouse::CQzMouse() = default;

// Registrations and callbacks are cleared before the manager stops, so events raised while it
// shuts down find no registration and call nothing.
CQzMouse::~CQzMouse()
{
    RemoveAllRegistrations();
    SetCallbacks ({});
    StopMonitoring();
    progressCallback = nullptr;
}

std::shared_ptr<CQzMouse> CQzMouse::Get()
{
    auto& h = Holder();
    std::lock_guard<std::mutex> lock (h.mutex);
    // After DestroyLibraryObject this returns null instead of building a new object.
    if (h.object == nullptr && !h.destroyed)
        h.object = std::make_shared<CQzMouse>();
    return h.object;
}

void CQzMouse::SetCallbacks (const Callbacks& c)
{
    std::lock_guard<std::mutex> lock (registrationMutex);
    callbacks = c;
}

CQzMouse::Callbacks CQzMouse::GetCallbacks() const
{
    std::lock_guard<std::mutex> lock (registrationMutex);
    return callbacks;
}

void CQzMouse::AddRegistrations (const tagQzMouseInfoStruct* rows, int count)
{
    if (rows == nullptr || count <= 0)
        return;
    std::lock_guard<std::mutex> lock (registrationMutex);
    for (int i = 0; i < count; ++i)
    {
        // A row already present is skipped, including one added earlier in this same call, so each
        // identity is held once.
        bool known = false;
        for (const auto& e : registrations)
            known = known || SameIdentity (e, rows[i]);
        // New rows go to the front: adding A and then B leaves the list as B, A.
        if (!known)
            registrations.insert (registrations.begin(), RegistrationCopy (rows[i]));
    }
}

void CQzMouse::RemoveRegistrations (const tagQzMouseInfoStruct* rows, int count)
{
    if (rows == nullptr || count <= 0)
        return;
    std::lock_guard<std::mutex> lock (registrationMutex);
    for (int i = 0; i < count; ++i)
    {
        // Only the first match is erased for each row. That is enough, since AddRegistrations
        // keeps identities unique.
        for (auto it = registrations.begin(); it != registrations.end(); ++it)
        {
            if (SameIdentity (*it, rows[i]))
            {
                registrations.erase (it);
                break;
            }
        }
    }
}

void CQzMouse::RemoveAllRegistrations()
{
    std::lock_guard<std::mutex> lock (registrationMutex);
    registrations.clear();
}

bool CQzMouse::FindRegistration (uint16_t vendorId, uint16_t productId, uint16_t usage, uint16_t usagePage,
                                 tagQzMouseInfoStruct& out) const
{
    std::lock_guard<std::mutex> lock (registrationMutex);
    for (const auto& e : registrations)
    {
        if (e.vendorId == vendorId && e.productId == productId && e.usage == usage && e.usagePage == usagePage)
        {
            out = e;
            return true;
        }
    }
    return false;
}

size_t CQzMouse::RegistrationCount() const
{
    std::lock_guard<std::mutex> lock (registrationMutex);
    return registrations.size();
}

std::shared_ptr<tqHid::CHidManagerEx> CQzMouse::Manager() const
{
    std::lock_guard<std::mutex> lock (managerMutex);
    return manager;
}

int CQzMouse::StartMonitoring()
{
    // If monitoring is already running, this returns 0 and keeps the running manager.
    std::lock_guard<std::recursive_mutex> lock (monitorMutex);
    if (Manager() != nullptr)
        return 0;

    // The factory is copied under the holder lock and called only after that lock is released.
    BackendFactory factory;
    {
        std::lock_guard<std::mutex> holderLock (Holder().mutex);
        factory = Holder().factory;
    }
    auto backend = factory ? factory() : tqHid::CreatePlatformBackend();
    if (backend == nullptr)
        return 0;

    using Binder = tqHid::THidCallback<CQzMouse>;
    // The binder gets a weak reference to this object, not a shared one. weak_from_this is empty
    // unless a shared_ptr owns this object, as Get arranges.
    auto binder = std::make_shared<Binder> (weak_from_this(), &CQzMouse::OnHidEvent);
    auto created = std::make_shared<tqHid::CHidManagerEx> (std::move (backend), std::move (binder));
    {
        // Stored first, so that exports reach interfaces already while they arrive.
        std::lock_guard<std::mutex> managerLock (managerMutex);
        manager = created;
    }
    // On failure, the pointer is cleared only if it still holds this manager, and 0 is returned.
    if (!created->Start())
    {
        {
            std::lock_guard<std::mutex> managerLock (managerMutex);
            if (manager == created)
                manager.reset();
        }
        created.reset();
        return 0;
    }
    return 1;
}

void CQzMouse::StopMonitoring()
{
    std::lock_guard<std::recursive_mutex> lock (monitorMutex);
    std::shared_ptr<tqHid::CHidManagerEx> stopping;
    {
        // Cleared before the manager goes, so its removals reach no callback.
        std::lock_guard<std::mutex> managerLock (managerMutex);
        // The swapped-out manager is released only after managerMutex is freed, because OnHidEvent
        // takes that mutex through Manager().
        stopping.swap (manager);
    }
    stopping.reset();
}

void CQzMouse::ProcessDeviceChanges()
{
    std::lock_guard<std::recursive_mutex> lock (monitorMutex);
    // Dispatch runs under monitorMutex. That mutex is recursive, so a callback fired from here may
    // start or stop monitoring on the same thread.
    if (auto m = Manager())
        m->Dispatch();
}

int CQzMouse::MonitorFd() const
{
    auto m = Manager();
    // Returns -1 while monitoring is off.
    return m != nullptr ? m->MonitorFd() : -1;
}

std::shared_ptr<tqHid::CHidDeviceEx> CQzMouse::FindDevice (const QzChar16* devicePath) const
{
    const auto path = ViewOf (devicePath);
    if (path.empty())
        return nullptr;
    auto m = Manager();
    return m != nullptr ? m->FindOpenDevice (path) : nullptr;
}

void CQzMouse::OnHidEvent (const std::shared_ptr<tqHid::CHidDeviceEx>& device, int event, const uint8_t* report,
                           size_t length)
{
    // Events that arrive after StopMonitoring cleared the pointer are dropped, and so are events
    // from interfaces with no registration.
    if (device == nullptr || Manager() == nullptr)
        return;
    tagQzMouseInfoStruct entry;
    if (!FindRegistration (device->VendorId(), device->ProductId(), device->Usage(), device->UsagePage(), entry))
        return;
    // Callbacks are copied once, so they run without registrationMutex held and may themselves
    // change registrations or callbacks.
    const Callbacks cb = GetCallbacks();

    // Each record is the registration copy plus this interface's path, cut to
    // QZMOU_DEVICE_PATH_UNITS.
    auto record = [&]
    {
        tagQzMouseInfoStruct r = entry;
        CopyBounded (r.devicePath, QZMOU_DEVICE_PATH_UNITS, device->Path());
        return r;
    };

    switch (event)
    {
        case tqHid::HidEventArrived:
        {
            if (cb.arrival == nullptr)
                return;
            if (entry.connectionType == ConnectionRfDongle)
            {
                // A receiver counts only when a mouse answers through it.
                DeviceInfoData scratch;
                // The device-information reply is used only as a yes or no; its contents are
                // discarded.
                if (!device->ReadDeviceInfo (scratch).ok)
                    return;
            }
            auto r = record();
            cb.arrival (&r);
            return;
        }
        case tqHid::HidEventRemoved:
        {
            if (cb.removal == nullptr)
                return;
            auto r = record();
            cb.removal (&r);
            return;
        }
        case tqHid::HidEventInputReport:
        {
            if (report == nullptr)
                return;
            // lightingLatch belongs to the library object, not the interface. A 'D','D' event on
            // one interface therefore pairs with the next qualifying event on any registered
            // interface.
            const auto decoded = DecodeDeviceEvent (report, length, lightingLatch, cb.notification != nullptr);
            for (int i = 0; i < decoded.count; ++i)
            {
                const auto& n = decoded.notices[i];
                auto r = record();
                r.resetNotice = n.resetNotice;
                r.lightingNotice = n.lightingNotice;
                r.buttonNotice = n.buttonNotice;
                r.buttonIndex = n.buttonIndex;
                // Connection notices route to arrival or removal, and everything else to
                // notification. A null target skips that notice.
                const auto target = n.kind == DeviceNotice::Arrival   ? cb.arrival
                                    : n.kind == DeviceNotice::Removal ? cb.removal
                                                                      : cb.notification;
                if (target != nullptr)
                    target (&r);
            }
            return;
        }
        default:
            return;
    }
}

namespace test
{
void InstallBackend (std::function<std::shared_ptr<tqHid::IHidBackend>()> factory)
{
    std::lock_guard<std::mutex> lock (Holder().mutex);
    // The factory takes effect on the next StartMonitoring; a manager that is already running
    // keeps its backend.
    Holder().factory = std::move (factory);
}

void DestroyLibraryObject()
{
    std::shared_ptr<CQzMouse> gone;
    {
        std::lock_guard<std::mutex> lock (Holder().mutex);
        // The object is released after the holder lock is freed, so its destructor's teardown runs
        // without that lock held.
        gone.swap (Holder().object);
        Holder().destroyed = true;
    }
    gone.reset();
}

void RecreateLibraryObject()
{
    std::lock_guard<std::mutex> lock (Holder().mutex);
    Holder().destroyed = false;
}

void SetReplyTimeout (int milliseconds)
{
    // Each of these setters writes one atomic in the shared TimingSettings, which the library
    // reads at its next wait.
    Timing().replyTimeoutMs = milliseconds;
}

void SetReaderSlice (int milliseconds)
{
    Timing().readerSliceMs = milliseconds;
}

void SetCloseWait (int milliseconds)
{
    Timing().closeWaitMs = milliseconds;
}

void SetHelloWait (int milliseconds)
{
    Timing().helloWaitMs = milliseconds;
}

void SetSilentLook (int milliseconds)
{
    Timing().silentLookMs = milliseconds;
}

void ProcessDeviceChanges()
{
    // Get creates the object here if none exists and none was destroyed.
    if (auto lib = CQzMouse::Get())
        lib->ProcessDeviceChanges();
}
} // namespace test
} // namespace qzmou
