/*
 * Serves HID on Windows. Enumeration lists the present HID device interfaces through SetupAPI.
 * Probe opens a path briefly to read its attributes and top-level capabilities, and Open returns
 * an overlapped WinHidHandle. A hidden window of class CHidManager receives WM_DEVICECHANGE:
 * Dispatch pumps its messages, and WindowProc finds the backend through the window's user data and
 * passes arrivals, query-removes and removals to the sink. Persistent handles also register for
 * their own notices and are mapped to their paths, and each handle unregisters itself through its
 * backend when destroyed.
 */
#include "WinHidBackend.h"

#include "PathText.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <dbt.h>
#include <setupapi.h>
// hidsdi.h brings the types hidpi.h needs; neither has an extern "C" guard.
// clang-format off
extern "C"
{
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace tqHid
{
namespace
{
const wchar_t* const kWindowClass = L"CHidManager";

// HidPath holds char16_t and wchar_t is 16 bits on Windows, so the same buffer is passed through
// unconverted.
const wchar_t* W (const HidPath& p)
{
    return reinterpret_cast<const wchar_t*> (p.c_str());
}

// Copies unit by unit up to the terminating zero; a null pointer gives an empty path.
HidPath FromWide (const wchar_t* s)
{
    HidPath out;
    for (; s != nullptr && *s != 0; ++s)
        out.push_back (char16_t (*s));
    return out;
}

// Finds the module holding this code (the DLL when built as one) from this function's address; the
// window class is registered to it.
HMODULE ThisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                        reinterpret_cast<LPCWSTR> (&ThisModule), &module);
    return module;
}

// Declared ahead because a handle calls back into its backend when destroyed.
class WinHidBackend;

// An overlapped handle: reads wait on their own event and on a cancel event.
class WinHidHandle : public IHidHandle
{
public:
    // Takes ownership of h and notify. The three events are manual-reset and start unsignalled;
    // one that cannot be created stays null, which IsValid reports.
    WinHidHandle (HANDLE h, WinHidBackend* owner, HDEVNOTIFY notify)
        : handle (h)
        , backend (owner)
        , notification (notify)
    {
        readEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
        writeEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
        cancelEvent = CreateEventW (nullptr, TRUE, FALSE, nullptr);
    }

    ~WinHidHandle() override;

    bool IsValid() const { return handle != INVALID_HANDLE_VALUE && readEvent && writeEvent && cancelEvent; }

    // Waits at most one second for the write. On timeout the I/O is cancelled and awaited, so the
    // OVERLAPPED on the stack is out of use before returning. Success needs every byte written.
    bool Write (const uint8_t* report, size_t length) override
    {
        OVERLAPPED ov{};
        ov.hEvent = writeEvent;
        // Manual-reset events must be cleared before each operation, or a signal left from the
        // last one would end this wait at once.
        ResetEvent (writeEvent);
        DWORD written = 0;
        if (!WriteFile (handle, report, DWORD (length), &written, &ov))
        {
            if (GetLastError() != ERROR_IO_PENDING)
                return false;
            if (WaitForSingleObject (writeEvent, 1000) != WAIT_OBJECT_0)
            {
                CancelIo (handle);
                GetOverlappedResult (handle, &ov, &written, TRUE);
                return false;
            }
            if (!GetOverlappedResult (handle, &ov, &written, FALSE))
                return false;
        }
        return written == DWORD (length);
    }

    // A negative timeoutMs waits without limit. Because cancelEvent is never reset, one Cancel
    // makes this read and every later one return Cancelled.
    ReadResult Read (uint8_t* report, size_t length, int timeoutMs) override
    {
        if (WaitForSingleObject (cancelEvent, 0) == WAIT_OBJECT_0)
            return ReadResult::Cancelled;
        // Zeroed first, so bytes past a short report read as zero.
        std::memset (report, 0, length);
        OVERLAPPED ov{};
        ov.hEvent = readEvent;
        ResetEvent (readEvent);
        DWORD got = 0;
        if (!ReadFile (handle, report, DWORD (length), &got, &ov))
        {
            if (GetLastError() != ERROR_IO_PENDING)
                return ReadResult::Error;
            HANDLE waits[2] = {readEvent, cancelEvent};
            // WAIT_OBJECT_0 is the read finishing; WAIT_OBJECT_0 + 1 is the cancel event.
            const DWORD r = WaitForMultipleObjects (2, waits, FALSE, timeoutMs < 0 ? INFINITE : DWORD (timeoutMs));
            if (r != WAIT_OBJECT_0)
            {
                // Closing over a pending read is not enough: end it before the buffer goes.
                CancelIo (handle);
                // A report that completed the read before the cancel took hold is not dropped.
                if (GetOverlappedResult (handle, &ov, &got, TRUE) && got > 0)
                    return ReadResult::Ok;
                return r == WAIT_OBJECT_0 + 1 ? ReadResult::Cancelled
                       : r == WAIT_TIMEOUT    ? ReadResult::Timeout
                                              : ReadResult::Error;
            }
            if (!GetOverlappedResult (handle, &ov, &got, FALSE))
                return ReadResult::Error;
        }
        return ReadResult::Ok;
    }

    // Wakes a read waiting on another thread; the handle stays cancelled until destroyed.
    void Cancel() override { SetEvent (cancelEvent); }

    HANDLE Native() const { return handle; }

private:
    HANDLE handle;
    WinHidBackend* backend;
    HDEVNOTIFY notification;
    HANDLE readEvent = nullptr;
    HANDLE writeEvent = nullptr;
    HANDLE cancelEvent = nullptr;
};

class WinHidBackend : public IHidBackend
{
public:
    ~WinHidBackend() override { StopMonitor(); }

    // Walks interfaces by index until ERROR_NO_MORE_ITEMS; any other error skips only that index.
    std::vector<HidPath> EnumeratePresent() override
    {
        std::vector<HidPath> paths;
        GUID guid;
        HidD_GetHidGuid (&guid);
        HDEVINFO set = SetupDiGetClassDevsW (&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return paths;
        for (DWORD i = 0;; ++i)
        {
            SP_DEVICE_INTERFACE_DATA data{};
            data.cbSize = sizeof (data);
            if (!SetupDiEnumDeviceInterfaces (set, nullptr, &guid, i, &data))
            {
                if (GetLastError() == ERROR_NO_MORE_ITEMS)
                    break;
                continue;
            }
            DWORD size = 0;
            // This first call only learns the size the detail data needs.
            SetupDiGetDeviceInterfaceDetailW (set, &data, nullptr, 0, &size, nullptr);
            if (size < sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W))
                continue; // this interface's path cannot be fetched: the others may still be mice
            std::vector<uint8_t> buffer (size);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*> (buffer.data());
            // cbSize is the fixed struct's size, not the buffer's, as SetupAPI expects.
            detail->cbSize = sizeof (SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!SetupDiGetDeviceInterfaceDetailW (set, &data, detail, size, nullptr, nullptr))
                continue;
            paths.push_back (FromWide (detail->DevicePath));
        }
        SetupDiDestroyDeviceInfoList (set);
        return paths;
    }

    // Opens synchronously just long enough to fill info with one collection; report ids are left
    // empty. A device held exclusively or without rights gives AccessDenied with only vendor and
    // product known, through a second open that asks for no access.
    ProbeResult Probe (const HidPath& path, HidInfo& info) override
    {
        HANDLE h = CreateFileW (W (path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
        {
            const DWORD error = GetLastError();
            // Only access and sharing errors are worth the second open; any other error fails the
            // probe.
            if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
                return ProbeResult::Failed;
            // The attributes are readable without access rights.
            HANDLE q =
                CreateFileW (W (path), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (q == INVALID_HANDLE_VALUE)
                return ProbeResult::Failed;
            HIDD_ATTRIBUTES attributes{};
            attributes.Size = sizeof (attributes);
            const bool known = HidD_GetAttributes (q, &attributes) != FALSE;
            CloseHandle (q);
            if (!known)
                return ProbeResult::Failed;
            info.vendorId = attributes.VendorID;
            info.productId = attributes.ProductID;
            return ProbeResult::AccessDenied;
        }
        ProbeResult result = ProbeResult::Failed;
        HIDD_ATTRIBUTES attributes{};
        attributes.Size = sizeof (attributes);
        PHIDP_PREPARSED_DATA preparsed = nullptr;
        // Preparsed data is freed only when it was obtained; the handle is closed on every path.
        if (HidD_GetAttributes (h, &attributes) && HidD_GetPreparsedData (h, &preparsed))
        {
            HIDP_CAPS caps{};
            if (HidP_GetCaps (preparsed, &caps) == HIDP_STATUS_SUCCESS)
            {
                info.vendorId = attributes.VendorID;
                info.productId = attributes.ProductID;
                info.version = attributes.VersionNumber;
                HidCollection c;
                c.usagePage = caps.UsagePage;
                c.usage = caps.Usage;
                c.inputReportLength = caps.InputReportByteLength;
                c.outputReportLength = caps.OutputReportByteLength;
                c.featureReportLength = caps.FeatureReportByteLength;
                info.collections = {c};
                result = ProbeResult::Ok;
            }
            HidD_FreePreparsedData (preparsed);
        }
        CloseHandle (h);
        return result;
    }

    // The handle is overlapped so reads can time out and be cancelled. With options.persistent and
    // a running monitor, it is also registered for notices about itself.
    std::unique_ptr<IHidHandle> Open (const HidPath& path, const OpenOptions& options) override
    {
        HANDLE h = CreateFileW (W (path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return nullptr;
        HDEVNOTIFY notify = nullptr;
        if (options.persistent)
            notify = WatchHandle (h, path);
        auto handle = std::make_unique<WinHidHandle> (h, this, notify);
        // When creating an event failed, the unique_ptr destroys the handle, whose destructor
        // unwatches and closes h.
        if (!handle->IsValid())
            return nullptr;
        return handle;
    }

    bool PathMatches (const HidPath& listed, std::u16string_view given) const override
    {
        return qzmou::EqualsIgnoringAsciiCase (listed, given);
    }

    // Messages for a window go to the queue of the thread that created it, so Dispatch must run on
    // the thread that calls this. A class left registered by an earlier start is reused.
    bool StartMonitor (IHotplugSink* s) override
    {
        HMODULE module = ThisModule();
        WNDCLASSW wc{};
        wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = &WinHidBackend::WindowProc;
        wc.hInstance = module;
        wc.lpszClassName = kWindowClass;
        if (!RegisterClassW (&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        window = CreateWindowExW (0, kWindowClass, L"", WS_POPUP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, module, nullptr);
        if (window == nullptr)
            return false;
        // User data points to this backend before notices are registered, so WindowProc can reach
        // it from the first message.
        SetWindowLongPtrW (window, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));

        DEV_BROADCAST_DEVICEINTERFACE_W filter{};
        filter.dbcc_size = sizeof (filter);
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        HidD_GetHidGuid (&filter.dbcc_classguid);
        // One registration covers every HID interface; its arrival and removal notices carry the
        // interface path in dbcc_name.
        interfaceNotification = RegisterDeviceNotificationW (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        if (interfaceNotification == nullptr)
        {
            StopMonitor();
            return false;
        }
        sink = s;
        return true;
    }

    // The sink is cleared first, and user data is zeroed before DestroyWindow, so messages handled
    // during teardown find no backend and reach no sink.
    void StopMonitor() override
    {
        sink = nullptr;
        if (interfaceNotification != nullptr)
            UnregisterDeviceNotification (interfaceNotification);
        interfaceNotification = nullptr;
        if (window != nullptr)
        {
            SetWindowLongPtrW (window, GWLP_USERDATA, 0);
            DestroyWindow (window);
        }
        window = nullptr;
    }

    // Drains this window's queued messages without blocking; sink callbacks run inside
    // DispatchMessageW on the calling thread.
    void Dispatch() override
    {
        MSG msg;
        while (window != nullptr && PeekMessageW (&msg, window, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&msg);
            DispatchMessageW (&msg);
        }
    }

    // Called from a handle's destructor. It drops the handle's registration, then its map entry
    // under the lock.
    void Unwatch (HANDLE h, HDEVNOTIFY notify)
    {
        if (notify != nullptr)
            UnregisterDeviceNotification (notify);
        std::lock_guard<std::mutex> lock (watchMutex);
        watched.erase (h);
    }

private:
    // Without a window no notice could arrive, so nothing is registered or mapped. The map turns a
    // DBT_DEVTYP_HANDLE notice, which carries only the handle, back into its path.
    HDEVNOTIFY WatchHandle (HANDLE h, const HidPath& path)
    {
        if (window == nullptr)
            return nullptr;
        DEV_BROADCAST_HANDLE filter{};
        filter.dbch_size = sizeof (filter);
        filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
        filter.dbch_handle = h;
        HDEVNOTIFY notify = RegisterDeviceNotificationW (window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        std::lock_guard<std::mutex> lock (watchMutex);
        watched[h] = path;
        return notify;
    }

    // Empty for a handle that is not watched; OnDeviceChange drops such notices.
    HidPath PathOfHandle (HANDLE h)
    {
        std::lock_guard<std::mutex> lock (watchMutex);
        auto it = watched.find (h);
        return it != watched.end() ? it->second : HidPath();
    }

    // Arrival is taken only from interface notices. Query-remove, remove-pending and
    // remove-complete reach the sink from either kind of notice, so the sink may hear OnRemove
    // more than once for one path.
    void OnDeviceChange (WPARAM event, const DEV_BROADCAST_HDR* header)
    {
        if (sink == nullptr || header == nullptr)
            return;
        HidPath path;
        if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
            path = FromWide (reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*> (header)->dbcc_name);
        else if (header->dbch_devicetype == DBT_DEVTYP_HANDLE)
            path = PathOfHandle (reinterpret_cast<const DEV_BROADCAST_HANDLE*> (header)->dbch_handle);
        if (path.empty())
            return;
        switch (event)
        {
            case DBT_DEVICEARRIVAL:
                if (header->dbch_devicetype == DBT_DEVTYP_DEVICEINTERFACE)
                    sink->OnArrival (path);
                break;
            case DBT_DEVICEQUERYREMOVE:
                sink->OnQueryRemove (path);
                break;
            case DBT_DEVICEREMOVEPENDING:
            case DBT_DEVICEREMOVECOMPLETE:
                sink->OnRemove (path);
                break;
            default:
                break;
        }
    }

    // Static, so the backend is found through GWLP_USERDATA; before it is set, or after
    // StopMonitor clears it, messages get only default handling. Every message, handled or not,
    // still goes to DefWindowProcW.
    static LRESULT CALLBACK WindowProc (HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<WinHidBackend*> (GetWindowLongPtrW (hwnd, GWLP_USERDATA));
        if (self != nullptr && message == WM_DEVICECHANGE)
            self->OnDeviceChange (wParam, reinterpret_cast<const DEV_BROADCAST_HDR*> (lParam));
        return DefWindowProcW (hwnd, message, wParam, lParam);
    }

    HWND window = nullptr;
    HDEVNOTIFY interfaceNotification = nullptr;
    IHotplugSink* sink = nullptr;
    // watchMutex guards only watched, which holds each persistent handle's path until its handle
    // unwatches.
    std::mutex watchMutex;
    std::map<HANDLE, HidPath> watched;
};

// Unwatching comes before CloseHandle, so the map never holds a closed handle whose value a new
// Open could receive. CancelIo comes before the close as well.
WinHidHandle::~WinHidHandle()
{
    if (handle != INVALID_HANDLE_VALUE)
    {
        backend->Unwatch (handle, notification);
        CancelIo (handle);
        CloseHandle (handle);
    }
    for (HANDLE e : {readEvent, writeEvent, cancelEvent})
        if (e != nullptr)
            CloseHandle (e);
}
} // namespace

// Handles keep a raw pointer to the backend that opened them, so it has to outlive every handle it
// opened.
std::shared_ptr<IHidBackend> CreateWinHidBackend()
{
    return std::make_shared<WinHidBackend>();
}
} // namespace tqHid
